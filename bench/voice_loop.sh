#!/usr/bin/env bash
# The whole path from microphone to speaker of a program that plays the
# microphone back, measured from outside as anyone can on a desktop
# without a microphone: the speakers' own monitor is made the microphone
# (a remapped source, 6 dB down), clicks are played into the sink, each
# comes back once through the program, and the time from a click to its
# copy in one recording of the sink is the whole path.
#
#   bash bench/voice_loop.sh [options] -- PROGRAM [ARGS...]
#     --server pulse|pipewire   the private server to start (default pulse)
#     --clicks N                clicks played (default 5)
#     --every MS                between clicks (default 1000)
#     --cpu SECONDS             first the server alone, then the program and
#                               the server, each over SECONDS, idle (default 0: skip)
#     --settle SECONDS          after the program starts (default 2)
#     --xvfb                    a private X server for the program first
#     --keys "K ..."            xdotool keys pressed in the program's window
#     --build DIR               the build folder (default build)
#
# The program runs with PULSE_SERVER set to the private server, plays on its
# default sink and records its default source. Its own output goes to
# WORK/program.out and the last lines of it are printed. Needs pulseaudio
# or pipewire, pipewire-pulse and wireplumber, pactl, pacat, parec
# (scripts/install-deps installs them).
set -u
server=pulse clicks=5 every=1000 cpu=0 settle=2 xvfb= keys= build=build
while [ $# -gt 0 ]; do
    case $1 in
        --server) server=$2; shift 2 ;;
        --clicks) clicks=$2; shift 2 ;;
        --every) every=$2; shift 2 ;;
        --cpu) cpu=$2; shift 2 ;;
        --settle) settle=$2; shift 2 ;;
        --xvfb) xvfb=1; shift ;;
        --keys) keys=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        --) shift; break ;;
        *) echo "voice_loop.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: bash bench/voice_loop.sh [options] -- PROGRAM [ARGS...]" >&2; exit 2; }
export CANTOVO_BUILD_DIR=$(cd "$build" && pwd)
source "$(dirname "$0")/../tests/e2e/lib.sh"
HZ=$(getconf CLK_TCK)
RATE=48000

e2e_init
GAP=$E2E_TOOLS/e2e_click_gap
[ -x "$GAP" ] || e2e_fail "no $GAP (build the tests first)"
for tool in pactl pacat parec; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing (scripts/install-deps installs it)"
done
# No rewinds on PulseAudio's null sink: a rewind renders the sink's last
# milliseconds again and its monitor hands them out again, which a real
# microphone never does; here each would come back through the program
# and start the next (tens of thousands of wakes a second).
sink_args="rate=$RATE channels=1"
[ "$server" = pipewire ] || sink_args="$sink_args norewinds=1"
E2E_SOUND_SERVER=$server E2E_PULSE_SINK_ARGS=$sink_args e2e_start_sound_server

# The microphone: the sink's monitor, remapped, 6 dB down, the default source.
timeout 5 pactl load-module module-remap-source source_name=mic master=e2e.monitor channels=1 channel_map=mono \
    source_properties=device.description=loop-microphone >/dev/null ||
    e2e_fail "the server would not remap the sink's monitor"
e2e_wait_listed sources mic || e2e_fail "the remapped source did not appear"
timeout 5 pactl set-default-source mic || e2e_fail "the remapped source did not become the default"
timeout 5 pactl set-source-volume mic 0.5012 || e2e_fail "cannot set the microphone 6 dB down"
timeout 5 pactl set-default-sink e2e || e2e_fail "the null sink did not stay the default"

# The server's own processes (PipeWire's three, or PulseAudio).
server_pids() {
    if [ "$server" = pipewire ]; then
        cat "$E2E_PIPEWIRE_DIR"/{pipewire,wireplumber,pipewire-pulse}.pid 2>/dev/null
    else
        echo "$E2E_PULSE_PID"
    fi
}
ticks_of() {
    local pid sum=0 t
    for pid in "$@"; do
        t=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null) || continue
        sum=$((sum + ${t:-0}))
    done
    echo "$sum"
}
percent() { awk -v t="$1" -v hz="$HZ" -v s="$cpu" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }

if [ "$cpu" -gt 0 ]; then
    sleep 1
    s0=$(ticks_of $(server_pids)); sleep "$cpu"; s1=$(ticks_of $(server_pids))
    alone=$(percent $((s1 - s0)))
fi

[ -z "$xvfb" ] || e2e_start_xvfb
("$@" </dev/null >"$E2E_WORK/program.out" 2>&1) &
E2E_APP_PID=$!
if [ -n "$keys" ]; then
    e2e_wait_window
    # shellcheck disable=SC2086
    e2e_keys $keys
fi
sleep "$settle"
kill -0 "$E2E_APP_PID" 2>/dev/null || { tail -n 20 "$E2E_WORK/program.out"; e2e_fail "the program ended"; }

if [ "$cpu" -gt 0 ]; then
    p0=$(ticks_of "$E2E_APP_PID"); s0=$(ticks_of $(server_pids))
    sleep "$cpu"
    p1=$(ticks_of "$E2E_APP_PID"); s1=$(ticks_of $(server_pids))
    program=$(percent $((p1 - p0))) with=$(percent $((s1 - s0)))
    echo "cpu over ${cpu} s, % of one core: server alone $alone; program $program + server $with;" \
        "cost $(awk -v p="$program" -v w="$with" -v a="$alone" 'BEGIN { printf "%.2f", p + w - a }')"
fi

"$GAP" write "$E2E_WORK/clicks.raw" "$clicks" "$every" || e2e_fail "cannot write the clicks"
parec -d e2e.monitor --raw --format=s16le --rate=$RATE --channels=1 >"$E2E_WORK/sink.raw" 2>/dev/null &
recorder=$!
sleep 0.5
pacat --playback -d e2e --raw --format=s16le --rate=$RATE --channels=1 "$E2E_WORK/clicks.raw" ||
    e2e_fail "cannot play the clicks"
sleep 1
kill "$recorder" 2>/dev/null
wait "$recorder" 2>/dev/null
echo "server $server, program: $*"
"$GAP" find "$E2E_WORK/sink.raw" "$every"
code=$?
kill "$E2E_APP_PID" 2>/dev/null
timeout 5 tail --pid="$E2E_APP_PID" -f /dev/null 2>/dev/null
echo "--- the program's last lines:"
tail -n 4 "$E2E_WORK/program.out"
exit "$code"
