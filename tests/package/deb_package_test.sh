#!/usr/bin/env bash
# The Debian package of this build tree, made once with CPack into the
# scratch folder and checked: its name and control fields (the project's
# version, run-time dependencies covering every library the binaries link),
# its file list against what the install rules install, every manual page
# of data/ gzipped, the desktop entry, AppStream metadata, icons, fonts,
# demo folder (exactly the files the demo maker wrote, though `make run`'s
# folder holds a party's queue, scores, a calibration and a screenshot),
# copyright and changelog, and lintian without errors. Then it is unpacked
# with dpkg-deb -x (nothing is installed on the system) and the unpacked
# player is started as its desktop entry says, through the launcher that
# makes the user's songs folder from the unpacked demo folder, under Xvfb:
# the song list shows the demo songs cell by cell against the packaged
# fonts, P opens a party that serves the built-in pages (on loopback) from
# the party's module in the package's private library folder, Exit ends it
# with code 0, and the demo folder is left as it was; then, on a private
# PulseAudio server with a virtual microphone, S switches the score on and
# a song played and stopped is scored in the songs folder.
set -u
source "$(dirname "$0")/../e2e/lib.sh"
command -v dpkg-deb >/dev/null || e2e_skip "dpkg-deb is missing: Debian packages cannot be made here"
e2e_init
for tool in cpack dpkg-shlibdeps lintian objdump gzip identify; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing (scripts/install-deps installs it)"
done
src=${CANTOVO_SOURCE_DIR:?CANTOVO_SOURCE_DIR is not set}
version=${CANTOVO_VERSION:?CANTOVO_VERSION is not set}
id=${CANTOVO_APP_ID:?CANTOVO_APP_ID is not set}
arch=$(dpkg --print-architecture)

# `make run`'s folder after a party, a scored song, a calibration and F12:
# the files are left there as the player writes them, where none is yet
# (harmless ones: an empty queue, no score, no delay), and taken away
# again afterwards if still as left. The test reads nothing there.
songs=$(make -s --no-print-directory -C "$src" BUILD="$E2E_BUILD_DIR" songs-folder) ||
    e2e_fail "make names no folder for make run"
[ "$songs" != "$E2E_BUILD_DIR/demo" ] || e2e_fail "make run plays in the build's demo folder"
played=()
remove_played() {
    local f
    for f in "${played[@]}"; do cmp -s "$f" "$E2E_WORK/played/$(basename "$f")" && rm -f "$f"; done
    [ -z "${made_songs:-}" ] || rmdir "$songs" 2>/dev/null
    played=()
}
trap 'remove_played; e2e_cleanup' EXIT
[ -d "$songs" ] || { mkdir -p "$songs" && made_songs=1; }
mkdir -p "$E2E_WORK/played"
printf 'cantovo-queue 1\nturn 0\nnext 1\nend\n' >"$E2E_WORK/played/Cantovo.QUE"
: >"$E2E_WORK/played/Cantovo.SCO"
printf '0\r\n' >"$E2E_WORK/played/Cantovo.LAT"
convert -size 640x480 xc:black "$E2E_WORK/played/cantovo-001.png"
for f in "$E2E_WORK"/played/*; do
    [ -e "$songs/$(basename "$f")" ] && continue
    cp "$f" "$songs/" && played+=("$songs/$(basename "$f")")
done

pkg="$E2E_WORK/pkg"
timeout 120 cpack -G DEB --config "$E2E_BUILD_DIR/CPackConfig.cmake" -B "$pkg" \
    >"$E2E_WORK/cpack.log" 2>&1 || { tail -n 20 "$E2E_WORK/cpack.log"; e2e_fail "cpack failed"; }
debs=("$pkg"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || e2e_fail "cpack made not one package: ${debs[*]}"
deb=${debs[0]}
[ "$(basename "$deb")" = "cantovo_${version}_${arch}.deb" ] ||
    e2e_fail "the package is $(basename "$deb"), not cantovo_${version}_${arch}.deb"
e2e_log "built $(basename "$deb"), $(stat -c %s "$deb") bytes"
remove_played
dpkg-deb -c "$deb" | grep -E '/(Cantovo\.(QUE|SCO|LAT)|cantovo-[0-9]+\.png)$' &&
    e2e_fail "the package holds a player's files"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = cantovo ] || e2e_fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || e2e_fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || e2e_fail "Architecture is '$(field Architecture)'"
for f in Maintainer Section Priority Installed-Size; do
    [ -n "$(field "$f")" ] || e2e_fail "no $f field"
done
[ "$(field Description | wc -l)" -ge 3 ] || e2e_fail "no extended description: $(field Description)"

# Owners, root; directories and programs 755, other files 644.
while read -r mode owner _ _ _ path; do
    [ "$owner" = root/root ] || e2e_fail "$path is owned by $owner"
    case "$mode:$path" in
    d*) [ "$mode" = drwxr-xr-x ] || e2e_fail "directory $path has mode $mode" ;;
    *:./usr/bin/* | *:./usr/libexec/cantovo/*) [ "$mode" = -rwxr-xr-x ] || e2e_fail "program $path has mode $mode" ;;
    *:./usr/lib/*.so) [ "$mode" = -rw-r--r-- ] || e2e_fail "module $path has mode $mode" ;;
    *) [ "$mode" = -rw-r--r-- ] || e2e_fail "file $path has mode $mode" ;;
    esac
done < <(dpkg-deb -c "$deb")

# The same files as an install of the tree into a prefix of its own, which
# also shows that such an install names its own demo folder.
prefix="$E2E_WORK/prefix"
cmake --install "$E2E_BUILD_DIR" --prefix "$prefix" >"$E2E_WORK/install.log" 2>&1 ||
    { tail -n 20 "$E2E_WORK/install.log"; e2e_fail "cmake --install failed"; }
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's#^\./usr/#./#' | sort >"$E2E_WORK/deb.files"
(cd "$prefix" && find . ! -type d | sort) >"$E2E_WORK/install.files"
diff "$E2E_WORK/install.files" "$E2E_WORK/deb.files" >"$E2E_WORK/files.diff" ||
    { cat "$E2E_WORK/files.diff"; e2e_fail "the package's files (>) differ from the install rules' (<)"; }
grep -qx "Exec=$prefix/libexec/cantovo/cantovo-start" "$prefix/share/applications/$id.desktop" ||
    e2e_fail "an install into $prefix has: $(grep '^Exec=' "$prefix/share/applications/$id.desktop")"
e2e_log "$(wc -l <"$E2E_WORK/deb.files") files, as the install rules install them"

root="$E2E_WORK/root"
dpkg-deb -x "$deb" "$root" || e2e_fail "dpkg-deb -x failed"

# Every program the install rules install, each with its manual page; the
# player and its tools among them.
programs=$(ls "$prefix/bin")
for p in cantovo cantovo-lrc cantovo-mkfont cantovo-kar; do
    grep -qx "$p" <<<"$programs" || e2e_fail "the install rules do not install $p"
done
for p in $programs; do
    objdump -p "$root/usr/bin/$p" >/dev/null 2>&1 || e2e_fail "usr/bin/$p is not a program"
    [ -f "$root/usr/share/man/man1/$p.1.gz" ] || e2e_fail "usr/bin/$p has no manual page"
done

# Every manual page of data/, gzipped, stamped with the version and the
# package's data folder; the install into a prefix of its own names its own.
for page in "$src"/data/*.1; do
    name=$(basename "$page")
    gz="$root/usr/share/man/man1/$name.gz"
    [ -f "$gz" ] || e2e_fail "the package lacks usr/share/man/man1/$name.gz"
    gzip -t "$gz" || e2e_fail "$name.gz is not gzip"
    stamp() { sed -e "s/@PROJECT_VERSION@/$version/g" -e "s#@CANTOVO_DATA_PATH@#$1#g" "$page"; }
    diff <(stamp /usr/share/cantovo) <(gzip -dc "$gz") >/dev/null ||
        e2e_fail "$name.gz is not data/$name with the version $version and /usr/share/cantovo"
    diff <(stamp "$prefix/share/cantovo") <(gzip -dc "$prefix/share/man/man1/$name.gz") >/dev/null ||
        e2e_fail "the install into $prefix has a $name.gz that does not name $prefix/share/cantovo"
    ! gzip -dc "$gz" | grep -q 'PREFIX\|@CANTOVO_DATA_PATH@' || e2e_fail "$name.gz names no real folder"
    gzip -dc "$gz" | head -n 1 | grep -q "\"Cantovo $version\"" ||
        e2e_fail "$name names no version $version: $(gzip -dc "$gz" | head -n 1)"
done

# The party's module, in the package's private library folder (no other
# shared library is packaged).
modules=$(cd "$root" && find . -name '*.so*' ! -type d | sed 's#^\./##')
[[ $modules =~ ^usr/lib/([a-z0-9_-]+/)?cantovo/libcantovo-party\.so$ ]] ||
    e2e_fail "the package's shared libraries are '$modules', not the party's module in usr/lib/[ARCH/]cantovo"
objdump -p "$root/$modules" | grep -q 'SONAME' && e2e_fail "the module has a SONAME: nothing links it"
# It is no library of the system's: nothing to run when installing.
scripts=$(dpkg-deb -I "$deb" | awk '$NF ~ /^(preinst|postinst|prerm|postrm)$/ { print $NF }')
[ -z "$scripts" ] || e2e_fail "the package has maintainer scripts: $scripts"
e2e_log "party module: /$modules"

# Run-time dependencies: the package of every library a program or the
# module links.
read -ra depends <<<"$(field Depends | tr ',|' '  ' | sed 's/([^)]*)//g')"
e2e_log "Depends: $(field Depends)"
owners_seen=
for p in $(sed 's#^#usr/bin/#' <<<"$programs") $modules; do
    for lib in $(objdump -p "$root/$p" | awk '$1 == "NEEDED" { print $2 }'); do
        owners=$(dpkg -S "*/$lib" 2>/dev/null | grep ":$arch: " | cut -d: -f1)
        [ -n "$owners" ] || owners=$(dpkg -S "*/$lib" 2>/dev/null | cut -d: -f1)
        [ -n "$owners" ] || e2e_fail "no installed package holds $lib, which $p links"
        found=
        for o in $owners; do
            printf '%s\n' "${depends[@]}" | grep -qx "$o" && found=$o
        done
        [ -n "$found" ] || e2e_fail "$p links $lib of $(echo $owners), which Depends lacks"
        owners_seen="$owners_seen $found"
    done
done
if grep -qx cantovo-kar <<<"$programs"; then
    printf '%s\n' "${depends[@]}" | grep -qx fluidr3mono-gm-soundfont ||
        e2e_fail "cantovo-kar is packaged, but Depends lacks the SoundFont it samples"
fi
for want in libsdl2 libxmp libpng libqrcodegencpp libssl; do
    grep -q "\b$want" <<<"$owners_seen" || e2e_fail "no dependency on $want found through the binaries"
done

# Data: the build's fonts and demo folder, byte for byte.
for font in ASC8x16.FNT GBC16x16.FNT; do
    cmp -s "$E2E_BUILD_DIR/fonts/$font" "$root/usr/share/cantovo/fonts/$font" ||
        e2e_fail "usr/share/cantovo/fonts/$font is not the build's font"
done
# The demo folder: the files the demo maker listed and the fonts, no more.
same_as_demo_list() {
    diff <( (cat "$E2E_BUILD_DIR/demo.files"; printf 'ASC8x16.FNT\nGBC16x16.FNT\n') | sort) \
        <(cd "$1" && ls | sort) >"$E2E_WORK/demo.diff" || return 1
    local f
    while read -r f; do cmp -s "$E2E_BUILD_DIR/demo/$f" "$1/$f" || return 1; done <"$E2E_BUILD_DIR/demo.files"
}
same_as_demo_list "$root/usr/share/cantovo/demo" ||
    { cat "$E2E_WORK/demo.diff"; e2e_fail "usr/share/cantovo/demo is not the demo maker's files"; }

# The desktop entry, named by the AppStream id whose metadata lists it (the
# metadata itself is checked against an install by package.appstream_desktop),
# and the icon it names at 48x48 and a larger size.
desktop="$root/usr/share/applications/$id.desktop"
[ -f "$desktop" ] || e2e_fail "no usr/share/applications/$id.desktop"
[ -f "$root/usr/share/metainfo/$id.metainfo.xml" ] || e2e_fail "no usr/share/metainfo/$id.metainfo.xml"
entry() { sed -n "s/^$1=//p" "$desktop"; }
command=$(entry Exec)
icon=$(entry Icon)
[ "$command" = /usr/libexec/cantovo/cantovo-start ] || e2e_fail "the desktop entry's Exec is '$command'"
[ -x "$root$command" ] || e2e_fail "the desktop entry's Exec '$command' is not packaged"
[ -z "$(entry Path)" ] || e2e_fail "the desktop entry starts in '$(entry Path)'"
[ -n "$icon" ] || e2e_fail "the desktop entry names no icon"
larger=0
for png in "$root"/usr/share/icons/hicolor/*/apps/"$icon".png; do
    [ -f "$png" ] || e2e_fail "no icon $icon.png under usr/share/icons/hicolor"
    size=$(basename "$(dirname "$(dirname "$png")")")
    [ "$(identify -format '%wx%h' "$png")" = "$size" ] || e2e_fail "the $size icon is $(identify -format '%wx%h' "$png")"
    [ "${size%x*}" -gt 48 ] && larger=1
done
[ -f "$root/usr/share/icons/hicolor/48x48/apps/$icon.png" ] || e2e_fail "no 48x48 icon"
[ "$larger" -eq 1 ] || e2e_fail "no icon larger than 48x48"

# Copyright in Debian's machine-readable format: the project's own work under
# the MIT (Expat) licence, Unifont's licence for the fonts, the SoundFont's
# named for what cantovo-kar derives from it; the changelog's latest entry
# is this version.
doc="$root/usr/share/doc/cantovo"
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    e2e_fail "the copyright file is not in the machine-readable format"
grep -q '^Files: usr/share/cantovo/fonts/\*' "$doc/copyright" && grep -q '^License: GPL-2+' "$doc/copyright" ||
    e2e_fail "the copyright file does not give the fonts Unifont's licence"
grep -A 2 -x 'Files: \*' "$doc/copyright" | grep -qx 'License: Expat' && grep -q 'Permission is hereby granted' "$doc/copyright" ||
    e2e_fail "the copyright file does not put the project's own files under the Expat licence"
! grep -qi 'all rights reserved' "$doc/copyright" || e2e_fail "the copyright file still reserves all rights"
grep -q 'fluidr3mono-gm-soundfont' "$doc/copyright" || e2e_fail "the copyright file does not name the SoundFont's terms"
gzip -dc "$doc/changelog.gz" | head -n 1 | grep -q "^cantovo ($version) " ||
    e2e_fail "the changelog starts with: $(gzip -dc "$doc/changelog.gz" | head -n 1)"

lintian --fail-on error "$deb" >"$E2E_WORK/lintian.log" 2>&1 ||
    { cat "$E2E_WORK/lintian.log"; e2e_fail "lintian reports errors"; }
e2e_log "lintian: $(grep -c '^[EW]: ' "$E2E_WORK/lintian.log") errors and warnings"
grep '^W: ' "$E2E_WORK/lintian.log"

# The unpacked cantovo-kar: a karaoke file into a new folder, which gets the
# package's own fonts, so that the player can start there.
if grep -qx cantovo-kar <<<"$programs"; then
    "$(e2e_tool e2e_write_kar)" "$E2E_WORK/twinkle.kar" || e2e_fail "cannot write a karaoke file"
    "$root/usr/bin/cantovo-kar" import "$E2E_WORK/twinkle.kar" -o "$E2E_WORK/songs" \
        >"$E2E_WORK/kar.out" 2>"$E2E_WORK/kar.err" ||
        { cat "$E2E_WORK/kar.err"; e2e_fail "the packaged cantovo-kar could not import a karaoke file"; }
    song=$(awk 'NR == 1 { print $1 }' "$E2E_WORK/songs/Cantovo.CAT" 2>/dev/null)
    for f in "$song" "${song%.mod}.lyr" "${song%.mod}.rly"; do
        [ -n "$song" ] && [ -s "$E2E_WORK/songs/$f" ] || e2e_fail "the packaged cantovo-kar wrote no '$f'"
    done
    for font in ASC8x16.FNT GBC16x16.FNT; do
        cmp -s "$root/usr/share/cantovo/fonts/$font" "$E2E_WORK/songs/$font" ||
            e2e_fail "the new song folder lacks the package's $font"
    done
    e2e_log "cantovo-kar: $(tail -n 1 "$E2E_WORK/kar.out")"
fi

# The unpacked player, started as the desktop entry starts it: the launcher
# makes the user's songs folder from the unpacked demo folder.
E2E_BIN="$root$command"
export XDG_DATA_HOME="$E2E_WORK/data"
E2E_APP_DIR="$E2E_WORK"  # the launcher goes to the songs folder itself
home_songs="$XDG_DATA_HOME/cantovo/songs"
export CANTOVO_PARTY_LISTEN=127.0.0.1
e2e_start_xvfb
e2e_start_app
e2e_wait_window
read -r w h <<<"$(e2e_window_size)"
scale=$((w / 640 < h / 480 ? w / 640 : h / 480))
shot="$E2E_WORK/play.png"
e2e_screenshot "$shot"
"$(e2e_tool e2e_song_list_probe)" "$shot" "$scale" $(((w - 640 * scale) / 2)) \
    $(((h - 480 * scale) / 2)) "$root/usr/share/cantovo/fonts" "$home_songs/Cantovo.CAT" 0 0 3 \
    >"$E2E_WORK/probe.log" || { head -n 20 "$E2E_WORK/probe.log"; e2e_fail "the play screen does not list the demo songs"; }
e2e_log "song list: $(tail -n 1 "$E2E_WORK/probe.log")"
# The party from the unpacked player: its pages are inside the program.
e2e_keys p
for i in $(seq 50); do [ "$(wc -l <"$E2E_WORK/app.stdout")" -ge 2 ] && break; sleep 0.1; done
guests=$(sed -n 1p "$E2E_WORK/app.stdout")
[[ $guests =~ ^http://127\.0\.0\.1:80[89][0-9]/$ ]] || e2e_fail "the unpacked player opened no party: '$guests'"
grep -q " $root/$modules\$" "/proc/$E2E_APP_PID/maps" ||
    e2e_fail "the unpacked player did not load the packaged module $root/$modules"
for page in guest.html:/ common.js:/common.js party.css:/party.css; do
    /usr/bin/python3 -c 'import sys, urllib.request; sys.stdout.buffer.write(urllib.request.urlopen(sys.argv[1]).read())' \
        "${guests%/}${page#*:}" >"$E2E_WORK/served" || e2e_fail "the party did not serve ${page#*:}"
    cmp -s "$E2E_WORK/served" "$src/web/${page%%:*}" || e2e_fail "${page#*:} is not web/${page%%:*}"
done
e2e_log "party: $guests served the built-in pages"
e2e_keys p
e2e_click 592 160   # Exit
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"
same_as_demo_list "$root/usr/share/cantovo/demo" || e2e_fail "the player changed the demo folder"
same_as_demo_list "$home_songs" || { cat "$E2E_WORK/demo.diff"; e2e_fail "the songs folder is not the demo's copy"; }

# The score in the unpacked player, on a private PulseAudio server whose
# default source is a virtual microphone: S switches it on, a song played
# records from the microphone and shows the lane where the list was, and
# Stop leaves a line in Cantovo.SCO, in the songs folder the launcher made
# the first time and starts in again.
e2e_start_pulse
e2e_start_microphone
e2e_start_app
e2e_wait_window
e2e_keys s
title=$(timeout 5 xdotool getwindowname "$E2E_WID")
[ "$title" = "Cantovo - score on" ] || e2e_fail "S in the unpacked player gave the title '$title'"
e2e_click 463 170   # Play
sleep 3
timeout 5 pactl list source-outputs | grep -q 'application.name = "Cantovo"' ||
    e2e_fail "the unpacked player records nothing while a scored song plays"
shot="$E2E_WORK/scored.png"
e2e_screenshot "$shot"
# Where the first title was, the lane's black.
[ "$(e2e_screen_pixel "$shot" 200 40)" = 000000 ] || e2e_fail "no pitch lane in the song list's region"
sleep 3   # the tune's first notes (the song opens with two bars without it)
e2e_click 527 170   # Stop
sleep 1
[ "$(tr -d '\r' <"$home_songs/Cantovo.SCO" 2>/dev/null | wc -l)" -eq 1 ] || e2e_fail "Stop left no line in Cantovo.SCO"
e2e_log "score line: $(tr -d '\r' <"$home_songs/Cantovo.SCO")"
e2e_click 592 160   # Exit
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit after scoring ended with code $E2E_EXIT_CODE"
e2e_pass "cantovo_${version}_${arch}.deb: fields, files, manual pages and lintian in order; unpacked, cantovo-kar imports a song, the player lists the demo songs and exits 0, and scores a song from a virtual microphone"
