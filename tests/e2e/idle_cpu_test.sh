#!/usr/bin/env bash
# The play screen left alone for 20 s must cost next to nothing: the main
# line sleeps until an event or a tick, and an unchanged frame is not
# presented again. A busy loop would take a whole core.
set -u
source "$(dirname "$0")/lib.sh"
IDLE_SECONDS=20
LIMIT_PERCENT=2.5
e2e_init
e2e_prepare_folder
e2e_start_xvfb
e2e_start_app
e2e_wait_window
sleep 1

hz=$(getconf CLK_TCK)
before=$(e2e_cpu_ticks)
[ -n "$before" ] || e2e_fail "cannot read /proc/$E2E_APP_PID/stat"
sleep "$IDLE_SECONDS"
after=$(e2e_cpu_ticks)
[ -n "$after" ] || e2e_fail "cantovo ended while idle"
used=$((after - before))
percent=$(awk -v t="$used" -v hz="$hz" -v s="$IDLE_SECONDS" 'BEGIN { printf "%.2f", 100 * t / hz / s }')
echo "idle CPU: $used ticks of 1/$hz s in $IDLE_SECONDS s = $percent% of one core"
awk -v p="$percent" -v l="$LIMIT_PERCENT" 'BEGIN { exit !(p < l) }' ||
    e2e_fail "idle CPU $percent% is not under $LIMIT_PERCENT%"

# Still alive and still showing the play screen.
shot="$E2E_WORK/idle.png"
e2e_screenshot "$shot"
panel=$(e2e_screen_pixel "$shot" 300 190)
[ "$panel" = "0000AA" ] || e2e_fail "upper panel shows $panel, not blue"
e2e_pass "idle CPU $percent% of one core over $IDLE_SECONDS s"
