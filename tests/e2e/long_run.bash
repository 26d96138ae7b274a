#!/usr/bin/env bash
# The real program under Xvfb for a long time (10 minutes by default), not
# a ctest case: the demo songs are played back to back, each from the list
# in turn, to their end marker (at most SONG_SECONDS each), with the sound
# going to SDL's disk output. Checks that the program keeps running, that
# its memory (RSS) does not grow, that the sound stays sound and that
# nothing unexpected (an underrun warning, say) reaches standard error.
#
#   CANTOVO_BUILD_DIR=build bash tests/e2e/long_run.bash [minutes]
set -u
source "$(dirname "$0")/lib.sh"
MINUTES=${1:-10}
SONG_SECONDS=${SONG_SECONDS:-90}
RSS_GROWTH_LIMIT_KB=4096
e2e_init
cp "$E2E_BUILD_DIR"/demo/* "$E2E_WORK/" || e2e_fail "no demo folder in $E2E_BUILD_DIR/demo"
e2e_start_xvfb
capture="$E2E_WORK/audio.raw"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$capture"
e2e_start_app
e2e_wait_window

entries=$(grep -c . "$E2E_WORK/Cantovo.CAT")
[ "$entries" -le 10 ] || entries=10   # the titles on the first page
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$E2E_APP_PID/status"; }
# The Play button is red while a song plays, cyan again once it ended.
playing() {
    local shot="$E2E_WORK/state.png"
    e2e_screenshot "$shot"
    [ "$(e2e_screen_pixel "$shot" 441 146 | tr a-f A-F)" = "AA0000" ]
}
end=$(($(date +%s) + MINUTES * 60))
songs=0 first_rss= peak_rss=0 settled_rss= longest=0
while [ "$(date +%s)" -lt "$end" ]; do
    e2e_click 100 $((40 + (songs % entries) * 16))   # the next title
    e2e_click 463 170                                 # Play
    started=$(date +%s)
    sleep 2
    while playing && [ $(($(date +%s) - started)) -lt "$SONG_SECONDS" ]; do sleep 2; done
    e2e_app_running || e2e_fail "cantovo ended after $songs songs"
    took=$(($(date +%s) - started))
    [ "$took" -gt "$longest" ] && longest=$took
    songs=$((songs + 1))
    rss=$(rss_kb)
    [ -n "$first_rss" ] || first_rss=$rss
    # Caches and the allocator settle during the first songs.
    [ "$songs" -eq 3 ] && settled_rss=$rss
    [ "$rss" -gt "$peak_rss" ] && peak_rss=$rss
    e2e_log "song $songs (entry $(((songs - 1) % entries))) took ${took} s, RSS $rss KiB"
done
last_rss=$(rss_kb)
cpu=$(e2e_cpu_ticks)
# Each start opens the output afresh, so the capture holds the last song.
level=$("$(e2e_tool e2e_audio_level)" "$capture")
e2e_click 592 160
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"

echo "songs played: $songs in $MINUTES min (longest ${longest} s)"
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
