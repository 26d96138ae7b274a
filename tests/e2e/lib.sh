# Shared helpers of the end-to-end tests: a private Xvfb, the real program
# started in a prepared temporary folder, clicks in the program's own
# 640x480 coordinates, screenshots, and cleanup of every process on exit.
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_init                     # temp folder, cleanup trap
#   e2e_prepare_folder           # fonts, configuration, a catalogue
#   e2e_start_xvfb
#   e2e_start_app                # the program, stdout/stderr to files
#   e2e_wait_window
#   e2e_click 592 160            # the Exit button
#   e2e_wait_exit 5; echo "$E2E_EXIT_CODE"
#
# Exit codes: 0 pass, 1 fail, 77 skipped (ctest shows it as skipped).
# Set E2E_KEEP=1 to keep the temporary folder for a look afterwards.

E2E_SKIP_CODE=77
E2E_BUILD_DIR=${CANTOVO_BUILD_DIR:-}
E2E_BIN=
E2E_WORK=
E2E_XVFB_PID=
E2E_APP_PID=
E2E_DISPLAY=
E2E_WID=
E2E_EXIT_CODE=
E2E_TOOLS=
E2E_PULSE_PID=
E2E_PULSE_DIR=
E2E_PIPEWIRE_DIR=
E2E_APP_DIR=

e2e_log() { echo "[$(date +%H:%M:%S)] $*"; }

e2e_fail() {
    echo "FAIL: $*"
    if [ -n "$E2E_WORK" ]; then
        for f in "$E2E_WORK"/app.stdout "$E2E_WORK"/app.stderr; do
            [ -s "$f" ] && { echo "--- $(basename "$f"):"; tail -n 20 "$f"; }
        done
    fi
    exit 1
}

e2e_skip() {
    echo "SKIP: $*"
    exit "$E2E_SKIP_CODE"
}

e2e_pass() {
    echo "PASS: $*"
    exit 0
}

e2e_cleanup() {
    e2e_stop_pulse
    e2e_stop_pipewire
    if [ -n "$E2E_APP_PID" ] && kill -0 "$E2E_APP_PID" 2>/dev/null; then
        kill "$E2E_APP_PID" 2>/dev/null
        timeout 5 tail --pid="$E2E_APP_PID" -f /dev/null 2>/dev/null || kill -9 "$E2E_APP_PID" 2>/dev/null
    fi
    if [ -n "$E2E_XVFB_PID" ] && kill -0 "$E2E_XVFB_PID" 2>/dev/null; then
        kill "$E2E_XVFB_PID" 2>/dev/null
        timeout 5 tail --pid="$E2E_XVFB_PID" -f /dev/null 2>/dev/null || kill -9 "$E2E_XVFB_PID" 2>/dev/null
    fi
    if [ -n "$E2E_WORK" ] && [ -d "$E2E_WORK" ]; then
        if [ -n "${E2E_KEEP:-}" ]; then
            echo "kept $E2E_WORK"
        else
            rm -rf "$E2E_WORK"
        fi
    fi
}

# Checks the build and the host tools, makes the temporary folder and sets
# the trap that takes everything down again.
e2e_init() {
    [ -n "$E2E_BUILD_DIR" ] || e2e_fail "CANTOVO_BUILD_DIR is not set"
    # Absolute, so the program is found from the folder it is started in.
    E2E_BUILD_DIR=$(cd "$E2E_BUILD_DIR" 2>/dev/null && pwd) || e2e_fail "no build folder $CANTOVO_BUILD_DIR"
    E2E_BIN="$E2E_BUILD_DIR/cantovo"
    E2E_TOOLS="$E2E_BUILD_DIR/tests"
    [ -x "$E2E_BIN" ] || e2e_fail "no program at $E2E_BIN"
    local tool
    for tool in Xvfb xdotool import convert timeout; do
        command -v "$tool" >/dev/null || e2e_fail "$tool is missing (scripts/install-deps installs it)"
    done
    E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/cantovo-e2e.XXXXXX") || e2e_fail "no temporary folder"
    trap e2e_cleanup EXIT
    trap 'exit 1' INT TERM HUP
}

# A helper program built from tests/e2e/tools.
e2e_tool() {
    local path="$E2E_TOOLS/$1"
    [ -x "$path" ] || e2e_fail "tool $1 was not built ($path)"
    echo "$path"
}

# The generated fonts, or a skip when the build has none usable yet.
e2e_copy_fonts() {
    local fonts="$E2E_BUILD_DIR/fonts"
    local asc="$fonts/ASC8x16.FNT" gbc="$fonts/GBC16x16.FNT"
    [ -f "$asc" ] && [ -f "$gbc" ] || e2e_skip "no font files in $fonts yet"
    [ "$(stat -c %s "$asc")" -eq 4096 ] || e2e_skip "$asc is not a complete 8x16 font yet"
    [ "$(stat -c %s "$gbc")" -gt 0 ] || e2e_skip "$gbc is empty"
    cp "$asc" "$gbc" "$E2E_WORK/" || e2e_fail "cannot copy the fonts"
}

# Fonts, a configuration that asks nothing, and (unless the test brings its
# own) a small catalogue.
e2e_prepare_folder() {
    e2e_copy_fonts
    printf '7,44000' >"$E2E_WORK/Cantovo.CFG"
    if [ ! -e "$E2E_WORK/Cantovo.CAT" ]; then
        printf 'one.mod First song\r\ntwo.mod Second song\r\nthree.mod Third song\r\n' \
            >"$E2E_WORK/Cantovo.CAT"
    fi
}

# The folder of e2e_prepare_folder with a test song in it: song.mod, its
# timed lyrics (line i at spacing x i, default 100) and untimed lyrics with
# lines lines and an end marker, and a one-entry catalogue.
e2e_prepare_song() {
    "$(e2e_tool e2e_write_song)" "$E2E_WORK" song "$@" || e2e_fail "cannot write the test song"
    e2e_prepare_folder
}

# A private X server on a display it picks itself (-displayfd), so tests in
# parallel never meet.
e2e_start_xvfb() {
    local fdfile="$E2E_WORK/xvfb.display"
    : >"$fdfile"
    Xvfb -displayfd 9 -screen 0 1600x1200x24 -nolisten tcp -noreset \
        9>"$fdfile" >"$E2E_WORK/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    local i
    for i in $(seq 100); do
        if [ -s "$fdfile" ]; then
            E2E_DISPLAY=":$(tr -dc 0-9 <"$fdfile")"
            export DISPLAY="$E2E_DISPLAY"
            e2e_log "Xvfb on $DISPLAY"
            return 0
        fi
        kill -0 "$E2E_XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    cat "$E2E_WORK/xvfb.log"
    e2e_fail "Xvfb did not start"
}

# A private PulseAudio server with one null sink, reached by this test alone
# through PULSE_SERVER (also exported to the programs the test starts). Its
# sink's monitor source records what is played into it.
e2e_start_pulse() {
    command -v pulseaudio >/dev/null || e2e_fail "pulseaudio is missing (scripts/install-deps installs it)"
    command -v pactl >/dev/null || e2e_fail "pactl is missing (scripts/install-deps installs it)"
    E2E_PULSE_DIR="$E2E_WORK/pulse"
    mkdir -p "$E2E_PULSE_DIR/run"
    (cd "$E2E_PULSE_DIR" && HOME="$E2E_PULSE_DIR" PULSE_RUNTIME_PATH="$E2E_PULSE_DIR/run" \
        exec pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
        -L "module-null-sink sink_name=e2e ${E2E_PULSE_SINK_ARGS:-}" \
        -L "module-native-protocol-unix socket=$E2E_PULSE_DIR/native auth-anonymous=1" \
        --log-target=file:"$E2E_PULSE_DIR/log" </dev/null >/dev/null 2>&1) &
    E2E_PULSE_PID=$!
    export PULSE_SERVER="unix:$E2E_PULSE_DIR/native"
    local i
    for i in $(seq 100); do
        timeout 2 pactl info >/dev/null 2>&1 && { e2e_log "PulseAudio on $PULSE_SERVER"; return 0; }
        kill -0 "$E2E_PULSE_PID" 2>/dev/null || break
        sleep 0.1
    done
    cat "$E2E_PULSE_DIR/log" 2>/dev/null | tail -n 5
    e2e_fail "PulseAudio did not start"
}

# Takes the server down (as a crash or a desktop log-out would).
e2e_stop_pulse() {
    if [ -n "$E2E_PULSE_PID" ] && kill -0 "$E2E_PULSE_PID" 2>/dev/null; then
        kill "$E2E_PULSE_PID" 2>/dev/null
        timeout 5 tail --pid="$E2E_PULSE_PID" -f /dev/null 2>/dev/null || kill -9 "$E2E_PULSE_PID" 2>/dev/null
    fi
    E2E_PULSE_PID=
}

# Waits (up to 5 s) until the sound server lists a sink or source (kind
# "sinks" or "sources") of that name.
e2e_wait_listed() {
    local kind=$1 name=$2 i
    for i in $(seq 100); do
        timeout 2 pactl list short "$kind" 2>/dev/null | grep -q "[[:space:]]$name[[:space:]]" && return 0
        sleep 0.05
    done
    return 1
}

# A private PipeWire server with its PulseAudio layer, as a Debian 12
# desktop runs it: a session bus of its own (WirePlumber needs one), then
# pipewire, wireplumber and pipewire-pulse, all with a runtime folder of
# their own, and a null sink (E2E_PULSE_SINK_ARGS) made the default with
# pactl. PULSE_SERVER reaches it as it reaches e2e_start_pulse's server.
# E2E_PIPEWIRE_RATE, when set, is the graph's rate (otherwise PipeWire's
# 48000). Skips where the packages are missing.
e2e_start_pipewire() {
    local tool
    for tool in pipewire wireplumber pipewire-pulse dbus-run-session pactl; do
        command -v "$tool" >/dev/null || e2e_skip "$tool is missing (scripts/install-deps installs it)"
    done
    E2E_PIPEWIRE_DIR="$E2E_WORK/pipewire"
    local d=$E2E_PIPEWIRE_DIR
    mkdir -p "$d/run" "$d/config/pipewire/pipewire.conf.d" "$d/state" || e2e_fail "no PipeWire folder"
    chmod 700 "$d/run"
    [ -z "${E2E_PIPEWIRE_RATE:-}" ] || printf 'context.properties = { default.clock.rate = %s }\n' \
        "$E2E_PIPEWIRE_RATE" >"$d/config/pipewire/pipewire.conf.d/e2e-rate.conf"
    # Each daemon's pid in a file, so the test can take them down (as a crash
    # would) while the bus session around them ends by itself.
    (cd "$d" && HOME="$d" XDG_RUNTIME_DIR="$d/run" XDG_CONFIG_HOME="$d/config" \
        XDG_STATE_HOME="$d/state" DISPLAY= exec dbus-run-session -- bash -c '
        pipewire >pipewire.log 2>&1 & echo $! >pipewire.pid
        for i in $(seq 100); do [ -S run/pipewire-0 ] && break; sleep 0.05; done
        wireplumber >wireplumber.log 2>&1 & echo $! >wireplumber.pid
        pipewire-pulse >pipewire-pulse.log 2>&1 & echo $! >pipewire-pulse.pid
        wait' </dev/null >"$d/session.log" 2>&1) &
    export PULSE_SERVER="unix:$d/run/pulse/native"
    local i
    for i in $(seq 100); do
        if timeout 2 pactl info >/dev/null 2>&1; then
            timeout 5 pactl load-module module-null-sink sink_name=e2e ${E2E_PULSE_SINK_ARGS:-} >/dev/null ||
                e2e_fail "pipewire-pulse would not load a null sink"
            e2e_wait_listed sinks e2e
            timeout 5 pactl set-default-sink e2e || e2e_fail "the null sink did not become the default"
            e2e_log "PipeWire $(pipewire --version | sed -n 's/.*libpipewire \([0-9.]*\).*/\1/p' | head -n 1) on $PULSE_SERVER"
            return 0
        fi
        sleep 0.1
    done
    tail -n 5 "$d"/*.log 2>/dev/null
    e2e_fail "PipeWire did not start"
}

# Takes the PipeWire daemons down, the PulseAudio layer first.
e2e_stop_pipewire() {
    [ -n "$E2E_PIPEWIRE_DIR" ] || return 0
    local name pid
    for name in pipewire-pulse wireplumber pipewire; do
        pid=$(cat "$E2E_PIPEWIRE_DIR/$name.pid" 2>/dev/null) || continue
        kill "$pid" 2>/dev/null && { timeout 5 tail --pid="$pid" -f /dev/null 2>/dev/null || kill -9 "$pid" 2>/dev/null; }
        rm -f "$E2E_PIPEWIRE_DIR/$name.pid"
    done
}

# A microphone on the sound server started above: a second null sink
# ("mic_in", at 48000 Hz mono) whose monitor, remapped as a source of its
# own ("mic"), is made the default source. What a test plays into mic_in is
# what the program hears.
e2e_start_microphone() {
    timeout 5 pactl load-module module-null-sink sink_name=mic_in rate=48000 channels=1 \
        sink_properties=device.description=e2e-microphone >/dev/null ||
        e2e_fail "the sound server would not load the microphone's sink"
    e2e_wait_listed sinks mic_in
    timeout 5 pactl load-module module-remap-source source_name=mic master=mic_in.monitor >/dev/null ||
        e2e_fail "the sound server would not load the microphone's source"
    e2e_wait_listed sources mic
    timeout 5 pactl set-default-source mic || e2e_fail "the microphone did not become the default source"
    # A server may have made the new sink its default: the program plays on e2e.
    timeout 5 pactl set-default-sink e2e || e2e_fail "the null sink did not stay the default"
}

# A singer's set-up: the demo songs at RATE (44000) in the work folder, Xvfb,
# a mono sound server at that rate with the microphone above, and the tools
# that render a song's tune and sing it: E2E_SING_MODULE (the first song's
# module), E2E_RENDER_TUNE and E2E_SINGER.
e2e_prepare_singing() {
    local rate=${1:-44000}
    cp "$E2E_BUILD_DIR/demo"/* "$E2E_WORK/" || e2e_fail "cannot copy the demo folder"
    printf '7,%s' "$rate" >"$E2E_WORK/Cantovo.CFG"
    E2E_SING_MODULE=$(awk 'NR == 1 { print $1 }' "$E2E_WORK/Cantovo.CAT" | tr -d '\r')
    E2E_RENDER_TUNE=$(e2e_tool e2e_render_tune)
    E2E_SINGER=$(e2e_tool e2e_singer)
    e2e_start_xvfb
    E2E_PULSE_SINK_ARGS="rate=$rate channels=1" e2e_start_sound_server
    e2e_start_microphone
}

# The sound server the test plays on: E2E_SOUND_SERVER=pipewire for the
# one above, PulseAudio otherwise.
e2e_start_sound_server() {
    if [ "${E2E_SOUND_SERVER:-pulse}" = pipewire ]; then e2e_start_pipewire; else e2e_start_pulse; fi
    [ -z "${E2E_SCORE_ON:-}" ] || e2e_start_microphone
}

e2e_stop_sound_server() {
    if [ "${E2E_SOUND_SERVER:-pulse}" = pipewire ]; then e2e_stop_pipewire; else e2e_stop_pulse; fi
}

# Starts the program in the work folder (or E2E_APP_DIR when set) with the
# given arguments. Standard input is empty (as in CI); extra environment
# comes from the caller.
e2e_start_app() {
    (cd "${E2E_APP_DIR:-$E2E_WORK}" && exec "$E2E_BIN" "$@" </dev/null >"$E2E_WORK/app.stdout" 2>"$E2E_WORK/app.stderr") &
    E2E_APP_PID=$!
    e2e_log "cantovo started, pid $E2E_APP_PID"
}

e2e_app_running() { [ -n "$E2E_APP_PID" ] && kill -0 "$E2E_APP_PID" 2>/dev/null; }

# Waits for the program's window (title "Cantovo") to be mapped.
e2e_wait_window() {
    local i wid
    for i in $(seq 100); do
        wid=$(timeout 2 xdotool search --onlyvisible --name '^Cantovo$' 2>/dev/null | head -n 1)
        if [ -n "$wid" ]; then
            E2E_WID=$wid
            # Give the program time to draw and present its first frame.
            sleep 0.5
            [ -z "${E2E_SCORE_ON:-}" ] || e2e_score_on
            return 0
        fi
        kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "cantovo ended before its window appeared"
        sleep 0.1
    done
    e2e_fail "no Cantovo window after 10 s"
}

# E2E_SCORE_ON=1 runs a test with the score switched on (S) as soon as the
# window shows, and the sound server given a microphone.
e2e_score_on() {
    e2e_keys s
    local title
    title=$(timeout 5 xdotool getwindowname "$E2E_WID")
    [[ "$title" == "Cantovo - score on"* ]] || e2e_fail "S did not switch the score on (title '$title')"
    e2e_log "score on"
}

# Window size as "W H".
e2e_window_size() {
    timeout 5 xdotool getwindowgeometry "$E2E_WID" |
        sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p'
}

# Maps a point of the 640x480 screen to window coordinates, as the program
# scales it: the largest whole factor that fits, centred. Prints "WX WY",
# the centre of the screen pixel.
e2e_to_window() {
    local x=$1 y=$2 w h s ox oy
    read -r w h <<<"$(e2e_window_size)"
    [ -n "$w" ] || e2e_fail "no window geometry"
    s=$((w / 640 < h / 480 ? w / 640 : h / 480))
    [ "$s" -ge 1 ] || s=1
    ox=$(((w - 640 * s) / 2))
    oy=$(((h - 480 * s) / 2))
    echo "$((ox + x * s + s / 2)) $((oy + y * s + s / 2))"
}

# A left click at a point of the 640x480 screen.
e2e_click() {
    local wx wy
    read -r wx wy <<<"$(e2e_to_window "$1" "$2")"
    timeout 5 xdotool mousemove --window "$E2E_WID" "$wx" "$wy" click 1 ||
        e2e_fail "xdotool could not click"
}

# The window as an image file.
e2e_screenshot() {
    timeout 10 import -window "$E2E_WID" "$1" || e2e_fail "import could not capture the window"
}

# Colour (RRGGBB) of the screenshot pixel that shows screen point (x, y).
e2e_screen_pixel() {
    local shot=$1 wx wy
    read -r wx wy <<<"$(e2e_to_window "$2" "$3")"
    convert "$shot" -format "%[hex:p{$wx,$wy}]" info: 2>/dev/null | cut -c1-6
}

# Waits up to $1 seconds for the program to end; E2E_EXIT_CODE gets its
# code. Fails when it is still running then.
e2e_wait_exit() {
    local limit=$1 i
    for i in $(seq $((limit * 10))); do
        kill -0 "$E2E_APP_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$E2E_APP_PID" 2>/dev/null && e2e_fail "cantovo still running after $limit s"
    wait "$E2E_APP_PID"
    E2E_EXIT_CODE=$?
    E2E_APP_PID=
}

# CPU time (user + system, in clock ticks) the program has used so far.
e2e_cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$E2E_APP_PID/stat" 2>/dev/null
}

# Row (15..27) of the lyric window's current-line bar in a screenshot, or
# nothing when no line is marked: the one row whose padding (column 70,
# beyond any test lyric's text) is not black.
e2e_lyric_bar_row() {
    local shot=$1 row found=
    for row in $(seq 15 27); do
        if [ "$(e2e_screen_pixel "$shot" 564 $((row * 16 + 8)))" != "000000" ]; then
            [ -z "$found" ] || { echo "several"; return; }
            found=$row
        fi
    done
    echo "$found"
}

# Rows of the lyric bar (as e2e_lyric_bar_row gives them, space-separated)
# in screenshots taken when each of the given times has come, in ns after
# the first argument (a date +%s%N, such as the moment Play was clicked).
e2e_bar_rows_at() {
    local start=$1 at shot n=0 rows=""
    shift
    for at in "$@"; do
        while [ $(($(date +%s%N) - start)) -lt "$at" ]; do sleep 0.02; done
        shot="$E2E_WORK/bar-$n.png"
        n=$((n + 1))
        e2e_screenshot "$shot"
        rows+="$(e2e_lyric_bar_row "$shot") "
    done
    echo "$rows"
}

# The same, half a second after each of the given lyric stamps came due
# (a lyric time unit is 9,986,418 ns): the row each line is current on.
e2e_bar_rows_after_stamps() {
    local start=$1 stamp times=()
    shift
    for stamp in "$@"; do times+=($((stamp * 9986418 + 500000000))); done
    e2e_bar_rows_at "$start" "${times[@]}"
}

# Key presses (xdotool key names) into the program's window, through the
# X server's input path as a keyboard would type them.
e2e_keys() {
    timeout 5 xdotool windowfocus --sync "$E2E_WID" 2>/dev/null || timeout 5 xdotool windowfocus "$E2E_WID"
    local key
    for key in "$@"; do
        timeout 5 xdotool key "$key" || e2e_fail "xdotool could not press $key"
    done
}

# Text typed into the program's window as a keyboard and an input method
# would (xdotool gives a character no key has a key of its own for the
# moment; it reads its argument as UTF-8).
e2e_type() {
    timeout 5 xdotool windowfocus --sync "$E2E_WID" 2>/dev/null || timeout 5 xdotool windowfocus "$E2E_WID"
    LC_ALL=C.UTF-8 timeout 10 xdotool type --delay 60 "$1" || e2e_fail "xdotool could not type $1"
}

# Where the 640x480 screen lies in the window: "SCALE X-OFFSET Y-OFFSET".
e2e_screen_geometry() {
    local w h s
    read -r w h <<<"$(e2e_window_size)"
    [ -n "$w" ] || e2e_fail "no window geometry"
    s=$((w / 640 < h / 480 ? w / 640 : h / 480))
    [ "$s" -ge 1 ] || s=1
    echo "$s $(((w - 640 * s) / 2)) $(((h - 480 * s) / 2))"
}

# Screenshots until the song list shows the titles of a catalogue file (the
# whole one, or one of the titles a search found) from place TOP, place
# SELECTED on its bar and the thumb on THUMB_ROW, checked cell by cell
# against the font bytes; fails after about 5 s.
#   e2e_expect_list CATALOGUE TOP SELECTED THUMB_ROW WHAT
e2e_expect_list() { e2e_probe_until "$5" e2e_song_list_probe "$1" "$2" "$3" "$4"; }

# The same for a console string at a cell in FG on BG, blank after it to
# LAST (the cell it ends on when empty).
#   e2e_expect_text COLUMN ROW FG BG TEXT LAST WHAT
e2e_expect_text() { e2e_probe_until "$7" e2e_text_probe "$1" "$2" "$3" "$4" "$5" "$6"; }

# Screenshots until the probe passes on one (it is given the shot, the
# screen's geometry, the font folder, then the arguments), for about 5 s.
#   e2e_probe_until WHAT PROBE ARGUMENTS...
e2e_probe_until() {
    local what=$1 probe geometry shot i
    probe=$(e2e_tool "$2")
    shift 2
    geometry=$(e2e_screen_geometry)
    for i in $(seq 15); do
        shot="$E2E_WORK/probe-$i.png"
        sleep 0.3
        e2e_screenshot "$shot"
        # shellcheck disable=SC2086
        "$probe" "$shot" $geometry "$E2E_WORK" "$@" >"$E2E_WORK/probe.out" &&
            { e2e_log "$what: $(tail -n 1 "$E2E_WORK/probe.out")"; return 0; }
    done
    head -n 20 "$E2E_WORK/probe.out"
    e2e_fail "$what"
}

# A value (name=number) out of a line of e2e_mute_compare's.
e2e_value() { sed -n "s/.*$1=\([0-9.-]*\).*/\1/p" <<<"$2"; }

# Fails with the message unless the comparison line says the capture is
# clearly the module with its melody (with_melody) or without it
# (without_melody).
e2e_expect_sound() {
    local want=$1 result=$2 message=$3 other=with_melody
    [ "$want" = with_melody ] && other=without_melody
    awk -v a="$(e2e_value "$want" "$result")" -v b="$(e2e_value "$other" "$result")" \
        'BEGIN { exit !(a > 0.95 && a > b + 0.02) }' || e2e_fail "$message: $result"
}
