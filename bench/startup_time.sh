#!/usr/bin/env bash
# Start-up of the real program to its first presented play screen, with a
# 1,000-entry catalogue (GB2312 and Latin titles), under a private Xvfb.
# A probe (bench/startup/startup_probe.c, preloaded) stamps the moments;
# the figures are from the launch. Prints five runs:
#   bash bench/startup_time.sh [BUILD-FOLDER]   (default: build)
# (bench/side_by_side.sh sets the same launch beside a bare SDL window.)
set -u
export CANTOVO_BUILD_DIR=$(cd "${1:-build}" && pwd)
source "$(dirname "$0")/../tests/e2e/lib.sh"
e2e_init
cc -shared -fPIC -O2 -o "$E2E_WORK/probe.so" "$(dirname "$0")/startup/startup_probe.c" -ldl ||
    e2e_fail "cannot build the probe"
for i in $(seq 0 999); do
    printf 'song%04d.mod Song %d \xd6\xd0\xce\xc4\r\n' "$i" "$i"
done >"$E2E_WORK/Cantovo.CAT"
e2e_prepare_folder
e2e_start_xvfb
echo "run  video-start  black-window  catalogue-opened  play-screen-presented   (ms from launch)"
for run in 1 2 3 4 5; do
    t0=$(date +%s%N)
    (cd "$E2E_WORK" && LD_PRELOAD="$E2E_WORK/probe.so" SDL_AUDIODRIVER=dummy \
        timeout 3 "$E2E_BIN" </dev/null >/dev/null 2>"$E2E_WORK/probe.log")
    awk -v t0="$t0" -v run="$run" '
        /^PROBE video/     && !v { v = ($3 - t0) / 1e6 }
        /^PROBE present/   && !b { b = ($3 - t0) / 1e6 }
        /^PROBE catalogue/ && !c { c = ($3 - t0) / 1e6 }
        /^PROBE present/   && c && !p { p = ($3 - t0) / 1e6 }
        END { printf "%3d  %11.1f  %12.1f  %16.1f  %21.1f\n", run, v, b, c, p }' "$E2E_WORK/probe.log"
done
