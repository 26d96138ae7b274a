#!/usr/bin/env bash
# Where the voice lands against the music heard, from outside:
#   bash bench/score_alignment.sh [build folder] [shifts in seconds...]
#   (build; -0.08 -0.04 0 0.04 0.08)
# E2E_SOUND_SERVER=pipewire runs it on PipeWire's three daemons.
#
# 1. The test singer (e2e_singer) sings the first demo song's tune channel,
#    moved earlier by each shift (a shift of 0.04 sings 40 ms ahead of the
#    music it hears), and the score of each is printed. The shift that
#    scores best is where the player places the voice against the singer's
#    own idea of the music heard, which rests on the server's latency
#    reports for two more streams of its own.
# 2. On PipeWire, the player's own output linked straight into the
#    microphone's sink (pw-link: the same graph cycle, no delay), with
#    "Track 2".."Track 4" muted so that only the tune channel sounds: what
#    the player scores there is its placement of the voice alone.
set -u
export CANTOVO_BUILD_DIR=$(cd "${1:-build}" && pwd)
shift || true
SHIFTS=("$@")
[ ${#SHIFTS[@]} -gt 0 ] || SHIFTS=(-0.08 -0.04 0 0.04 0.08)
source "$(dirname "$0")/../tests/e2e/lib.sh"
e2e_init
e2e_prepare_singing 44000
out=$("$E2E_RENDER_TUNE" "$E2E_WORK/$E2E_SING_MODULE" 3 0 48000 22 "$E2E_WORK/tune.raw") || e2e_fail "cannot render the tune"
onset=${out#onset=}
e2e_start_app
e2e_wait_window
e2e_keys s
last_score() { tail -n 1 "$E2E_WORK/Cantovo.SCO" | tr -d '\r' | cut -f4,5 | tr '\t' ' '; }
for s in "${SHIFTS[@]}"; do
    at=$(awk -v o="$onset" -v s="$s" 'BEGIN { printf "%.4f", o + s }')
    "$E2E_SINGER" "$E2E_WORK/tune.raw" 48000 "$at" e2e.monitor mic_in 2>/dev/null &
    sp=$!
    sleep 0.5
    e2e_click 463 170   # Play
    sleep 20
    e2e_click 527 170   # Stop
    sleep 1.5
    kill "$sp" 2>/dev/null
    wait "$sp" 2>/dev/null
    echo "singer ${s} s ahead: $(last_score)"
done
if [ "${E2E_SOUND_SERVER:-pulse}" = pipewire ]; then
    e2e_click 440 56; e2e_click 440 72; e2e_click 440 88   # mute Track 2..4
    e2e_click 463 170   # Play
    sleep 1.5
    player=$(XDG_RUNTIME_DIR="$E2E_PIPEWIRE_DIR/run" pw-link -o | grep -m 1 '^Cantovo:output')
    XDG_RUNTIME_DIR="$E2E_PIPEWIRE_DIR/run" pw-link "$player" mic_in:playback_MONO ||
        e2e_fail "cannot link the player's output into the microphone"
    sleep 18
    e2e_click 527 170   # Stop
    sleep 1.5
    echo "the player's own output straight into the microphone: $(last_score)"
fi
e2e_click 592 160   # Exit
e2e_wait_exit 5
