#!/usr/bin/env bash
# What playing costs, side by side with two terminal module players, in one
# run on this machine:
#   bash bench/side_by_side.sh [BUILD-FOLDER] [SECONDS]   (default: build 30)
#
# Starts its own Xvfb and its own PulseAudio server with a null sink, then
# plays the same module at the same rate and channel count (22050 Hz mono)
# with cantovo (a lyric line every 0.5 s), `openmpt123 --buffer 100` and
# `xmp`, one after the other, and prints for each the player's CPU and the
# sound server's CPU over SECONDS of playback (% of one core) and the
# player's peak resident memory. Then the idle play screen's CPU, and
# cantovo's launch-to-visible time (1,000-entry catalogue) against a bare SDL
# program built here that opens the same window and presents one frame
# through the window surface (15 runs each, alternating; medians); the
# latency the server reports for our stream; and how soon a mute, an unmute
# and Stop are heard once the player acts (build/bench/bench_sdl_mute_latency).
# Needs Xvfb, xdotool, pulseaudio, openmpt123, xmp (scripts/install-deps
# installs them).
set -u
export CANTOVO_BUILD_DIR=$(cd "${1:-build}" && pwd)
SECONDS_PER_RUN=${2:-30}
source "$(dirname "$0")/../tests/e2e/lib.sh"
BENCH_DIR=$(cd "$(dirname "$0")" && pwd)
MODULE=$CANTOVO_BUILD_DIR/demo/twinkle-p.mod   # 1 min 28 s
RATE=22050
SETTLE=3
HZ=$(getconf CLK_TCK)

for tool in pulseaudio pactl openmpt123 xmp cc; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing (scripts/install-deps installs it)"
done
[ -f "$MODULE" ] || e2e_fail "no demo module at $MODULE (make build first)"

cpu_of() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }
peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }
percent() { awk -v t="$1" -v hz="$HZ" -v s="$SECONDS_PER_RUN" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }

# Measures the player PID over the window: "player% server% peakKB".
measure() {
    local pid=$1 p0 s0 p1 s1
    sleep "$SETTLE"
    p0=$(cpu_of "$pid"); s0=$(cpu_of "$E2E_PULSE_PID")
    sleep "$SECONDS_PER_RUN"
    p1=$(cpu_of "$pid"); s1=$(cpu_of "$E2E_PULSE_PID")
    [ -n "$p1" ] || e2e_fail "player $pid ended during the measurement"
    echo "$(percent $((p1 - p0))) $(percent $((s1 - s0))) $(peak_kb "$pid")"
}

stop_player() {
    kill "$1" 2>/dev/null
    timeout 5 tail --pid="$1" -f /dev/null 2>/dev/null || kill -9 "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}

e2e_init
e2e_start_xvfb
e2e_start_pulse

# --- cantovo playing ---
e2e_copy_fonts
cp "$MODULE" "$E2E_WORK/bench.mod"
printf 'bench.mod Benchmark song\r\n' >"$E2E_WORK/Cantovo.CAT"
printf '7,%s' "$RATE" >"$E2E_WORK/Cantovo.CFG"
lines=$(((SETTLE + SECONDS_PER_RUN + 5) * 2))
{
    for i in $(seq 1 "$lines"); do printf '%d\r\nLine %d of the benchmark song\r\n' $((i * 50)) "$i"; done
    printf '%d\r\n@ END-SONG @\r\n' $(((lines + 1) * 50))
} >"$E2E_WORK/bench.lyr"
e2e_start_app
e2e_wait_window
sleep 2
read -r idle_cpu _ <<<"$(measure "$E2E_APP_PID")"
e2e_click 463 170   # Play
read -r ours_cpu ours_server ours_kb <<<"$(measure "$E2E_APP_PID")"
# What the server says of our stream while it plays.
ours_latency=$(pactl list sink-inputs 2>/dev/null |
    awk '/Buffer Latency:/ { b = $3 / 1000 } /Sink Latency:/ { s = $3 / 1000 }
         END { printf "%.0f ms in the stream buffer + %.0f ms in the sink", b, s }')
grep -v '^Cantovo: screenshot' "$E2E_WORK/app.stderr" | head -n 3
e2e_click 592 160   # Exit
e2e_wait_exit 5

# --- the peers ---
openmpt123 --batch -q --no-progress --no-meters --buffer 100 --samplerate "$RATE" --channels 1 \
    "$MODULE" </dev/null >"$E2E_WORK/openmpt123.log" 2>&1 &
pid=$!
read -r mpt_cpu mpt_server mpt_kb <<<"$(measure "$pid")"
stop_player "$pid"

xmp --norc -q -f "$RATE" -m -d pulseaudio "$MODULE" </dev/null >"$E2E_WORK/xmp.log" 2>&1 &
pid=$!
read -r xmp_cpu xmp_server xmp_kb <<<"$(measure "$pid")"
stop_player "$pid"

# --- launch to visible ---
cc -shared -fPIC -O2 -o "$E2E_WORK/probe.so" "$BENCH_DIR/startup/startup_probe.c" -ldl ||
    e2e_fail "cannot build the probe"
cc -O2 -o "$E2E_WORK/bare_window" "$BENCH_DIR/startup/bare_window.c" $(pkg-config --cflags --libs sdl2) ||
    e2e_fail "cannot build the bare SDL program"
for i in $(seq 0 999); do
    printf 'song%04d.mod Song %d \xd6\xd0\xce\xc4\r\n' "$i" "$i"
done >"$E2E_WORK/Cantovo.CAT"
# ms from launch to the first present after the catalogue was read (the
# play screen), or to the first present at all for the bare program.
launch_ms() {
    local t0 log="$E2E_WORK/probe.log"
    t0=$(date +%s%N)
    (cd "$E2E_WORK" && LD_PRELOAD="$E2E_WORK/probe.so" SDL_AUDIODRIVER=dummy \
        timeout 1 "$@" </dev/null >/dev/null 2>"$log")
    awk -v t0="$t0" -v need_cat="$NEED_CATALOGUE" '
        /^PROBE catalogue/ { c = 1 }
        /^PROBE present/ && (c || !need_cat) && !p { p = ($3 - t0) / 1e6 }
        END { printf "%.1f\n", p }' "$log"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ours_runs=() bare_runs=()
for run in $(seq 15); do
    ours_runs+=("$(NEED_CATALOGUE=1 launch_ms "$E2E_BIN")")
    bare_runs+=("$(NEED_CATALOGUE=0 launch_ms "$E2E_WORK/bare_window")")
done
ours_launch=$(printf '%s\n' "${ours_runs[@]}" | median)
bare_launch=$(printf '%s\n' "${bare_runs[@]}" | median)

# --- how soon a mute and Stop are heard (from the moment the player acts) ---
latency=$("$CANTOVO_BUILD_DIR/bench/bench_sdl_mute_latency" "$RATE" 10 2>&1) ||
    latency="not measured: $latency"

# --- report ---
sum() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a + b }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
ours_sum=$(sum "$ours_cpu" "$ours_server")
mpt_sum=$(sum "$mpt_cpu" "$mpt_server")
xmp_sum=$(sum "$xmp_cpu" "$xmp_server")
echo
echo "Playing $(basename "$MODULE") at $RATE Hz mono for $SECONDS_PER_RUN s each, one PulseAudio null sink:"
printf '%-24s %9s %9s %9s %10s\n' "player" "player%" "server%" "sum%" "peak RSS"
printf '%-24s %9s %9s %9s %7s MB\n' "cantovo" "$ours_cpu" "$ours_server" "$ours_sum" "$(awk -v k="$ours_kb" 'BEGIN { printf "%.1f", k / 1024 }')"
printf '%-24s %9s %9s %9s %7s MB\n' "openmpt123 --buffer 100" "$mpt_cpu" "$mpt_server" "$mpt_sum" "$(awk -v k="$mpt_kb" 'BEGIN { printf "%.1f", k / 1024 }')"
printf '%-24s %9s %9s %9s %7s MB\n' "xmp" "$xmp_cpu" "$xmp_server" "$xmp_sum" "$(awk -v k="$xmp_kb" 'BEGIN { printf "%.1f", k / 1024 }')"
echo "cantovo / openmpt123: $(ratio "$ours_sum" "$mpt_sum")   cantovo / xmp: $(ratio "$ours_sum" "$xmp_sum")"
echo "idle play screen: $idle_cpu% of one core over $SECONDS_PER_RUN s"
echo "launch to visible play screen (1,000 songs): ${ours_launch} ms (runs: ${ours_runs[*]})"
echo "bare SDL window, one present:               ${bare_launch} ms (runs: ${bare_runs[*]})"
echo "launch ratio: $(ratio "$ours_launch" "$bare_launch")"
echo "cantovo's stream as the server reports it: $ours_latency"
echo "heard after the player acts (recorded from the sink's monitor):"
sed 's/^/  /' <<<"$latency"
