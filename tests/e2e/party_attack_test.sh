#!/usr/bin/env bash
# The party under attack while a song plays. The real player under Xvfb on a
# private PulseAudio, its open files held to the 1024 a desktop session
# allows (soft and hard, so it cannot raise them), the server on loopback.
# A guest queues a song; then tests/e2e/party/party_attacks.py runs its
# table of attacks from raw sockets (idle connections by the thousand, a
# brotli bomb, an endless header line, 200 MB of headers and of bodies,
# 64 clients dripping, DNS rebinding, one guest under 60 names, 1,000
# singers emptied, names no person can see), the player's memory, open
# files, life and window watched through each. The song must still play at
# the end. Then the player is killed with -9 in the middle of saving, a
# stale temporary of the queue file is left beside it, and the next party
# reads the queue whole (the guest's song there, nothing set aside) and
# clears the temporaries over a minute old, but not a fresh one.
set -u
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/party/party_open.sh"
e2e_init
command -v prlimit >/dev/null || e2e_fail "prlimit is missing (util-linux)"
/usr/bin/python3 -c 'import brotli' 2>/dev/null || e2e_skip "python3-brotli is missing (scripts/install-deps)"
attacks="$(dirname "$0")/party/party_attacks.py"
e2e_copy_fonts
SONG=twinkle-p   # 1 min 28 s: longer than the attacks
cp "$E2E_BUILD_DIR/demo/$SONG.mod" "$E2E_BUILD_DIR/demo/$SONG.lyr" "$E2E_WORK"/
for i in 1 2 3; do printf '%s.mod Party song %d\r\n' "$SONG" "$i"; done >"$E2E_WORK/Cantovo.CAT"
printf '7,44100' >"$E2E_WORK/Cantovo.CFG"
export CANTOVO_PARTY_LISTEN=127.0.0.1
# 1 GB of zeros as an 809-byte brotli body (what a bomb is).
/usr/bin/python3 - "$E2E_WORK/bomb.br" <<'PY' || e2e_fail "cannot make the brotli bomb"
import brotli, sys
c = brotli.Compressor(quality=4, lgwin=24)
zeros = b'\0' * (1 << 20)
open(sys.argv[1], 'wb').write(b''.join(c.process(zeros) for _ in range(1024)) + c.finish())
PY
e2e_start_xvfb
e2e_start_pulse

api() {  # METHOD PATH [BODY]: the answer's body, as a guest of the test's own
    curl -s -m 5 -b "$E2E_WORK/guest.cookie" -c "$E2E_WORK/guest.cookie" -X "$1" \
        -H 'Content-Type: application/json' ${3:+--data "$3"} "$url${2#/}"
}
open_party() {
    e2e_start_app
    e2e_wait_window
    prlimit --pid "$E2E_APP_PID" --nofile=1024:1024 || e2e_fail "cannot limit the player's open files"
    party_open_links
    url=$GUESTS
    port=${url:17:4}
}
command -v curl >/dev/null || e2e_fail "curl is missing"

open_party
e2e_click 463 170   # Play: the first song, on the screen
api POST /api/queue '{"song": 1, "singer": "Real guest"}' | grep -q '"entry"' ||
    e2e_fail "the real guest could not queue a song"
sleep 1
before=$(api GET /api/state)
grep -q '"now":{' <<<"$before" || e2e_fail "no song playing before the attacks: $before"

# The server may add at most its 64 connections and a few of its own. A
# sanitizer's allocator keeps what was freed for a while (ASan's quarantine
# holds up to 256 MB): there the bound only tells a few MB from the GB the
# attacks once cost.
memory=16
[ -n "${CANTOVO_SANITIZER:-}" ] && memory=320
timeout 240 /usr/bin/python3 "$attacks" "$port" "$E2E_APP_PID" --window "$E2E_WID" \
    --bomb "$E2E_WORK/bomb.br" --memory-mb "$memory" --files 72 ${PARTY_ATTACK_ROWS:+--rows "$PARTY_ATTACK_ROWS"} |
    tee "$E2E_WORK/attacks.txt"
[ "${PIPESTATUS[0]}" -eq 0 ] || e2e_fail "the attacks: $(grep FAIL "$E2E_WORK/attacks.txt")"
e2e_app_running || e2e_fail "the player died under the attacks"
after=$(api GET /api/state)
grep -q '"now":{"entry":null' <<<"$after" || e2e_fail "the song is no longer playing: $after"
grep -q '"singer":"Real guest"' <<<"$after" || e2e_fail "the real guest's song is gone: $after"
e2e_log "the song plays on; the real guest still waits"

# kill -9 in the middle of a burst of saves.
( for i in $(seq 300); do
      e=$(api POST /api/queue "{\"song\": 2, \"singer\": \"Burst $i\"}" | sed -n 's/.*"entry":\([0-9]*\).*/\1/p')
      [ -n "$e" ] && api DELETE "/api/queue/$e" >/dev/null
  done ) &
burst=$!
sleep 1.5
kill -9 "$E2E_APP_PID"
wait "$E2E_APP_PID" 2>/dev/null
E2E_APP_PID=
kill "$burst" 2>/dev/null
wait "$burst" 2>/dev/null
touch "$E2E_WORK/Cantovo.QUE.Zq81xA"   # as a save cut off would leave it
# The temporaries a minute on, as the next party finds them then; and a
# fresh one, as a second player's save under way would make it.
for f in "$E2E_WORK"/Cantovo.QUE.?*; do touch -d '2 minutes ago' "$f"; done
touch "$E2E_WORK/Cantovo.QUE.n3wOne"
open_party
ls "$E2E_WORK" | grep -q '^Cantovo\.QUE\.bad' && e2e_fail "the saved queue was set aside: $(cat "$E2E_WORK"/Cantovo.QUE.bad*)"
left=$(ls "$E2E_WORK" | grep -E '^Cantovo\.QUE\.' || true)
[ "$left" = Cantovo.QUE.n3wOne ] || e2e_fail "the temporaries of the queue file after the party opened: '$left', not the fresh one alone"
restored=$(api GET /api/state)
grep -q '"singer":"Real guest"' <<<"$restored" || e2e_fail "the real guest's song did not survive the kill: $restored"
e2e_click 592 160   # Exit
e2e_wait_exit 10
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"
e2e_pass "every attack row within its bounds, the song played on; the queue survived kill -9"
