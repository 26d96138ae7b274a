#!/usr/bin/env bash
# From a click to the redrawn frame on screen, in the real program under a
# private Xvfb: ten clicks on the volume arrows, each timed from just before
# xdotool sends it to the first present after it (stamped by the preloaded
# probe of bench/startup). The program waits 3 timer ticks (110 to 165 ms,
# with the tick's phase) after a press before it acts, as the original did;
# the rest is the action, the present and the X round trip.
#   bash bench/click_latency.sh [BUILD-FOLDER]   (default: build)
set -u
export CANTOVO_BUILD_DIR=$(cd "${1:-build}" && pwd)
source "$(dirname "$0")/../tests/e2e/lib.sh"
e2e_init
cc -shared -fPIC -O2 -o "$E2E_WORK/probe.so" "$(dirname "$0")/startup/startup_probe.c" -ldl ||
    e2e_fail "cannot build the probe"
e2e_prepare_folder
e2e_start_xvfb
export LD_PRELOAD="$E2E_WORK/probe.so" SDL_AUDIODRIVER=dummy
e2e_start_app
unset LD_PRELOAD
e2e_wait_window
sleep 1
clicks=()
for i in $(seq 10); do
    clicks+=("$(date +%s%N)")
    if [ $((i % 2)) -eq 1 ]; then e2e_click 612 56; else e2e_click 612 40; fi  # softer, louder
    sleep 0.6
done
sleep 0.5
printf '%s\n' "${clicks[@]}" >"$E2E_WORK/clicks.txt"
awk '
    NR == FNR { click[++n] = $1; next }
    /^PROBE present/ { present[++m] = $3 }
    END {
        for (i = 1; i <= n; ++i) {
            for (j = 1; j <= m && present[j] < click[i]; ++j) {}
            if (j > m) { print "click " i ": no present"; continue }
            ms = (present[j] - click[i]) / 1e6
            printf "click %2d: %6.1f ms\n", i, ms
            sum += ms; if (ms > worst) worst = ms; if (!best || ms < best) best = ms
        }
        printf "best %.1f ms, mean %.1f ms, worst %.1f ms\n", best, sum / n, worst
    }' "$E2E_WORK/clicks.txt" "$E2E_WORK/app.stderr"
e2e_click 592 160
e2e_wait_exit 5
