#!/usr/bin/env bash
# The sound server goes away in the middle of a song (a crash, a log-out):
# the player says so once, the music goes on unheard, and the lyric clock
# runs on at real-time pace, as if nothing had happened; Exit still ends
# with 0. E2E_SOUND_SERVER=pipewire takes PipeWire down instead
# (pipewire_output_test.sh).
set -u
source "$(dirname "$0")/lib.sh"
e2e_init
e2e_prepare_song 12 100   # lines one second apart, no scrolling
e2e_start_xvfb
e2e_start_sound_server
e2e_start_app
e2e_wait_window

e2e_click 463 170   # Play
sleep 3
e2e_app_running || e2e_fail "cantovo ended while the song played"
grep -q "no audio device" "$E2E_WORK/app.stderr" &&
    e2e_fail "the player found no sound output: $(cat "$E2E_WORK/app.stderr")"
e2e_stop_sound_server
sleep 1
first="$E2E_WORK/after1.png"
e2e_screenshot "$first"
sleep 3
second="$E2E_WORK/after4.png"
e2e_screenshot "$second"
e2e_app_running || e2e_fail "cantovo ended when the sound server went away"

row1=$(e2e_lyric_bar_row "$first")
row2=$(e2e_lyric_bar_row "$second")
echo "lyric bar on row '$row1' 1 s after the server went, '$row2' 3 s later"
[[ "$row1" =~ ^[0-9]+$ && "$row2" =~ ^[0-9]+$ ]] || e2e_fail "no single current lyric line"
moved=$((row2 - row1))
# Lines one second apart: three lines in three seconds, one either way for
# the moments the screenshots take.
[ "$moved" -ge 2 ] && [ "$moved" -le 4 ] ||
    e2e_fail "the lyrics moved $moved lines in 3 s without the server: not real-time pace"
lines=$(grep -c "sound server went away" "$E2E_WORK/app.stderr")
[ "$lines" -eq 1 ] || e2e_fail "$lines lines about the server on stderr, not 1: $(cat "$E2E_WORK/app.stderr")"

e2e_click 592 160   # Exit
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"
e2e_pass "server lost: $(grep "went away" "$E2E_WORK/app.stderr"); lyrics moved $moved lines in 3 s"
