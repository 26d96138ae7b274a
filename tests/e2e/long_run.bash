#!/usr/bin/env bash
# The real program under Xvfb for a long time (10 minutes by default), not
# a ctest case: a song is played to its end marker, then played again, back
# to back, with the sound going to SDL's disk output. Checks that the
# program keeps running, that its memory (RSS) does not grow, that the
# sound stays sound and that nothing unexpected reaches standard error.
#
#   CANTOVO_BUILD_DIR=build bash tests/e2e/long_run.bash [minutes]
set -u
source "$(dirname "$0")/lib.sh"
MINUTES=${1:-10}
RSS_GROWTH_LIMIT_KB=4096
e2e_init
"$(e2e_tool e2e_write_song)" "$E2E_WORK" song 6 || e2e_fail "cannot write the test song"
e2e_prepare_folder
e2e_start_xvfb
capture="$E2E_WORK/audio.raw"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$capture"
e2e_start_app
e2e_wait_window

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$E2E_APP_PID/status"; }
end=$(($(date +%s) + MINUTES * 60))
songs=0 first_rss= peak_rss=0 settled_rss=
while [ "$(date +%s)" -lt "$end" ]; do
    e2e_click 463 170   # Play; the song stops itself at its end marker (6 s)
    sleep 7
    e2e_app_running || e2e_fail "cantovo ended after $songs songs"
    songs=$((songs + 1))
    rss=$(rss_kb)
    [ -n "$first_rss" ] || first_rss=$rss
    # Caches and the allocator settle during the first songs.
    [ "$songs" -eq 3 ] && settled_rss=$rss
    [ "$rss" -gt "$peak_rss" ] && peak_rss=$rss
    if [ $((songs % 10)) -eq 0 ]; then e2e_log "$songs songs, RSS $rss KiB"; fi
done
last_rss=$(rss_kb)
cpu=$(e2e_cpu_ticks)
# Each start opens the output afresh, so the capture holds the last song.
level=$("$(e2e_tool e2e_audio_level)" "$capture")
e2e_click 592 160
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"

echo "songs played: $songs in $MINUTES min"
echo "RSS KiB: first $first_rss, after 3 songs ${settled_rss:-n/a}, peak $peak_rss, last $last_rss"
echo "CPU: $cpu ticks of 1/$(getconf CLK_TCK) s"
echo "sound of the last song: $level"
unexpected=$(grep -v -e '^CRITICAL: ' "$E2E_WORK/app.stderr")
[ -z "$unexpected" ] || e2e_fail "unexpected messages: $unexpected"
peak=$(sed -n 's/.*peak=\([0-9]*\).*/\1/p' <<<"$level")
[ "${peak:-0}" -ge 1000 ] || e2e_fail "the capture is silent"
if [ -n "$settled_rss" ]; then
    [ $((last_rss - settled_rss)) -le "$RSS_GROWTH_LIMIT_KB" ] ||
        e2e_fail "RSS grew by $((last_rss - settled_rss)) KiB after the third song"
fi
e2e_pass "$songs songs back to back over $MINUTES min, RSS flat (${settled_rss:-$first_rss} -> $last_rss KiB)"
