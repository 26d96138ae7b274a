#!/usr/bin/env bash
# How closely record mode's stamps follow the key presses: the real program
# under a private Xvfb records an 8-line song from xdotool space presses
# 1 s apart; each interval between two stamps (lyric time: 5.5 units a tick,
# 100.14 a second) is compared with the interval between the two presses as
# sent. A stamp is the lyric time when the press was handled, so each
# interval may be off by one tick (55 ms) plus the key path's jitter.
#   bash bench/record_timing.sh [BUILD-FOLDER] [dummy|pulse]
# (default: build, SDL's dummy audio; pulse: a private PulseAudio server,
# the long buffer with the clock on the server's playback position)
set -u
export CANTOVO_BUILD_DIR=$(cd "${1:-build}" && pwd)
OUTPUT=${2:-dummy}
source "$(dirname "$0")/../tests/e2e/lib.sh"
LINES=8
e2e_init
e2e_prepare_song "$LINES"
rm -f "$E2E_WORK/song.lyr"
e2e_start_xvfb
if [ "$OUTPUT" = pulse ]; then
    e2e_start_pulse
else
    export SDL_AUDIODRIVER=dummy
fi
e2e_start_app -r song.mod
e2e_wait_window
timeout 5 xdotool windowfocus --sync "$E2E_WID" 2>/dev/null
sleep 1
: >"$E2E_WORK/presses.txt"
for i in $(seq $((LINES + 1))); do
    date +%s%N >>"$E2E_WORK/presses.txt"
    timeout 5 xdotool key space
    sleep 1
done
e2e_wait_exit 10
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "the recording ended with code $E2E_EXIT_CODE"
tr -d '\r' <"$E2E_WORK/song.lyr" | awk 'NR % 2 == 1' >"$E2E_WORK/stamps.txt"
echo "stamps: $(tr '\n' ' ' <"$E2E_WORK/stamps.txt")"
# The last press lands on the end marker after the Stop button's 3-tick
# flash, so the intervals compared are those between the lines.
paste "$E2E_WORK/presses.txt" "$E2E_WORK/stamps.txt" | head -n "$LINES" | awk '
    NR > 1 {
        press = ($1 - p) / 1e6
        stamp = ($2 - s) / (1193182 / 65536 * 5.5) * 1000
        d = stamp - press
        printf "interval %d: presses %.0f ms apart, stamps %.0f ms apart, difference %+.0f ms\n", NR - 1, press, stamp, d
        if (NR == 2 || d < lo) lo = d
        if (NR == 2 || d > hi) hi = d
    }
    { p = $1; s = $2 }
    END { printf "differences from %+.0f to %+.0f ms (one tick is 55 ms)\n", lo, hi }'
