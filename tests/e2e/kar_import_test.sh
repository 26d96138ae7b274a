#!/usr/bin/env bash
# A MIDI karaoke file made into a song with cantovo-kar plays in the real
# program: imported into a new folder (which gets the fonts and the desktop
# player's configuration, so that the player starts there unasked) beside a broken
# file (named, nothing written for it, exit 1), the song is listed, its
# lines are current at their syllables' times, it sounds as its module,
# and with "Track 1" muted the tune is gone: the sound is the module
# without its fourth channel.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init
kar_tool="$E2E_BUILD_DIR/cantovo-kar"
[ -x "$kar_tool" ] || e2e_fail "no cantovo-kar in $E2E_BUILD_DIR"
"$(e2e_tool e2e_write_kar)" "$E2E_WORK/twinkle.kar" || e2e_fail "cannot write the karaoke file"
"$(e2e_tool e2e_write_kar)" "$E2E_WORK/broken.kar" cut || e2e_fail "cannot write the broken file"
songs="$E2E_WORK/songs"
(cd "$E2E_WORK" && "$kar_tool" import twinkle.kar broken.kar -o songs) \
    >"$E2E_WORK/kar.out" 2>"$E2E_WORK/kar.err"
code=$?
cat "$E2E_WORK/kar.out" "$E2E_WORK/kar.err"
[ "$code" -eq 1 ] || e2e_fail "a run with a broken file ended with code $code, not 1"
grep -q "^cantovo-kar: broken.kar: track .* runs past the end of the file$" "$E2E_WORK/kar.err" ||
    e2e_fail "the broken file was not named with what is wrong"
grep -q "^1 of 2 files converted into songs$" "$E2E_WORK/kar.out" || e2e_fail "no last line with the count"
files=$(cd "$songs" && ls | tr '\n' ' ')
[ "$files" = "ASC8x16.FNT Cantovo.CAT Cantovo.CFG GBC16x16.FNT twinklet.lyr twinklet.mod twinklet.rly " ] ||
    e2e_fail "the new folder holds: $files"
[ "$(cat "$songs/Cantovo.CAT")" = $'twinklet.mod Twinkle Test - Cantovo\r' ] ||
    e2e_fail "catalogue: $(od -c "$songs/Cantovo.CAT" | head -3)"
[ "$(cat "$songs/Cantovo.CFG")" = "$(cat "$E2E_BUILD_DIR/demo/Cantovo.CFG")" ] ||
    e2e_fail "the new folder's configuration is not the demo folder's: $(od -c "$songs/Cantovo.CFG")"

e2e_start_xvfb
capture="$E2E_WORK/audio.raw"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$capture"
E2E_APP_DIR="$songs"
e2e_start_app
e2e_wait_window
compare() { "$(e2e_tool e2e_mute_compare)" "$capture" "$songs/twinklet.mod" 44000 5; }

# The lines come at 2.03 and 6.04 s: the first is current at 3 s, the
# second at 7 s.
e2e_click 463 170   # Play
start=$(date +%s%N)
rows=$(e2e_bar_rows_at "$start" 3000000000 7000000000)
e2e_click 527 170   # Stop
sleep 1
echo "bar rows at 3 and 7 s: $rows"
[ "$rows" = "15 16 " ] || e2e_fail "the lines were not current at their syllables' times: $rows"
full=$(compare) || e2e_fail "cannot compare the capture"
echo "full song:     $full"

e2e_click 444 40    # the note beside "Track 1"
sleep 0.5
e2e_click 463 170   # Play
sleep 6
e2e_click 527 170   # Stop
sleep 1
muted=$(compare) || e2e_fail "cannot compare the capture"
echo "Track 1 muted: $muted"

e2e_expect_sound with_melody "$full" "the song does not sound as its module with the tune"
e2e_expect_sound without_melody "$muted" "with Track 1 muted the tune is still heard"

e2e_click 592 160   # Exit
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"
e2e_pass "imported song plays: lines on rows $rows, tune heard ($full), gone with Track 1 muted ($muted)"
