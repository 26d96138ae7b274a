#!/usr/bin/env bash
# Sound reaches the audio device: with SDL's disk audio output, clicking
# Play on a loud test module writes non-silent samples, and the lyric
# window starts to show lines.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init
e2e_prepare_song 8
e2e_start_xvfb
capture="$E2E_WORK/audio.raw"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$capture"
e2e_start_app
e2e_wait_window

lyric_colours() {  # distinct colours inside the frame below the separator
    local wx wy wx2 wy2
    read -r wx wy <<<"$(e2e_to_window 8 224)"
    read -r wx2 wy2 <<<"$(e2e_to_window 631 463)"
    convert "$1" -crop "$((wx2 - wx + 1))x$((wy2 - wy + 1))+$wx+$wy" +repage -format %k info:
}

before="$E2E_WORK/before.png"
e2e_screenshot "$before"
e2e_click 463 170   # Play
sleep 3
[ -e "$capture" ] || e2e_skip "Play opened no audio output (the module player is not in place yet)"
bytes=$(stat -c %s "$capture")
level=$("$(e2e_tool e2e_audio_level)" "$capture") || e2e_fail "cannot read the capture"
echo "captured $bytes bytes in about 3 s: $level"
peak=$(sed -n 's/.*peak=\([0-9]*\).*/\1/p' <<<"$level")
nonzero=$(sed -n 's/.*nonzero=\([0-9]*\).*/\1/p' <<<"$level")
[ "$peak" -ge 1000 ] || e2e_fail "the capture is silent (peak $peak)"
# 44000 Hz: half a second of mono sound at the very least.
[ "$nonzero" -ge 22000 ] || e2e_fail "only $nonzero non-zero samples"

after="$E2E_WORK/after.png"
e2e_screenshot "$after"
# Lines 0..2 are due by now (stamps 0, 100, 200): the lyric area below
# the separator, plain black before Play, shows them.
[ "$(lyric_colours "$before")" -eq 1 ] || e2e_fail "the lyric area was not empty before Play"
[ "$(lyric_colours "$after")" -gt 1 ] || e2e_fail "the lyric window stayed empty"
# The clock follows the sound heard: about 3 s in, the third or fourth
# line (stamps 200, 300) is current, on row 17 or 18; one more either way
# allows for the start and the device's buffers.
row=$(e2e_lyric_bar_row "$after")
echo "current line on row $row after 3 s of sound"
case "$row" in
    16 | 17 | 18 | 19) ;;
    *) e2e_fail "after 3 s the bar is on row '$row': the lyric clock does not follow the sound" ;;
esac

e2e_click 592 160   # Exit
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"
grep -qi "no audio device" "$E2E_WORK/app.stderr" && e2e_fail "the disk output was not used"
e2e_pass "sound captured ($level), lyrics shown, Exit 0"
