#!/usr/bin/env bash
# The song list of the real program under Xvfb, with a 25-entry catalogue
# of GB2312 and Latin titles: clicks on the arrows, the track, a title and
# the thumb move the view, the thumb and the highlight; every screenshot is
# checked cell by cell against the font bytes; Exit ends with code 0.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init
gb=($'\xd6\xd0\xce\xc4' $'\xb8\xe8\xc7\xfa' $'\xd4\xc2\xc1\xc1' $'\xba\xa3\xd1\xf3')
for i in $(seq 0 24); do
    latin=""
    [ $((i % 2)) -eq 1 ] && latin=" Latin words"
    printf 'song%02d.mod Song %02d %s%s\r\n' "$i" "$i" "${gb[$((i % 4))]}" "$latin"
done >"$E2E_WORK/Cantovo.CAT"
e2e_prepare_folder
e2e_start_xvfb
e2e_start_app
e2e_wait_window
read -r w h <<<"$(e2e_window_size)"
scale=$((w / 640 < h / 480 ? w / 640 : h / 480))
ox=$(((w - 640 * scale) / 2))
oy=$(((h - 480 * scale) / 2))
step=0
check() {  # top-entry selected-entry thumb-row what
    step=$((step + 1))
    local shot="$E2E_WORK/step$step.png"
    sleep 0.4
    e2e_screenshot "$shot"
    if "$(e2e_tool e2e_song_list_probe)" "$shot" "$scale" "$ox" "$oy" "$E2E_WORK" \
        "$E2E_WORK/Cantovo.CAT" "$1" "$2" "$3" >"$E2E_WORK/probe$step"; then
        e2e_log "step $step ($4): $(tail -n 1 "$E2E_WORK/probe$step")"
    else
        head -n 20 "$E2E_WORK/probe$step"
        e2e_fail "step $step ($4)"
    fi
}
check 0 0 3 "start"
e2e_click 412 180; check 1 0 4 "down arrow"
e2e_click 412 140; check 11 0 6 "track below the thumb"
e2e_click 412 140; check 15 0 10 "track below the thumb again"
e2e_click 412 40;  check 14 0 7 "up arrow"
e2e_click 412 60;  check 4 0 5 "track above the thumb"
e2e_click 100 88;  check 4 7 5 "title on row 5"
e2e_click 412 88;  check 4 7 5 "the thumb itself"
e2e_click 590 160   # Exit
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"
e2e_pass "song list clicks match the font cells at every step; Exit code 0"
