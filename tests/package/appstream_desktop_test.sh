#!/usr/bin/env bash
# The desktop entry and the AppStream metadata as an install of this tree
# into a prefix of its own lays them out: both validators pass
# (desktop-file-validate, appstreamcli validate-tree --no-net, which also
# checks the metadata against the desktop entry it launches), what the
# metadata says matches the install (the binaries it provides, the
# screenshots, the icon, the entry's name, summary and categories, the
# changelog's releases), the entry starts the installed launcher, which
# makes a songs folder from the installed demo folder and starts the
# installed player there, and the metadata composed into a catalog, as a
# software centre's generator does, lists the player with its icon.
set -u
source "$(dirname "$0")/../e2e/lib.sh"
e2e_init
for tool in appstreamcli desktop-file-validate xmllint identify; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing (scripts/install-deps installs it)"
done
src=${CANTOVO_SOURCE_DIR:?CANTOVO_SOURCE_DIR is not set}
version=${CANTOVO_VERSION:?CANTOVO_VERSION is not set}
id=${CANTOVO_APP_ID:?CANTOVO_APP_ID is not set}

prefix="$E2E_WORK/prefix"
cmake --install "$E2E_BUILD_DIR" --prefix "$prefix" >"$E2E_WORK/install.log" 2>&1 ||
    { tail -n 20 "$E2E_WORK/install.log"; e2e_fail "cmake --install failed"; }
desktop="$prefix/share/applications/$id.desktop"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
[ -f "$desktop" ] || e2e_fail "no share/applications/$id.desktop"
[ -f "$metainfo" ] || e2e_fail "no share/metainfo/$id.metainfo.xml"
[ "$(ls "$prefix/share/applications")" = "$id.desktop" ] ||
    e2e_fail "share/applications holds more than the one entry: $(ls "$prefix/share/applications")"

desktop-file-validate "$desktop" >"$E2E_WORK/desktop.log" 2>&1 ||
    { cat "$E2E_WORK/desktop.log"; e2e_fail "desktop-file-validate rejects the entry"; }
appstreamcli validate-tree --no-net "$prefix" >"$E2E_WORK/appstream.log" 2>&1 ||
    { cat "$E2E_WORK/appstream.log"; e2e_fail "appstreamcli validate-tree rejects the metadata"; }
e2e_log "validators: desktop entry clean, appstream: $(tail -n 1 "$E2E_WORK/appstream.log")"

entry() { sed -n "s/^$1=//p" "$desktop"; }
xml() { xmllint --xpath "$1" "$metainfo"; }
# Every match of an XPath as text, one a line.
xml_all() {
    local n i
    n=$(xml "count($1)")
    for ((i = 1; i <= n; i++)); do echo "$(xml "string(($1)[$i])")"; done
}

# The entry starts the installed launcher, which starts the installed
# player in a songs folder of the user's own made from the installed demo
# folder; with an installed icon.
command=$(entry Exec)
icon=$(entry Icon)
[ "$command" = "$prefix/libexec/cantovo/cantovo-start" ] && [ -x "$command" ] ||
    e2e_fail "the entry's Exec '$command' is not the installed launcher"
[ -z "$(entry Path)" ] || e2e_fail "the entry starts in '$(entry Path)'"
[ -f "$prefix/share/cantovo/demo/Cantovo.CAT" ] || e2e_fail "the demo folder has no catalogue"
songs="$E2E_WORK/data/cantovo/songs"
XDG_DATA_HOME="$E2E_WORK/data" DISPLAY= timeout 10 "$command" </dev/null >"$E2E_WORK/start.out" 2>&1
[ -f "$songs/Cantovo.CAT" ] && diff -r "$prefix/share/cantovo/demo" "$songs" >/dev/null ||
    e2e_fail "the launcher made no copy of the demo folder in $songs"
grep -q "no display" "$E2E_WORK/start.out" || { cat "$E2E_WORK/start.out"; e2e_fail "the launcher did not start the player"; }
ls "$prefix"/share/icons/hicolor/*/apps/"$icon".png >/dev/null 2>&1 || e2e_fail "no installed icon $icon.png"

# The metadata names this entry, its icon, name, summary and categories.
[ "$(xml 'string(/component/id)')" = "$id" ] || e2e_fail "the metadata's id is '$(xml 'string(/component/id)')'"
[ "$(xml 'string(/component/launchable[@type="desktop-id"])')" = "$id.desktop" ] ||
    e2e_fail "the metadata launches '$(xml 'string(/component/launchable)')'"
[ "$(xml 'string(/component/icon[@type="stock"])')" = "$icon" ] || e2e_fail "the metadata's icon is not $icon"
[ "$(xml 'string(/component/name)')" = "$(entry Name)" ] || e2e_fail "the metadata's name is not the entry's"
[ "$(xml 'string(/component/summary)')" = "$(entry Comment)" ] || e2e_fail "the metadata's summary is not the entry's Comment"
[ "$(xml_all '/component/categories/category' | tr '\n' ';')" = "$(entry Categories)" ] ||
    e2e_fail "the metadata's categories are not the entry's $(entry Categories)"
[ "$(xml 'count(/component/content_rating[@type="oars-1.1"])')" = 1 ] || e2e_fail "no OARS content rating"

# It provides exactly the installed programs.
diff <(xml_all '/component/provides/binary' | sort) <(ls "$prefix/bin" | sort) >"$E2E_WORK/binaries.diff" ||
    { cat "$E2E_WORK/binaries.diff"; e2e_fail "the provided binaries (<) are not the installed programs (>)"; }

# Every screenshot is a web address whose file the install holds, the README's
# picture of that name at the size the metadata gives; every installed one is
# named.
shots="$prefix/share/cantovo/screenshots"
n=$(xml 'count(/component/screenshots/screenshot/image)')
[ "$n" -ge 2 ] || e2e_fail "the metadata names $n screenshots"
[ "$(xml 'count(/component/screenshots/screenshot[@type="default"])')" = 1 ] || e2e_fail "no one default screenshot"
for ((i = 1; i <= n; i++)); do
    image="(/component/screenshots/screenshot/image)[$i]"
    url=$(xml "string($image)")
    name=${url##*/}
    [[ $url == https://*/"$name" ]] || e2e_fail "screenshot $i is no https address: $url"
    [ -f "$shots/$name" ] || e2e_fail "screenshot $url is not installed in share/cantovo/screenshots"
    cmp -s "$shots/$name" "$src/docs/$name" || e2e_fail "the installed $name is not docs/$name"
    [ "$(identify -format '%wx%h' "$shots/$name")" = "$(xml "string($image/@width)")x$(xml "string($image/@height)")" ] ||
        e2e_fail "$name is $(identify -format '%wx%h' "$shots/$name"), not the size the metadata gives"
done
[ "$(ls "$shots" | wc -l)" -eq "$n" ] || e2e_fail "share/cantovo/screenshots holds $(ls "$shots" | wc -l) files, the metadata names $n"

# A release for each changelog entry, newest first, with its version and day.
changelog=$(gzip -dc "$prefix/share/doc/cantovo/changelog.gz")
versions=$(sed -n 's/^cantovo (\([^)]*\)).*/\1/p' <<<"$changelog")
days=$(sed -n 's/^ -- .*  \(.*\)$/\1/p' <<<"$changelog" | while read -r d; do date -u -d "$d" +%F; done)
[ "$(xml_all '/component/releases/release/@version')" = "$versions" ] ||
    e2e_fail "the releases' versions are not the changelog's: $versions"
[ "$(xml_all '/component/releases/release/@date')" = "$days" ] ||
    e2e_fail "the releases' dates are not the changelog's: $days"
[ "$(head -n 1 <<<"$versions")" = "$version" ] || e2e_fail "the latest release is not $version"
[ "$(xml 'count(/component/releases/release[1]/description/ul/li)')" -ge 1 ] || e2e_fail "the latest release describes nothing"

# Composed into a catalog as a software centre's generator does (no network:
# the screenshots stay addresses), the player is listed with its icons.
appstreamcli compose --help >/dev/null 2>&1 ||
    e2e_fail "appstreamcli compose is missing (scripts/install-deps installs appstream-compose)"
appstreamcli compose --no-net --prefix=/ --origin=cantovo --result-root="$E2E_WORK/catalog" \
    "$prefix" >"$E2E_WORK/compose.log" 2>&1 || { cat "$E2E_WORK/compose.log"; e2e_fail "appstreamcli compose failed"; }
gzip -dc "$E2E_WORK/catalog/share/swcatalog/xml/cantovo.xml.gz" >"$E2E_WORK/catalog.xml" ||
    { cat "$E2E_WORK/compose.log"; e2e_fail "the compose wrote no catalog"; }
component="/components/component[id='$id']"
[ "$(xmllint --xpath "count($component)" "$E2E_WORK/catalog.xml")" = 1 ] ||
    { cat "$E2E_WORK/compose.log"; e2e_fail "the catalog does not list $id"; }
[ "$(xmllint --xpath "count($component/icon[@type='cached'])" "$E2E_WORK/catalog.xml")" -ge 1 ] ||
    e2e_fail "the catalog has no icon for $id"
[ "$(xmllint --xpath "count($component/screenshots/screenshot)" "$E2E_WORK/catalog.xml")" = "$n" ] ||
    e2e_fail "the catalog lost screenshots"
e2e_log "catalog: $id with $(xmllint --xpath "count($component/icon[@type='cached'])" "$E2E_WORK/catalog.xml") icon sizes and $n screenshots"
e2e_pass "$id: desktop entry and AppStream metadata valid and true to the install; a catalog lists it"
