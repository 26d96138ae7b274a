#!/usr/bin/env bash
# How closely record mode's stamps follow the key presses: the real program
# under a private Xvfb records an 8-line song from xdotool space presses
# 1 s apart; each interval between two stamps (lyric time: 5.5 units a tick,
# 100.14 a second) is compared with the interval between the two presses as
# sent. A stamp is the lyric time when the press was handled, so each
# interval may be off by one tick (55 ms) plus the key path's jitter.
# On a sound server the sink's monitor is recorded too, with the time each
# piece arrives (bench_sdl_heard_position record), and each stamp is held
# against the song position heard at its press: the aim is every stamp from
# 55 ms before to 15 ms after it (the key's way through the X server, some
# 20 ms, included).
#   bash bench/record_timing.sh [BUILD-FOLDER] [dummy|pulse|pipewire] [LINES]
# (default: build, SDL's dummy audio, 8 lines; pulse: a private PulseAudio
# server; pipewire: a private PipeWire server at its own 48000 Hz)
set -u
export CANTOVO_BUILD_DIR=$(cd "${1:-build}" && pwd)
OUTPUT=${2:-dummy}
source "$(dirname "$0")/../tests/e2e/lib.sh"
LINES=${3:-8}
RATE=44000
e2e_init
e2e_prepare_song "$LINES"
rm -f "$E2E_WORK/song.lyr"
e2e_start_xvfb
recorder=
if [ "$OUTPUT" = dummy ]; then
    export SDL_AUDIODRIVER=dummy
else
    E2E_SOUND_SERVER=$OUTPUT e2e_start_sound_server
    # Pieces as in bench/heard_position.sh: PipeWire's quantum left alone.
    piece=256
    [ "$OUTPUT" = pipewire ] && piece=2048
    "$E2E_BUILD_DIR/bench/bench_sdl_heard_position" record "$E2E_WORK/monitor.raw" \
        "$E2E_WORK/monitor.times" "$RATE" "$piece" &
    recorder=$!
    sleep 0.5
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
if [ -n "$recorder" ]; then
    kill -TERM "$recorder"
    wait "$recorder" || e2e_fail "the monitor recording failed"
fi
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

[ -n "$recorder" ] || exit 0
# Render frame = recording frame + shift, from the recording lined up with
# the module.
shift=$("$(e2e_tool e2e_mute_switch)" "$E2E_WORK/monitor.raw" "$E2E_WORK/song.mod" "$RATE" |
    sed -n 's/.*shift=\([0-9-]*\).*/\1/p')
[ -n "$shift" ] || e2e_fail "the recording does not line up with the module"
# The position heard at a press: the recording's frames then, from the piece
# that arrived soonest after its sound, run on at the rate.
paste "$E2E_WORK/presses.txt" "$E2E_WORK/stamps.txt" | head -n "$LINES" | awk -v rate="$RATE" -v shift="$shift" \
    -v times="$E2E_WORK/monitor.times" '
    BEGIN { while ((getline line < times) > 0) { split(line, f, " "); n++; at[n] = f[1]; fr[n] = f[2] } }
    {
        best = -1
        for (i = 1; i <= n; i++) {
            d = at[i] - $1
            if (d < -5e8 || d > 5e8) continue
            m = fr[i] - d * rate / 1e9
            if (m > best) best = m
        }
        heard = (best + shift) * 1000 / rate
        stamp = $2 * 65536 / 1193182 / 5.5 * 1000
        off = stamp - heard
        printf "press %d: stamp %.0f ms, heard %.0f ms, stamp %+.0f ms from the heard position\n", NR, stamp, heard, off
        if (NR == 1 || off < lo) lo = off
        if (NR == 1 || off > hi) hi = off
        sum += off
        inside += off >= -55 && off <= 15
    }
    END { printf "stamps from %+.0f to %+.0f ms (mean %+.0f) of the position heard at the press; %d of %d within -55..+15 ms\n", lo, hi, sum / NR, inside, NR }'
