#!/usr/bin/env bash
# Singing in one's own key and pace, as a user would: "-" twice and "[" four
# times before Play put the title at "key -2, tempo 80%"; the song then
# sounds as its module two semitones lower at 80% (SDL's disk output against
# libxmp's own render so changed), and each lyric line becomes current when
# the song reaches its stamp, at 80% of the pace. Backspace puts both back.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init
demo="$E2E_BUILD_DIR/demo"
cp "$demo"/* "$E2E_WORK/" || e2e_fail "cannot copy the demo folder"
module=$(awk 'NR == 1 { print $1 }' "$E2E_WORK/Cantovo.CAT" | tr -d '\r')
rate=$(cut -d, -f2 "$E2E_WORK/Cantovo.CFG")
timed="$E2E_WORK/${module%.mod}.lyr"
e2e_start_xvfb
capture="$E2E_WORK/audio.raw"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$capture"
e2e_start_app
e2e_wait_window

title() { timeout 5 xdotool getwindowname "$E2E_WID"; }
e2e_keys minus minus bracketleft bracketleft bracketleft bracketleft
sleep 0.3
[ "$(title)" = "Cantovo - key -2, tempo 80%" ] || e2e_fail "the title says '$(title)'"

# The first four lines' stamps (lyric time units), reached at 80%.
stamps=($(awk 'NR % 2 == 1 { gsub("\r", ""); print }' "$timed" | head -n 4))
[ "${#stamps[@]}" -eq 4 ] || e2e_fail "cannot read the stamps of $timed"
slowed=()
for s in "${stamps[@]}"; do slowed+=($((s * 100 / 80))); done
start=$(date +%s%N)
e2e_click 463 170   # Play
rows=$(e2e_bar_rows_after_stamps "$start" "${slowed[@]}")
echo "stamps ${stamps[*]} at 80%: bar on rows $rows"
[ "$rows" = "15 16 17 18 " ] || e2e_fail "the lines were not current on the song's own clock at 80%: rows $rows"
sleep 1
e2e_click 527 170   # Stop
sleep 1

result=$("$(e2e_tool e2e_mute_compare)" "$capture" "$E2E_WORK/$module" "$rate" 6 -2 80) ||
    e2e_fail "cannot compare the capture"
echo "capture against the module at key -2, tempo 80%: $result"
awk -v c="$(e2e_value with_melody "$result")" -v p="$(e2e_value plain "$result")" 'BEGIN { exit !(c > 0.95 && p < 0.8) }' ||
    e2e_fail "the song did not sound two semitones lower at 80%: $result"

e2e_keys BackSpace
sleep 0.3
[ "$(title)" = "Cantovo" ] || e2e_fail "after Backspace the title says '$(title)'"
e2e_click 592 160   # Exit
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"
e2e_pass "key -2 and tempo 80% heard ($result), lines on the song's clock, Backspace back to plain"
