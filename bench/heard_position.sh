#!/usr/bin/env bash
# The heard position against the sink's monitor (bench_sdl_heard_position)
# on a private PulseAudio server and on a private PipeWire server, one after
# the other.
#   bash bench/heard_position.sh [BUILD-FOLDER] [SECONDS] [pulse|pipewire|both]
# PipeWire runs at its own 48000 Hz, as a desktop does; the player's 44000 Hz
# is resampled on the way, as it would be there. The monitor is read in
# pieces of 2048 frames on PipeWire (smaller ones would shrink its quantum
# below what the player alone gets) and of 256 on PulseAudio (whose null sink
# hands the monitor a piece up to its length before it plays it).
set -u
export CANTOVO_BUILD_DIR=$(cd "${1:-build}" && pwd)
SECONDS_EACH=${2:-20}
WHICH=${3:-both}
here=$(dirname "$0")
run_on() {
    (
        source "$here/../tests/e2e/lib.sh"
        e2e_init
        E2E_SOUND_SERVER=$1 e2e_start_sound_server
        echo "== $1"
        "$E2E_BUILD_DIR/bench/bench_sdl_heard_position" 44000 "$SECONDS_EACH" "$2"
    )
}
[ "$WHICH" = pipewire ] || run_on pulse 256
[ "$WHICH" = pulse ] || run_on pipewire 2048
