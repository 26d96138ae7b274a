#!/usr/bin/env bash
# The party from phones: two guests and the host in headless Chromium
# (selenium), each with a phone's view, against the real player under Xvfb
# on a private PulseAudio, the server kept on loopback, with a songbook of
# a thousand songs. P opens the party, whose QR code on the screen reads as
# the guests' address (and with H as the host's link); the pages join,
# search, add, see the order and take back, what each page is for on its
# first screen; the host holds, starts and skips, and the next song starts
# by itself; a guest's skip is refused; a name of markup shows as text
# (party/party_pages.py has the whole list). Then the player is killed,
# started again, and the turns are all there. PARTY_SHOTS=FOLDER keeps the
# two pages' views there (guest-phone.png, host-phone.png).
set -u
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/party/party_open.sh"
e2e_init
for tool in /usr/bin/chromium /usr/bin/chromedriver; do
    [ -x "$tool" ] || e2e_skip "$tool is missing (scripts/install-deps installs it)"
done
/usr/bin/python3 -c 'import selenium' 2>/dev/null || e2e_skip "python3-selenium is missing"
cp "$E2E_BUILD_DIR"/demo/* "$E2E_WORK/" || e2e_fail "cannot copy the demo folder"
pages="$(dirname "$0")/party/party_pages.py"
/usr/bin/python3 "$pages" songbook "$E2E_WORK" || e2e_fail "cannot write the songbook"
export CANTOVO_PARTY_LISTEN=127.0.0.1
e2e_start_xvfb
e2e_start_pulse

# Starts the player, opens the party with P; GUESTS and HOST get its links.
open_party() {
    e2e_start_app
    e2e_wait_window
    party_open_links
    local title
    title=$(timeout 5 xdotool getwindowname "$E2E_WID")
    [ "$title" = "Cantovo - party at $GUESTS" ] || e2e_fail "the title says '$title'"
}

open_party
# The codes on the screen, read as a phone's camera would read them: the
# guests' address, and with H the host's link.
command -v zbarimg >/dev/null || e2e_fail "zbarimg is missing (scripts/install-deps installs zbar-tools)"
e2e_screenshot "$E2E_WORK/panel.png"
code=$(zbarimg -q --raw "$E2E_WORK/panel.png" 2>/dev/null)
[ "$code" = "$GUESTS" ] || e2e_fail "the QR code on the screen reads '$code', not $GUESTS"
e2e_keys h
sleep 0.5
e2e_screenshot "$E2E_WORK/host-code.png"
code=$(zbarimg -q --raw "$E2E_WORK/host-code.png" 2>/dev/null)
[ "$code" = "$HOST" ] || e2e_fail "with H the QR code reads '$code', not the host's link"
timeout 120 /usr/bin/python3 "$pages" sing "$GUESTS" "$HOST" "$E2E_WID" "$E2E_WORK/queue.json" ||
    e2e_fail "the pages' party went wrong"
[ -z "${PARTY_SHOTS:-}" ] || cp "$E2E_WORK/guest-phone.png" "$E2E_WORK/host-phone.png" "$PARTY_SHOTS/"

kill -9 "$E2E_APP_PID"
wait "$E2E_APP_PID" 2>/dev/null
E2E_APP_PID=
grep -q '^now ' "$E2E_WORK/Cantovo.QUE" || e2e_fail "no song being sung in the saved queue"
old_host=$HOST
open_party
[ "$HOST" != "$old_host" ] || e2e_fail "the host token was the same after the restart"
grep -q "${HOST#*k=}" "$E2E_WORK/Cantovo.QUE" && e2e_fail "the host token is in the queue file"
timeout 60 /usr/bin/python3 "$pages" restored "$GUESTS" "$E2E_WORK/queue.json" ||
    e2e_fail "the turns were not restored"
e2e_keys p
sleep 0.5
title=$(timeout 5 xdotool getwindowname "$E2E_WID")
[ "$title" = "Cantovo" ] || e2e_fail "after P again the title says '$title'"
e2e_click 592 160   # Exit
e2e_wait_exit 10
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"
e2e_pass "guests and host from phones; songs started by themselves; the queue survived a kill"
