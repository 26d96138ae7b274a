#!/usr/bin/env bash
# The Exit button under the real window: its rightmost pixel column (615)
# answers nothing, 614 exits with code 0. The first click is made at the
# default scale, the second after the window was resized to a size that is
# no whole multiple of the screen, so the mapping of window positions to
# the 640x480 screen is checked at both.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init
e2e_prepare_folder
e2e_start_xvfb
e2e_start_app
e2e_wait_window

read -r w h <<<"$(e2e_window_size)"
e2e_log "window ${w}x${h}"
[ "$w" -eq 1280 ] && [ "$h" -eq 960 ] || e2e_fail "window is ${w}x${h}, not 2x (1280x960) on a 1600x1200 screen"

e2e_click 615 150
sleep 1
e2e_app_running || e2e_fail "a click at (615,150) ended the program"

# 1000x700 holds the screen once: 640x480 centred with black bars.
timeout 5 xdotool windowsize "$E2E_WID" 1000 700 || e2e_fail "could not resize the window"
for i in $(seq 50); do
    [ "$(e2e_window_size)" = "1000 700" ] && break
    sleep 0.1
done
[ "$(e2e_window_size)" = "1000 700" ] || e2e_fail "window did not take the new size"
sleep 0.5
shot="$E2E_WORK/resized.png"
e2e_screenshot "$shot"
bar=$(convert "$shot" -format '%[hex:p{10,350}]' info: | cut -c1-6)
[ "$bar" = "000000" ] || e2e_fail "left bar is $bar, not black"
# The upper panel (blue) at its place in the letterboxed frame.
panel=$(e2e_screen_pixel "$shot" 300 190)
[ "$panel" = "0000AA" ] || e2e_fail "upper panel shows $panel at (300,190), not blue"

e2e_click 615 150
sleep 1
e2e_app_running || e2e_fail "after the resize a click at (615,150) ended the program"

e2e_click 614 150
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"
e2e_pass "Exit at (614,150) exits 0, (615,150) does nothing, at 2x and letterboxed 1x"
