#!/usr/bin/env bash
# Without any audio device the song still plays, silently, at real-time
# pace: the lyric clock runs and the lines advance two seconds apart as their
# stamps say; one warning goes to standard error however often Play is
# clicked. Then with no sound server and SDL left to choose (its ALSA
# driver, on a machine with no sound card): that one line again, and none
# of ALSA's own.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init
e2e_prepare_song 8 200
e2e_start_xvfb
export SDL_AUDIODRIVER=no-such-audio-driver
e2e_start_app
e2e_wait_window

lyric_area() {  # the lyric rows of a screenshot, as a checksum
    local wx wy wx2 wy2
    read -r wx wy <<<"$(e2e_to_window 8 224)"
    read -r wx2 wy2 <<<"$(e2e_to_window 631 463)"
    convert "$1" -crop "$((wx2 - wx + 1))x$((wy2 - wy + 1))+$wx+$wy" +repage rgb:- | md5sum | cut -c1-32
}

e2e_click 463 170   # Play
sleep 0.6
e2e_screenshot "$E2E_WORK/early.png"
sleep 4
e2e_screenshot "$E2E_WORK/later.png"
e2e_app_running || e2e_fail "cantovo ended while the song played"
grep -qi "no audio device" "$E2E_WORK/app.stderr" ||
    e2e_skip "Play opened no audio output (the module player is not in place yet)"
[ "$(lyric_area "$E2E_WORK/early.png")" != "$(lyric_area "$E2E_WORK/later.png")" ] ||
    e2e_fail "the lyric window did not move on in 4 s without a sound device"
# Lines come two seconds apart (stamps 0, 200, 400, ...): about 0.5 s into
# the song the first line is current (row 15), about 4.5 s in the third
# (row 17); one line either way allows for the start and for a loaded
# machine.
early_row=$(e2e_lyric_bar_row "$E2E_WORK/early.png")
later_row=$(e2e_lyric_bar_row "$E2E_WORK/later.png")
echo "current line on row $early_row after 0.6 s, on row $later_row after 4.6 s"
[ "$early_row" = 15 ] || e2e_fail "after 0.6 s the bar is on row '$early_row', not 15"
case "$later_row" in
    16 | 17 | 18) ;;
    *) e2e_fail "after 4.6 s the bar is on row '$later_row', not 17 +- 1: the clock is off real time" ;;
esac

e2e_click 463 170   # Play again: restarts the song
sleep 1
warnings=$(grep -ci "no audio device" "$E2E_WORK/app.stderr")
[ "$warnings" -eq 1 ] || e2e_fail "$warnings warnings about the audio device, not 1"

e2e_click 592 160   # Exit
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"
first=$(head -n 1 "$E2E_WORK/app.stderr")

# No server answers (PULSE_SERVER names none), SDL picks its own driver.
unset SDL_AUDIODRIVER
export PULSE_SERVER="unix:$E2E_WORK/no-server"
e2e_start_app
e2e_wait_window
e2e_click 463 170   # Play
sleep 2
e2e_click 463 170   # and again
sleep 1
e2e_click 592 160   # Exit
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit without a server ended with code $E2E_EXIT_CODE"
! grep -q '^ALSA lib' "$E2E_WORK/app.stderr" || e2e_fail "ALSA's own lines: $(grep -c '^ALSA lib' "$E2E_WORK/app.stderr")"
lines=$(wc -l <"$E2E_WORK/app.stderr")
if ls /dev/snd/pcm* >/dev/null 2>&1; then
    # A sound card: SDL plays on it, and nothing need be said.
    [ "$lines" -le 1 ] || e2e_fail "$lines lines on standard error with a sound card"
else
    [ "$lines" -eq 1 ] && grep -q "no audio device" "$E2E_WORK/app.stderr" ||
        e2e_fail "without a server or a card: $lines lines, not the one warning"
fi
e2e_pass "silent playback with moving lyrics and one warning: $first; without a server: $(head -n 1 "$E2E_WORK/app.stderr")"
