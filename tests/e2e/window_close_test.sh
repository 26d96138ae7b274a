#!/usr/bin/env bash
# Closing the window on the play screen ends the program as the Exit button
# does: exit code 0, nothing printed, back on the text screen.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init
e2e_prepare_folder
e2e_start_xvfb
e2e_start_app
e2e_wait_window

close=$(e2e_tool e2e_close_window)
"$close" "$E2E_WID" || e2e_fail "could not send the close request"
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "closing the window exited $E2E_EXIT_CODE"
[ ! -s "$E2E_WORK/app.stdout" ] || e2e_fail "closing printed: $(cat "$E2E_WORK/app.stdout")"
e2e_pass "closing the window exits 0"
