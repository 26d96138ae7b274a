#!/usr/bin/env bash
# The first run as `make run` gives it: the player in the demo folder lists
# the demo songs; Play on the first one (a Chinese song) sounds and the
# lyric bar moves on; with "Track 1" muted the sound is that of the module
# without its fourth channel, the melody, and no longer the full song.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init
demo="$E2E_BUILD_DIR/demo"
[ -f "$demo/Cantovo.CAT" ] || e2e_fail "no demo folder in $demo"
cp "$demo"/* "$E2E_WORK/" || e2e_fail "cannot copy the demo folder"
module=$(awk 'NR == 1 { print $1 }' "$E2E_WORK/Cantovo.CAT" | tr -d '\r')
rate=$(cut -d, -f2 "$E2E_WORK/Cantovo.CFG")
e2e_start_xvfb
capture="$E2E_WORK/audio.raw"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$capture"
e2e_start_app
e2e_wait_window

shot="$E2E_WORK/list.png"
e2e_screenshot "$shot"
# The first title is selected: white text on a black bar in row 2.
[ "$(e2e_screen_pixel "$shot" 396 40)" = "000000" ] || e2e_fail "the first song is not shown selected"

compare() { "$(e2e_tool e2e_mute_compare)" "$1" "$E2E_WORK/$module" "$rate" 5; }

# The song as it is.
e2e_click 463 170   # Play
sleep 6             # the first line comes after a bar of introduction
first="$E2E_WORK/bar1.png"
e2e_screenshot "$first"
sleep 4
second="$E2E_WORK/bar2.png"
e2e_screenshot "$second"
e2e_click 527 170   # Stop
sleep 1
row1=$(e2e_lyric_bar_row "$first")
row2=$(e2e_lyric_bar_row "$second")
echo "lyric bar on row '$row1' after 6 s, '$row2' after 10 s"
[ -n "$row1" ] && [ -n "$row2" ] && [ "$row2" != "$row1" ] || e2e_fail "the lyric bar does not move on"
full=$(compare "$capture") || e2e_fail "cannot compare the capture"
echo "full song:     $full"

# The same with the melody muted.
e2e_click 444 40    # the note beside "Track 1"
sleep 0.5
e2e_click 463 170   # Play
sleep 6
e2e_click 527 170   # Stop
sleep 1
muted=$(compare "$capture") || e2e_fail "cannot compare the capture"
echo "Track 1 muted: $muted"

e2e_expect_sound with_melody "$full" "the full song does not sound as the module"
e2e_expect_sound without_melody "$muted" "with Track 1 muted the sound is not the module without its melody"

e2e_click 592 160   # Exit
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"
e2e_pass "demo song sounds as its module ($full); muted melody as the module without channel 4 ($muted)"
