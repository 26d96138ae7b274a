#!/usr/bin/env bash
# Record mode, then play mode, on the same song: four untimed lines and an
# end marker timed with space presses 2 s apart give stamps about 200 apart
# (lyric time: 100.14 units a second); played back, the lines become current
# at those moments and the song stops at the marker (the Play button comes
# back up). The presses are 2 s apart because a screenshot under Xvfb takes
# up to a second.
set -u
source "$(dirname "$0")/lib.sh"
LINES=4
e2e_init
e2e_prepare_song "$LINES"
rm -f "$E2E_WORK/song.lyr"
e2e_start_xvfb
export SDL_AUDIODRIVER=dummy

# Record.
e2e_start_app -r song.mod
e2e_wait_window
timeout 5 xdotool windowfocus --sync "$E2E_WID" 2>/dev/null
sleep 1
for i in $(seq $((LINES + 1))); do
    timeout 5 xdotool key space || e2e_fail "xdotool could not press space"
    sleep 2
done
e2e_wait_exit 10
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "the recording ended with code $E2E_EXIT_CODE"
stamps=($(tr -d '\r' <"$E2E_WORK/song.lyr" | awk 'NR % 2 == 1'))
echo "stamps: ${stamps[*]}"
[ "${#stamps[@]}" -eq $((LINES + 1)) ] || e2e_fail "${#stamps[@]} records, not $((LINES + 1))"
for i in $(seq 1 $((LINES - 1))); do
    d=$((stamps[i] - stamps[i - 1]))
    [ "$d" -ge 180 ] && [ "$d" -le 225 ] || e2e_fail "stamps ${stamps[*]} do not rise by about 200 per press"
done

# Play it back: half a second after each stamp its line is current.
e2e_start_app
e2e_wait_window
e2e_click 463 170   # Play
start=$(date +%s%N)
rows=$(e2e_bar_rows_after_stamps "$start" "${stamps[@]:0:LINES}")
echo "bar rows half a second after each stamp: $rows"
[ "$rows" = "15 16 17 18 " ] || e2e_fail "the lines did not become current at their stamps: $rows"
# Past the marker's stamp the song has stopped: Play is cyan again.
end_ns=$((stamps[LINES] * 9986418 + 1000000000))
while [ $(($(date +%s%N) - start)) -lt "$end_ns" ]; do sleep 0.05; done
shot="$E2E_WORK/end.png"
e2e_screenshot "$shot"
play=$(e2e_screen_pixel "$shot" 441 146 | tr a-f A-F)
[ "$play" = "00AAAA" ] || e2e_fail "the song did not stop at its end marker (Play button $play)"
e2e_click 592 160   # Exit
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"
e2e_pass "recorded stamps ${stamps[*]}; played back on rows $rows and stopped at the marker"
