#!/usr/bin/env bash
# A whole recording through the real keyboard path: a space bar press for
# every line and the end marker, about 0.4 s apart, writes the timed file
# with one record per line and stamps that rise with the presses.
set -u
source "$(dirname "$0")/lib.sh"
LINES=4
e2e_init
e2e_prepare_song "$LINES"
rm -f "$E2E_WORK/song.lyr"
e2e_start_xvfb
export SDL_AUDIODRIVER=no-such-audio-driver
e2e_start_app -r song.mod
e2e_wait_window

for i in $(seq $((LINES + 1))); do
    e2e_keys space
    sleep 0.4
done
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "the recording ended with code $E2E_EXIT_CODE"
[ -f "$E2E_WORK/song.lyr" ] || e2e_fail "no timed file written"
tr -d '\r' <"$E2E_WORK/song.lyr" >"$E2E_WORK/lyr.txt"
records=$(($(wc -l <"$E2E_WORK/lyr.txt") / 2))
[ "$records" -eq $((LINES + 1)) ] || e2e_fail "$records records, not $((LINES + 1))"
[ "$(tail -n 1 "$E2E_WORK/lyr.txt")" = "@ END-SONG @" ] || e2e_fail "the end marker is not last"
stamps=$(awk 'NR % 2 == 1' "$E2E_WORK/lyr.txt" | tr '\n' ' ')
echo "stamps: $stamps"
# 0.4 s is 40 lyric time units; the key path (xdotool, the X server) adds
# latency of its own, more on a loaded machine.
awk -v s="$stamps" 'BEGIN {
    n = split(s, a, " ")
    for (i = 2; i <= n; i++) { d = a[i] - a[i - 1]; if (d < 20 || d > 150) exit 1 }
}' || e2e_fail "stamps $stamps are not about 40 apart"
e2e_pass "recorded $records records, stamps $stamps"
