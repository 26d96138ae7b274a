#!/usr/bin/env bash
# Record mode reads the keyboard: each space bar press makes the next line
# current, other keys do nothing, and Esc abandons the recording with exit
# code 0 and leaves the timed file as it was.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init
e2e_prepare_song 8
cp "$E2E_WORK/song.lyr" "$E2E_WORK/song.lyr.orig"
e2e_start_xvfb
export SDL_AUDIODRIVER=no-such-audio-driver
e2e_start_app -r song.mod
e2e_wait_window

e2e_keys space space a Return space
sleep 0.5
shot="$E2E_WORK/three.png"
e2e_screenshot "$shot"
row=$(e2e_lyric_bar_row "$shot")
[ "$row" = 17 ] || e2e_fail "after three spaces the bar is on row '$row', not 17 (third line)"
e2e_app_running || e2e_fail "cantovo ended before Esc"

e2e_keys Escape
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Esc ended record mode with code $E2E_EXIT_CODE"
cmp -s "$E2E_WORK/song.lyr" "$E2E_WORK/song.lyr.orig" || e2e_fail "Esc changed the timed file"
e2e_pass "space advances (bar on row $row after three), other keys ignored, Esc exits 0 and writes nothing"
