#!/usr/bin/env bash
# What scoring costs, side by side in one run:
#   bash bench/score_cost.sh [build folder] [seconds] [earlier build folder]
#   (build, 60, none)
# Two players at once, each with a private PulseAudio server (or PipeWire's
# three daemons with E2E_SOUND_SERVER=pipewire; a null sink
# for the music, a second one whose monitor is the microphone) and a private
# Xvfb, play the same demo song at the same rate; a singer (e2e_singer) sings
# its tune into both microphones. One has the score on (S), the other not.
# With an earlier build, a third player of that build, scored, runs beside
# them the same way ("earlier"): before and after in one run.
# Over the same seconds of the song: CPU of each player, of its server and
# of its X server, in % of one core, their wakes a second (context switches
# of all their threads), and the difference of the sums against the plain
# side.
#
# The singer writes pieces of SINGER_PIECE_MS (250): a null sink renders at
# the pace of the smallest latency asked of it, its monitor's readers'
# included, so a singer of short pieces would set the pace at which the
# player's microphone delivers, where a sound card's microphone delivers at
# the pace the record stream asks for. With long pieces the record stream
# sets it, as on a desktop. SINGER_PIECE_MS=10 gives the singer of the
# end-to-end tests.
# Then, from each scored side: the record stream's latency as the server
# reports it, and the calibration (C) over no loopback and a loopback of 20,
# 50 and 150 ms from the music's sink into the microphone's, CALIBRATION_TRIES
# (2) tries each, the sides at once.
set -u
export CANTOVO_BUILD_DIR=$(cd "${1:-build}" && pwd)
SECONDS_MEASURED=${2:-60}
EARLIER_BIN=
[ -z "${3:-}" ] || EARLIER_BIN=$(cd "$3" && pwd)/cantovo
SINGER_PIECE_MS=${SINGER_PIECE_MS:-250}
SIDES=(scored plain)
SERVER_NAME=PulseAudio
[ "${E2E_SOUND_SERVER:-pulse}" != pipewire ] || SERVER_NAME=PipeWire
[ -z "$EARLIER_BIN" ] || SIDES+=(earlier)
here=$(dirname "$0")
source "$here/../tests/e2e/lib.sh"
SONG=twinkle-p   # 1 min 28 s
RATE=44000
HZ=$(getconf CLK_TCK)
cpu_ticks() {  # of the processes given, together
    local pid n=0
    for pid in "$@"; do n=$((n + $(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0))); done
    echo "$n"
}
percent() { echo "scale=3; 100 * $1 / $HZ / $SECONDS_MEASURED" | bc; }
wakes() {  # context switches of all the processes' threads
    local pid
    for pid in "$@"; do cat /proc/"$pid"/task/*/status 2>/dev/null; done | awk '/ctxt_switches/ { n += $2 } END { print n + 0 }'
}

e2e_init
render=$(e2e_tool e2e_render_tune)
singer=$(e2e_tool e2e_singer)
onset=$("$render" "$E2E_BUILD_DIR/demo/$SONG.mod" 3 0 48000 $((SECONDS_MEASURED + 20)) "$E2E_WORK/tune.raw") ||
    e2e_fail "cannot render the tune"
onset=${onset#onset=}

# One side: its folder, X server, sound server with microphone, player.
declare -A PLAYER SERVER XSERVER WID SINGER PIPEWIRE_DIR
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
    E2E_PULSE_SINK_ARGS="rate=$RATE channels=1" E2E_SCORE_ON=1 e2e_start_sound_server
    local bin=$E2E_BIN
    [ "$side" != earlier ] || bin=$EARLIER_BIN
    E2E_BIN=$bin E2E_APP_DIR=$dir e2e_start_app
    e2e_wait_window
    PLAYER[$side]=$E2E_APP_PID XSERVER[$side]=$E2E_XVFB_PID WID[$side]=$E2E_WID
    if [ "${E2E_SOUND_SERVER:-pulse}" = pipewire ]; then
        # The server is its three daemons.
        SERVER[$side]=$(cat "$E2E_PIPEWIRE_DIR"/{pipewire,pipewire-pulse,wireplumber}.pid | tr '\n' ' ')
        PIPEWIRE_DIR[$side]=$E2E_PIPEWIRE_DIR
        E2E_PIPEWIRE_DIR=
    else
        SERVER[$side]=$E2E_PULSE_PID
    fi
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
    for side in "${SIDES[@]}"; do
        [ -n "${SINGER[$side]:-}" ] && kill "${SINGER[$side]}" 2>/dev/null
        for pid in "${PLAYER[$side]:-}" "${XSERVER[$side]:-}"; do
            [ -n "$pid" ] && kill "$pid" 2>/dev/null
        done
        if [ -n "${PIPEWIRE_DIR[$side]:-}" ]; then
            E2E_PIPEWIRE_DIR=${PIPEWIRE_DIR[$side]} e2e_stop_pipewire
        else
            [ -n "${SERVER[$side]:-}" ] && kill "${SERVER[$side]}" 2>/dev/null
        fi
    done
    wait 2>/dev/null
}
trap 'stop_sides; e2e_cleanup' EXIT

for side in "${SIDES[@]}"; do start_side "$side"; done
click() {  # side x y, as e2e_click does it
    local side=$1
    E2E_WID=${WID[$side]} DISPLAY=$(cat "$E2E_WORK/$side/display") e2e_click "$2" "$3"
}
for side in "${SIDES[@]}"; do
    [ "$side" = plain ] || E2E_WID=${WID[$side]} DISPLAY=$(cat "$E2E_WORK/$side/display") e2e_keys s
    on_side "$side" "$singer" "$E2E_WORK/tune.raw" 48000 "$onset" e2e.monitor mic_in "$SINGER_PIECE_MS" \
        2>"$E2E_WORK/$side/singer.log" &
    SINGER[$side]=$!
done
sleep 0.5
clicks=()
for side in "${SIDES[@]}"; do
    click "$side" 463 170 &
    clicks+=($!)
done
wait "${clicks[@]}"
sleep 5
declare -A T0 T1 W0 W1
measure() {  # side: CPU ticks, then wakes, of player, server, X server
    local ticks="" woken=""
    local group
    for group in "${PLAYER[$1]}" "${SERVER[$1]}" "${XSERVER[$1]}"; do
        # shellcheck disable=SC2086 # a group of pids
        ticks+="$(cpu_ticks $group) "
        woken+="$(wakes $group) "
    done
    echo "$ticks$woken"
}
for side in "${SIDES[@]}"; do T0[$side]=$(measure "$side"); done
sleep "$SECONDS_MEASURED"
for side in "${SIDES[@]}"; do T1[$side]=$(measure "$side"); done
echo "singer's pieces: $SINGER_PIECE_MS ms"
for side in "${SIDES[@]}"; do
    [ "$side" = plain ] && continue
    echo "$side's record stream: $(on_side "$side" pactl list source-outputs | grep -E 'Buffer Latency|Source Latency|Sample ' | sed 's/^[[:space:]]*//' | tr '\n' ';')"
done
declare -A TOTAL
per_second() { echo "scale=0; $1 / $SECONDS_MEASURED" | bc; }
for side in "${SIDES[@]}"; do
    read -r p0 s0 x0 wp0 ws0 wx0 <<<"${T0[$side]}"
    read -r p1 s1 x1 wp1 ws1 wx1 <<<"${T1[$side]}"
    TOTAL[$side]=$((p1 - p0 + s1 - s0 + x1 - x0))
    echo "$side: player $(percent $((p1 - p0)))%, $SERVER_NAME $(percent $((s1 - s0)))%, Xvfb $(percent $((x1 - x0)))% of one core over $SECONDS_MEASURED s;" \
        "wakes a second: player $(per_second $((wp1 - wp0))), $SERVER_NAME $(per_second $((ws1 - ws0))), Xvfb $(per_second $((wx1 - wx0)))"
done
for side in "${SIDES[@]}"; do
    [ "$side" = plain ] && continue
    echo "scoring ($side) costs $(percent $((TOTAL[$side] - TOTAL[plain])))% of one core more (all three counted)"
done
for side in "${SIDES[@]}"; do
    [ "$side" = plain ] && continue
    click "$side" 527 170
    sleep 1.5
    echo "score of the singer ($side): $(tr -d '\r' <"$E2E_WORK/$side/Cantovo.SCO" | cut -f4,5)"
done

# The calibration over loopbacks of known latency (none: nothing heard),
# the singer gone.
for side in "${SIDES[@]}"; do
    kill "${SINGER[$side]}" 2>/dev/null
    SINGER[$side]=
done
CALIBRATION_TRIES=${CALIBRATION_TRIES:-2}
for ms in none 20 50 150; do
    declare -A MODULE=() TRIES=()
    for side in "${SIDES[@]}"; do
        [ "$side" = plain ] || [ "$ms" = none ] ||
            MODULE[$side]=$(on_side "$side" pactl load-module module-loopback source=e2e.monitor sink=mic_in latency_msec="$ms")
    done
    sleep 3   # the loopback settles on its latency
    # As the player says when it hears too little: press C again (the first
    # loopback a server loads passes nothing for some seconds).
    for try in $(seq "$CALIBRATION_TRIES"); do
        for side in "${SIDES[@]}"; do
            [ "$side" = plain ] && continue
            rm -f "$E2E_WORK/$side/Cantovo.LAT"
            E2E_WID=${WID[$side]} DISPLAY=$(cat "$E2E_WORK/$side/display") e2e_keys c
        done
        sleep 6
        for side in "${SIDES[@]}"; do
            [ "$side" = plain ] && continue
            if [ -f "$E2E_WORK/$side/Cantovo.LAT" ]; then
                TRIES[$side]+=" $(tr -d '\r' <"$E2E_WORK/$side/Cantovo.LAT") ms"
            else
                TRIES[$side]+=" none kept"
            fi
        done
    done
    for side in "${SIDES[@]}"; do
        [ "$side" = plain ] && continue
        echo "calibration ($side) over a loopback of $ms ms, $CALIBRATION_TRIES tries:${TRIES[$side]}"
        [ -z "${MODULE[$side]:-}" ] || on_side "$side" pactl unload-module "${MODULE[$side]}"
    done
done
for side in "${SIDES[@]}"; do click "$side" 592 160; done
sleep 1
