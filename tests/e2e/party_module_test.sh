#!/usr/bin/env bash
# The party's module as the real program meets it. A start maps none of the
# party's libraries (OpenSSL's libcrypto, the QR encoder, the module
# itself) and, in the plain build, no shared C++ runtime; P loads the
# module from beside the program and the party opens, mapping neither
# cpp-httplib nor brotli (the server is Beast's headers, and decodes
# nothing). The plain build's program exports no C++ symbol the module's runtime could bind to, the
# module nothing but its entry. Then a copy of the program with no module
# beside it, and one with a broken file in the module's place: P says so
# in one line in the title and on standard error, the party stays closed,
# and the player goes on (P is tried again, Exit ends it with code 0).
set -u
source "$(dirname "$0")/lib.sh"
e2e_init
command -v nm >/dev/null || e2e_fail "nm is missing (binutils)"
export CANTOVO_PARTY_LISTEN=127.0.0.1
PARTY_LIBS='libcpp-httplib|libssl|libcrypto|libbrotli|libqrcodegen|libcantovo-party'
module=$E2E_BUILD_DIR/libcantovo-party.so
[ -f "$module" ] || e2e_fail "no module at $module"

exported=$(nm -D --defined-only "$module" | awk 'NF == 3 { print $3 }')
[ "$exported" = cantovo_party_module ] || e2e_fail "the module exports more than its entry: $exported"
# The plain build's program has a C++ runtime of its own, which the
# module's must not bind to. The sanitizer builds' share the one shared
# runtime, and the linker exports the program's copies of that runtime's
# own code for it, as it must: nothing there is split.
if [ -z "${CANTOVO_SANITIZER:-}" ]; then
    cxx=$(nm -D --defined-only "$E2E_BIN" | awk 'NF == 3 && $3 ~ /^_Z/ { print $3 }')
    [ -z "$cxx" ] || e2e_fail "the program exports C++ symbols: $(head -n 3 <<<"$cxx")"
fi

mapped() { grep -oE '/[^ ]+\.so[.0-9]*$' "/proc/$E2E_APP_PID/maps" | sort -u; }
title() { timeout 5 xdotool getwindowname "$E2E_WID"; }
wait_title() {  # the title the window should get within 5 s
    local i
    for i in $(seq 50); do
        [ "$(title)" = "$1" ] && return 0
        sleep 0.1
    done
    e2e_fail "the title says '$(title)', not '$1'"
}
lines_of() { if [ -s "$1" ]; then wc -l <"$1"; else echo 0; fi; }

e2e_prepare_song 4
e2e_start_xvfb

# --- the build's program, its module beside it ---
e2e_start_app
e2e_wait_window
before=$(mapped)
grep -E "$PARTY_LIBS" <<<"$before" && e2e_fail "the party's libraries are mapped before P"
if [ -z "${CANTOVO_SANITIZER:-}" ]; then
    grep -q 'libstdc++' <<<"$before" && e2e_fail "the plain build maps the shared C++ runtime at start"
fi
e2e_keys p
for i in $(seq 50); do [ "$(lines_of "$E2E_WORK/app.stdout")" -ge 2 ] && break; sleep 0.1; done
guests=$(sed -n 1p "$E2E_WORK/app.stdout")
[[ $guests =~ ^http://127\.0\.0\.1:80[89][0-9]/$ ]] || e2e_fail "P opened no party: '$guests'"
wait_title "Cantovo - party at $guests"
after=$(mapped)
grep -qx "$module" <<<"$after" || e2e_fail "the module mapped is not $module: $(grep cantovo-party <<<"$after")"
grep -q 'libqrcodegencpp' <<<"$after" || e2e_fail "the party is open, but its QR encoder is not mapped"
grep -E 'libcpp-httplib|libbrotli' <<<"$after" && e2e_fail "cpp-httplib or brotli is mapped"
e2e_log "before P: $(wc -l <<<"$before") libraries; after: $(wc -l <<<"$after"), the module's among them"
e2e_keys p
wait_title "Cantovo"
e2e_click 592 160   # Exit
e2e_wait_exit 10
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"

# --- a copy of the program without its module, then with a broken one ---
mkdir -p "$E2E_WORK/alone"
cp "$E2E_BIN" "$E2E_WORK/alone/cantovo" || e2e_fail "cannot copy the program"
E2E_BIN=$E2E_WORK/alone/cantovo
for case in missing broken; do
    if [ "$case" = broken ]; then
        printf 'not a shared library\n' >"$E2E_WORK/alone/libcantovo-party.so"
        said="cannot be loaded"
        why="$E2E_WORK/alone/libcantovo-party.so: "
    else
        said="is missing"
        why="libcantovo-party.so is not installed (looked for "
    fi
    e2e_start_app
    e2e_wait_window
    e2e_keys p
    wait_title "Cantovo - no party: libcantovo-party.so $said"
    for i in $(seq 50); do [ "$(lines_of "$E2E_WORK/app.stderr")" -ge 1 ] && break; sleep 0.1; done
    [ "$(lines_of "$E2E_WORK/app.stderr")" -eq 1 ] || e2e_fail "$case: not one line on stderr: $(cat "$E2E_WORK/app.stderr")"
    grep -qF "Party: $why" "$E2E_WORK/app.stderr" && grep -q '; the party stays closed$' "$E2E_WORK/app.stderr" ||
        e2e_fail "$case: stderr says: $(cat "$E2E_WORK/app.stderr")"
    [ ! -s "$E2E_WORK/app.stdout" ] || e2e_fail "$case: a party address was printed: $(cat "$E2E_WORK/app.stdout")"
    e2e_log "$case: $(cat "$E2E_WORK/app.stderr")"
    # The player goes on: P tries again, and Exit ends it.
    e2e_keys p
    for i in $(seq 50); do [ "$(lines_of "$E2E_WORK/app.stderr")" -ge 2 ] && break; sleep 0.1; done
    [ "$(lines_of "$E2E_WORK/app.stderr")" -eq 2 ] || e2e_fail "$case: P again tried nothing"
    wait_title "Cantovo - no party: libcantovo-party.so $said"
    e2e_click 592 160   # Exit
    e2e_wait_exit 10
    [ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "$case: Exit ended with code $E2E_EXIT_CODE"
done
e2e_pass "no party library mapped before P, the module beside the program after it; a missing or broken module said in the title, the player goes on"
