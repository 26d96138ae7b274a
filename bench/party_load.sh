#!/usr/bin/env bash
# The party under load, and what an open party costs while a song plays:
#   bash bench/party_load.sh [build folder] [load seconds]   (default: build 60)
# Everything on loopback (CANTOVO_PARTY_LISTEN=127.0.0.1), under a private
# Xvfb and PulseAudio with a null sink whose monitor is recorded.
# 1. One player, party open, a song playing: 60 s alone, then the song again
#    with 200 clients for 60 s (bench_party_load: search, state, queue, take
#    back and the page, 0.5..1.5 s apart as people tap, a connection each,
#    beside 40 pages holding event streams). Latency and errors from the clients; the player's memory
#    every 5 s (resident, and of it the anonymous part: heap, arenas,
#    stacks); on the monitor, the silences longer than 30 ms inside the
#    song's first minute, alone and under the load (a gap in the sound
#    would add some under load). A longer load (190) shows whether the
#    memory stays flat; the song then ends and the queue plays on.
# 2. Two players side by side on the same song and sink, one with the party
#    closed, one with it open and three pages' event streams connected: CPU
#    of each over 60 s (every thread, from /proc/PID/task/*/schedstat).
set -u
export CANTOVO_BUILD_DIR=$(cd "${1:-build}" && pwd)
LOAD_SECONDS=${2:-60}
source "$(dirname "$0")/../tests/e2e/lib.sh"
SONG=twinkle-p   # 1 min 28 s
RATE=44100
DEMO=$CANTOVO_BUILD_DIR/demo
CLIENT=$CANTOVO_BUILD_DIR/bench/bench_party_load
export CANTOVO_PARTY_LISTEN=127.0.0.1

cpu_ns() {  # every thread's run time so far
    local pid=$1 total=0 t
    for t in /proc/"$pid"/task/*/schedstat; do total=$((total + $(cut -d' ' -f1 "$t" 2>/dev/null || echo 0))); done
    echo "$total"
}
rss_kib() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }
anon_kib() { awk '/^RssAnon/ { print $2 }' "/proc/$1/status"; }

# Silences longer than 30 ms in the song's first minute.
silences() {
    /usr/bin/python3 - "$1" "$RATE" <<'PY'
import array, sys
data = array.array('h'); data.frombytes(open(sys.argv[1], 'rb').read()); rate = int(sys.argv[2])
loud = [i for i, v in enumerate(data) if abs(v) > 64]
if not loud: print('no sound'); sys.exit()
runs, quiet, at = 0, 0, []
last = min(loud[-1], loud[0] + 60 * rate)  # the song's first minute in both
for i in range(loud[0], last):
    quiet = quiet + 1 if abs(data[i]) <= 64 else 0
    if quiet == int(rate * 0.03):
        runs += 1
        at.append('%.2f s' % ((i - quiet - loud[0]) / rate))
print('%d silences over 30 ms in the first %.1f s of the song%s' %
      (runs, (last - loud[0]) / rate, (', at ' + ', '.join(at)) if at else ''))
PY
}

record_monitor() {  # file: records until killed
    parec --device=e2e.monitor --format=s16le --rate="$RATE" --channels=1 --raw "$1" &
    MONITOR_PID=$!
}

e2e_init
e2e_copy_fonts
cp "$DEMO/$SONG.mod" "$DEMO/$SONG.lyr" "$E2E_WORK"/
for i in 1 2 3 4 5 6 7; do printf '%s.mod Benchmark song %d\r\n' "$SONG" "$i"; done >"$E2E_WORK/Cantovo.CAT"
printf '7,%s' "$RATE" >"$E2E_WORK/Cantovo.CFG"
e2e_start_xvfb
e2e_start_pulse

echo "== 1. 200 clients for $LOAD_SECONDS s"
e2e_start_app
e2e_wait_window
e2e_keys p
sleep 1
url=$(head -n 1 "$E2E_WORK/app.stdout")
e2e_click 463 170   # Play
record_monitor "$E2E_WORK/alone.raw"
sleep 62
kill "$MONITOR_PID"
e2e_click 463 170   # Play again: the song from its start
sleep 1             # past the restart's own short silence
record_monitor "$E2E_WORK/load.raw"
rss=()
( for i in $(seq $((LOAD_SECONDS / 5))); do
    sleep 5
    echo "$(rss_kib "$E2E_APP_PID") ($(anon_kib "$E2E_APP_PID"))"
  done >"$E2E_WORK/rss.txt" ) &
rss_pid=$!
rss_before="$(rss_kib "$E2E_APP_PID") ($(anon_kib "$E2E_APP_PID"))"
"$CLIENT" load "$url" "$LOAD_SECONDS" 200 40
load_status=$?
sleep 1
kill "$MONITOR_PID"
wait "$rss_pid"
echo "player memory (VmRSS, KiB, and RssAnon of it): $rss_before before, then every 5 s: $(paste -sd ' ' "$E2E_WORK/rss.txt")"
echo "monitor, the song alone:   $(silences "$E2E_WORK/alone.raw")"
echo "monitor, under the load:   $(silences "$E2E_WORK/load.raw")"
e2e_click 592 160   # Exit
e2e_wait_exit 10

echo "== 2. party closed vs open with three pages, side by side for 60 s"
mkdir -p "$E2E_WORK/open"
cp "$E2E_WORK"/*.FNT "$E2E_WORK"/*.mod "$E2E_WORK"/*.lyr "$E2E_WORK"/Cantovo.C* "$E2E_WORK/open/"
rm -f "$E2E_WORK/open/Cantovo.QUE"
# The closed one starts playing first; the open one's window then opens
# over it, and gets its own P and Play.
e2e_start_app
e2e_wait_window
closed_pid=$E2E_APP_PID closed_wid=$E2E_WID
e2e_click 463 170
sleep 1
(cd "$E2E_WORK/open" && exec "$E2E_BIN" </dev/null >app.stdout 2>app.stderr) &
open_pid=$!
trap 'kill "$open_pid" 2>/dev/null; e2e_cleanup' EXIT
wid=
for i in $(seq 100); do
    wid=$(timeout 2 xdotool search --onlyvisible --name '^Cantovo$' 2>/dev/null | grep -vx "$closed_wid" | head -n 1)
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || e2e_fail "the second player's window did not appear"
sleep 0.5
E2E_WID=$wid e2e_keys p
sleep 1
open_url=$(head -n 1 "$E2E_WORK/open/app.stdout")
[ -n "$open_url" ] || e2e_fail "the second player opened no party"
E2E_WID=$wid e2e_click 463 170
"$CLIENT" pages "$open_url" 64 3 >"$E2E_WORK/pages.txt" &
pages_pid=$!
sleep 2
c0=$(cpu_ns "$closed_pid"); o0=$(cpu_ns "$open_pid")
sleep 60
c1=$(cpu_ns "$closed_pid"); o1=$(cpu_ns "$open_pid")
wait "$pages_pid"
cat "$E2E_WORK/pages.txt" | grep pages
awk -v c=$((c1 - c0)) -v o=$((o1 - o0)) 'BEGIN {
    printf "party closed: %.3f s CPU in 60 s (%.3f%% of a core)\n", c / 1e9, c / 60e9 * 100
    printf "party open, 3 pages: %.3f s CPU in 60 s (%.3f%% of a core)\n", o / 1e9, o / 60e9 * 100
    printf "difference: %+.3f%% of a core\n", (o - c) / 60e9 * 100 }'
kill "$open_pid"
E2E_APP_PID=$closed_pid
exit "$load_status"
