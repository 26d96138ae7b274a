#!/usr/bin/env bash
# How often each of the program's threads wakes: context switches per
# thread over 5 s on the idle play screen, then over 5 s of a song, on a
# private sound server (pulse or pipewire).
#   bash bench/thread_wakes.sh [BUILD-FOLDER] [pulse|pipewire]
set -u
export CANTOVO_BUILD_DIR=$(cd "${1:-build}" && pwd)
source "$(dirname "$0")/../tests/e2e/lib.sh"
e2e_init
e2e_prepare_song 12 100
e2e_start_xvfb
E2E_SOUND_SERVER=${2:-pulse} e2e_start_sound_server
e2e_start_app
e2e_wait_window
# "TID/NAME SWITCHES" for every thread, sorted for join.
sample() {
    local t
    for t in /proc/"$E2E_APP_PID"/task/*; do
        echo "$(basename "$t")/$(cat "$t/comm") $(awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n }' "$t/status")"
    done | sort
}
over_5s() {
    local a b
    a=$(sample)
    sleep 5
    b=$(sample)
    join <(echo "$a") <(echo "$b") | awk '{ printf "  %-22s %5.1f wakes/s\n", $1, ($3 - $2) / 5 }'
}
sleep 2
echo "idle play screen:"
over_5s
e2e_click 463 170   # Play
sleep 2
echo "playing:"
over_5s
