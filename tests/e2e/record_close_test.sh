#!/usr/bin/env bash
# Closing the window in record mode acts as Esc: exit code 0, nothing
# written, the earlier timed file intact.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init
e2e_prepare_song 8
cp "$E2E_WORK/song.lyr" "$E2E_WORK/song.lyr.orig"
e2e_start_xvfb
export SDL_AUDIODRIVER=no-such-audio-driver
e2e_start_app -r song.mod
e2e_wait_window

e2e_keys space space
sleep 0.3
"$(e2e_tool e2e_close_window)" "$E2E_WID" || e2e_fail "could not send the close request"
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "closing the window ended record mode with code $E2E_EXIT_CODE"
cmp -s "$E2E_WORK/song.lyr" "$E2E_WORK/song.lyr.orig" || e2e_fail "closing the window changed the timed file"
ls "$E2E_WORK" | grep -v -e '^song\.' -e '\.FNT$' -e '^Cantovo\.' -e '^app\.' -e '^xvfb\.' |
    grep . && e2e_fail "closing the window left files behind"
e2e_pass "closing the window in record mode exits 0 and writes nothing"
