#!/usr/bin/env bash
# An LRC file with Chinese and English lines, a chorus line with two time
# tags and an offset, imported with cantovo-lrc for a demo module, plays in
# the real program with each line on the bar at its LRC time: lines at 1, 3,
# 5 and 7 s (after the +200 ms offset), screenshots at 2, 4, 6 and 8 s.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init
lrc_tool="$E2E_BUILD_DIR/cantovo-lrc"
[ -x "$lrc_tool" ] || e2e_fail "no cantovo-lrc in $E2E_BUILD_DIR"
cp "$E2E_BUILD_DIR"/demo/* "$E2E_WORK/" || e2e_fail "no demo folder"
cat >"$E2E_WORK/tigers.lrc" <<'LRC'
[ti:Two Tigers]
[offset:+200]
[00:01.20]两只老虎 Two tigers
[00:03.20][00:07.20]跑得快 Run fast
[00:05.20]一只没有耳朵 One has no ears
LRC
(cd "$E2E_WORK" && "$lrc_tool" import tigers.lrc tigers.mod --end 9) ||
    e2e_fail "cantovo-lrc import failed"
e2e_start_xvfb
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$E2E_WORK/audio.raw"
e2e_start_app
e2e_wait_window
e2e_click 463 170   # Play: tigers.mod is the first entry
start=$(date +%s%N)
rows=$(e2e_bar_rows_at "$start" 2000000000 4000000000 6000000000 8000000000)
echo "bar rows at 2, 4, 6 and 8 s: $rows"
[ "$rows" = "15 16 17 18 " ] || e2e_fail "the lines were not current at their LRC times: $rows"
e2e_click 592 160   # Exit
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"
e2e_pass "imported LRC lines current at their times (bar rows $rows)"
