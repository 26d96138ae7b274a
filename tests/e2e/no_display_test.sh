#!/usr/bin/env bash
# With the fonts in place but no display to open a window on, start-up ends
# with the console message on the text screen and exit code 255, and a line
# on standard error says why; no window, no hang.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init
e2e_prepare_folder
cd "$E2E_WORK" || e2e_fail "no work folder"
for case in "unset" "empty" "dead"; do
    case $case in
        unset) env=(env -u DISPLAY -u WAYLAND_DISPLAY) ;;
        empty) env=(env -u WAYLAND_DISPLAY DISPLAY=) ;;
        dead) env=(env -u WAYLAND_DISPLAY DISPLAY=:59999) ;;
    esac
    timeout 20 "${env[@]}" "$E2E_BIN" </dev/null >out.txt 2>err.txt
    code=$?
    [ "$code" -eq 255 ] || e2e_fail "DISPLAY $case: exit code $code"
    grep -q "^Cannot initialize Chinese I/O !! Please check that you have a VGA card$" out.txt ||
        e2e_fail "DISPLAY $case: no console message: $(cat out.txt)"
    grep -q "^Cantovo: " err.txt || e2e_fail "DISPLAY $case: no reason on standard error"
    echo "DISPLAY $case: exit 255; $(grep '^Cantovo: ' err.txt)"
done
e2e_pass "no display: console message, exit 255"
