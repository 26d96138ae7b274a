#!/usr/bin/env bash
# F12 writes the screen as cantovo-001.png, then cantovo-002.png, in the
# current folder: 640x480 whatever the window's scale, in the screen's
# colours, and the program goes on running.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init
e2e_prepare_folder
e2e_start_xvfb
e2e_start_app
e2e_wait_window

e2e_keys F12
sleep 0.3
e2e_keys F12
sleep 0.3
e2e_app_running || e2e_fail "cantovo ended after F12"
for n in 001 002; do
    png="$E2E_WORK/cantovo-$n.png"
    [ -s "$png" ] || e2e_fail "no cantovo-$n.png"
    size=$(identify -format '%wx%h' "$png") || e2e_fail "cantovo-$n.png is no image"
    [ "$size" = "640x480" ] || e2e_fail "cantovo-$n.png is $size"
    # The upper panel is blue, the lyric area black.
    for probe in "300 190 0000AA" "300 400 000000"; do
        read -r x y want <<<"$probe"
        got=$(convert "$png" -format "%[hex:p{$x,$y}]" info: | cut -c1-6)
        [ "$got" = "$want" ] || e2e_fail "cantovo-$n.png has $got at ($x,$y), not $want"
    done
done
[ ! -e "$E2E_WORK/cantovo-003.png" ] || e2e_fail "two presses wrote three files"
grep -q "screenshot saved as cantovo-001.png" "$E2E_WORK/app.stderr" || e2e_fail "no note of the saved file"

e2e_click 592 160
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"
e2e_pass "F12 wrote cantovo-001.png and cantovo-002.png, 640x480, in the screen's colours"
