#!/usr/bin/env bash
# What scoring costs, side by side in one run:
#   bash bench/score_cost.sh [build folder] [seconds]   (build, 60)
# Two players at once, each with a private PulseAudio server (a null sink
# for the music, a second one whose monitor is the microphone) and a private
# Xvfb, play the same demo song at the same rate; a singer (e2e_singer) sings
# its tune into both microphones. One has the score on (S), the other not.
# Over the same seconds of the song: CPU of each player, of its server and
# of its X server, in % of one core, and the difference of the two sums.
# Then, from the scored side: the record stream's latency as the server
# reports it, and the calibration (C) over no loopback and a loopback of 20,
# 50 and 150 ms from the music's sink into the microphone's.
set -u
export CANTOVO_BUILD_DIR=$(cd "${1:-build}" && pwd)
SECONDS_MEASURED=${2:-60}
here=$(dirname "$0")
source "$here/../tests/e2e/lib.sh"
SONG=twinkle-p   # 1 min 28 s
RATE=44000
HZ=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
percent() { echo "scale=3; 100 * $1 / $HZ / $SECONDS_MEASURED" | bc; }

e2e_init
render=$(e2e_tool e2e_render_tune)
singer=$(e2e_tool e2e_singer)
onset=$("$render" "$E2E_BUILD_DIR/demo/$SONG.mod" 3 0 48000 $((SECONDS_MEASURED + 20)) "$E2E_WORK/tune.raw") ||
    e2e_fail "cannot render the tune"
onset=${onset#onset=}

# One side: its folder, X server, sound server with microphone, player.
declare -A PLAYER SERVER XSERVER WID SINGER
start_side() {
    local side=$1 dir="$E2E_WORK/$1"
    mkdir -p "$dir"
    E2E_WORK=$dir e2e_copy_fonts
    cp "$E2E_BUILD_DIR/demo/$SONG".* "$dir/"
    printf '%s.mod Benchmark song\r\n' "$SONG" >"$dir/Cantovo.CAT"
    printf '7,%s' "$RATE" >"$dir/Cantovo.CFG"
    local saved_work=$E2E_WORK
    E2E_WORK=$dir
    e2e_start_xvfb
    E2E_PULSE_SINK_ARGS="rate=$RATE channels=1" e2e_start_pulse
    e2e_start_microphone
    E2E_APP_DIR=$dir e2e_start_app
    e2e_wait_window
    PLAYER[$side]=$E2E_APP_PID SERVER[$side]=$E2E_PULSE_PID XSERVER[$side]=$E2E_XVFB_PID WID[$side]=$E2E_WID
    echo "$PULSE_SERVER" >"$dir/pulse_server"
    echo "$DISPLAY" >"$dir/display"
    E2E_WORK=$saved_work
    # The library keeps one of each; the sides keep theirs here.
    E2E_APP_PID= E2E_PULSE_PID= E2E_XVFB_PID=
}
on_side() {  # runs a command with the side's display and sound server
    local side=$1
    shift
    DISPLAY=$(cat "$E2E_WORK/$side/display") PULSE_SERVER=$(cat "$E2E_WORK/$side/pulse_server") "$@"
}
stop_sides() {
    local side pid
    for side in scored plain; do
        [ -n "${SINGER[$side]:-}" ] && kill "${SINGER[$side]}" 2>/dev/null
        for pid in "${PLAYER[$side]:-}" "${SERVER[$side]:-}" "${XSERVER[$side]:-}"; do
            [ -n "$pid" ] && kill "$pid" 2>/dev/null
        done
    done
    wait 2>/dev/null
}
trap 'stop_sides; e2e_cleanup' EXIT

start_side scored
start_side plain
click() {  # side x y, as e2e_click does it
    local side=$1
    E2E_WID=${WID[$side]} DISPLAY=$(cat "$E2E_WORK/$side/display") e2e_click "$2" "$3"
}
E2E_WID=${WID[scored]} DISPLAY=$(cat "$E2E_WORK/scored/display") e2e_keys s
for side in scored plain; do
    on_side "$side" "$singer" "$E2E_WORK/tune.raw" 48000 "$onset" e2e.monitor mic_in 2>"$E2E_WORK/$side/singer.log" &
    SINGER[$side]=$!
done
sleep 0.5
click scored 463 170 &
first=$!
click plain 463 170
wait "$first"
sleep 5
declare -A T0 T1
for side in scored plain; do
    T0[$side]="$(cpu_ticks "${PLAYER[$side]}") $(cpu_ticks "${SERVER[$side]}") $(cpu_ticks "${XSERVER[$side]}")"
done
sleep "$SECONDS_MEASURED"
for side in scored plain; do
    T1[$side]="$(cpu_ticks "${PLAYER[$side]}") $(cpu_ticks "${SERVER[$side]}") $(cpu_ticks "${XSERVER[$side]}")"
done
echo "record stream: $(on_side scored pactl list source-outputs | grep -E 'Buffer Latency|Source Latency|Sample Specification' | sed 's/^[[:space:]]*//' | tr '\n' ';')"
declare -A TOTAL
for side in scored plain; do
    read -r p0 s0 x0 <<<"${T0[$side]}"
    read -r p1 s1 x1 <<<"${T1[$side]}"
    TOTAL[$side]=$((p1 - p0 + s1 - s0 + x1 - x0))
    echo "$side: player $(percent $((p1 - p0)))%, PulseAudio $(percent $((s1 - s0)))%, Xvfb $(percent $((x1 - x0)))% of one core over $SECONDS_MEASURED s"
done
echo "scoring costs $(percent $((TOTAL[scored] - TOTAL[plain])))% of one core more (all three counted)"
click scored 527 170
sleep 1.5
echo "score of the singer: $(tr -d '\r' <"$E2E_WORK/scored/Cantovo.SCO" | cut -f4,5)"

# The calibration over loopbacks of known latency (none: nothing heard),
# the singer gone.
kill "${SINGER[scored]}" "${SINGER[plain]}" 2>/dev/null
SINGER[scored]= SINGER[plain]=
for ms in none 20 50 150; do
    module=
    [ "$ms" = none ] || module=$(on_side scored pactl load-module module-loopback source=e2e.monitor sink=mic_in latency_msec="$ms")
    sleep 3   # the loopback settles on its latency
    # As the player says when it hears too little: press C again (the first
    # loopback a server loads passes nothing for some seconds).
    tries=""
    for try in 1 2; do
        rm -f "$E2E_WORK/scored/Cantovo.LAT"
        E2E_WID=${WID[scored]} DISPLAY=$(cat "$E2E_WORK/scored/display") e2e_keys c
        sleep 6
        if [ -f "$E2E_WORK/scored/Cantovo.LAT" ]; then
            tries+=" $(tr -d '\r' <"$E2E_WORK/scored/Cantovo.LAT") ms"
        else
            tries+=" none kept"
        fi
    done
    echo "calibration over a loopback of $ms ms, two tries:$tries"
    [ -z "$module" ] || on_side scored pactl unload-module "$module"
done
click scored 592 160
click plain 592 160
sleep 1
