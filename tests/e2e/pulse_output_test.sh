#!/usr/bin/env bash
# The player on a PulseAudio server (a private one, with a null sink whose
# monitor is recorded): the demo song sounds as its module, the lyric bar
# follows the clock the server's playback gives, a click on "Track 1" in the
# middle of the song mutes the melody although a second of sound is queued
# (the queue is taken back), and Stop silences it at once. The same on
# PipeWire's PulseAudio layer with E2E_SOUND_SERVER=pipewire
# (pipewire_output_test.sh).
set -u
source "$(dirname "$0")/lib.sh"
RATE=44000
e2e_init
demo="$E2E_BUILD_DIR/demo"
cp "$demo"/* "$E2E_WORK/" || e2e_fail "cannot copy the demo folder"
printf '7,%s' "$RATE" >"$E2E_WORK/Cantovo.CFG"
module=$(awk 'NR == 1 { print $1 }' "$E2E_WORK/Cantovo.CAT" | tr -d '\r')
e2e_start_xvfb
# The sink takes the player's format as it is, so the monitor holds the
# very samples the player wrote (PipeWire's graph runs at that rate too).
E2E_PULSE_SINK_ARGS="rate=$RATE channels=1" E2E_PIPEWIRE_RATE=$RATE e2e_start_sound_server
capture="$E2E_WORK/monitor.raw"
ms_now() { echo $(($(date +%s%N) / 1000000)); }
# PipeWire runs its graph in the smallest quantum any stream asks for: a
# 10 ms recorder would make it wake every 10 ms, more than a loaded machine
# keeps up with, and not what the player alone gets.
latency=10
[ "${E2E_SOUND_SERVER:-pulse}" = pipewire ] && latency=50
parec -d e2e.monitor --rate="$RATE" --channels=1 --format=s16le --latency-msec="$latency" --raw \
    >"$capture" 2>"$E2E_WORK/parec.log" &
parec_pid=$!
e2e_start_app
e2e_wait_window

e2e_click 463 170   # Play
sleep 7
shot1="$E2E_WORK/bar1.png"
e2e_screenshot "$shot1"
click=$(ms_now)
e2e_click 444 40    # the note beside "Track 1"
sleep 3
stop=$(ms_now)
e2e_click 527 170   # Stop
sleep 1.5
record_end=$(ms_now)
kill "$parec_pid" 2>/dev/null
wait "$parec_pid" 2>/dev/null
grep -q "no audio device\|went away" "$E2E_WORK/app.stderr" &&
    e2e_fail "the player did not play on the server: $(cat "$E2E_WORK/app.stderr")"

row1=$(e2e_lyric_bar_row "$shot1")
echo "lyric bar on row '$row1' 7 s after Play"
[ -n "$row1" ] && [ "$row1" != several ] || e2e_fail "no single lyric line is current 7 s into the song"

result=$("$(e2e_tool e2e_mute_switch)" "$capture" "$E2E_WORK/$module" "$RATE") ||
    e2e_fail "cannot read the capture"
echo "capture: $result"
value() { sed -n "s/.*$1=\([0-9.-]*\).*/\1/p" <<<"$result"; }
switch=$(value switch)
silent=$(value silent)
[ "$(value neither)" -le 3 ] || e2e_fail "parts of the capture are neither the module nor the module without its melody"
[ "$(value full)" -ge 50 ] || e2e_fail "the song before the click did not sound as its module"
[ "$(value muted)" -ge 25 ] || e2e_fail "after the click the melody was not muted"
[ "$(value full_after)" -eq 0 ] || e2e_fail "the melody came back after it was muted"
awk -v s="$switch" 'BEGIN { exit !(s > 0) }' || e2e_fail "the mute was never heard"
# From the moments of the click and of Stop to where the capture shows
# them, the capture's last sample taken as the moment recording stopped
# (the monitor only delivers once the sink plays). The player acts on a
# click after a 3-tick wait (up to 165 ms); the queued second would make the
# mute late by most of a second.
length=$(awk -v b="$(stat -c %s "$capture")" -v r="$RATE" 'BEGIN { print b / 2 / r }')
at_ms() { awk -v t="$1" -v l="$length" -v e="$record_end" -v c="$2" 'BEGIN { printf "%d", e - (l - t) * 1000 - c }'; }
mute_ms=$(at_ms "$switch" "$click")
stop_ms=$(at_ms "$silent" "$stop")
echo "mute heard $mute_ms ms after the click, silence $stop_ms ms after Stop (both include the 3-tick wait)"
awk -v s="$silent" 'BEGIN { exit !(s > 0) }' || e2e_fail "the song did not fall silent after Stop"
[ "$mute_ms" -lt 600 ] || e2e_fail "the mute came $mute_ms ms after the click: the queued sound was not taken back"
[ "$stop_ms" -lt 600 ] || e2e_fail "the sound went on $stop_ms ms after Stop"

e2e_click 592 160   # Exit
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"
e2e_pass "${E2E_SOUND_SERVER:-pulse} playback as the module; mute heard $mute_ms ms and silence $stop_ms ms after the clicks"
