#!/usr/bin/env bash
# Record mode with every press of the space bar sent late (200 ms after the
# note of its line, plus however late the start is seen), then
# cantovo-time snap --shift auto: the timed file gets the stamps of the
# notes' own ticks, and played back each line is current from its note on.
set -u
source "$(dirname "$0")/lib.sh"
LATE_MS=200
# Under ThreadSanitizer the song starts 100..200 ms later after the window
# appears than in the plain build: the presses go that much later, so that
# each is still late by about as much as in the plain build.
[ "${CANTOVO_SANITIZER:-}" = thread ] && LATE_MS=350
e2e_init
time_tool="$E2E_BUILD_DIR/cantovo-time"
[ -x "$time_tool" ] || e2e_fail "no cantovo-time in $E2E_BUILD_DIR"
"$(e2e_tool e2e_write_melody)" "$E2E_WORK" || e2e_fail "cannot write the test song"
e2e_prepare_folder
e2e_start_xvfb
export SDL_AUDIODRIVER=dummy

# The module starts as the window appears; watch for it closely.
e2e_start_app -r song.mod
t0=
for i in $(seq 500); do
    if timeout 2 xdotool search --onlyvisible --name '^Cantovo$' >/dev/null 2>&1; then
        t0=$(date +%s%N)
        break
    fi
    e2e_app_running || e2e_fail "cantovo ended before its window appeared"
    sleep 0.01
done
[ -n "$t0" ] || e2e_fail "no Cantovo window after 5 s"
E2E_WID=$(timeout 2 xdotool search --onlyvisible --name '^Cantovo$' | head -n 1)
timeout 5 xdotool windowfocus --sync "$E2E_WID" 2>/dev/null
mapfile -t notes <"$E2E_WORK/notes.txt"
for ms in "${notes[@]}"; do
    at_ns=$(((ms + LATE_MS) * 1000000))
    while [ $(($(date +%s%N) - t0)) -lt "$at_ns" ]; do sleep 0.005; done
    timeout 5 xdotool key space || e2e_fail "xdotool could not press space"
done
e2e_wait_exit 10
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "the recording ended with code $E2E_EXIT_CODE"
stamps_of() { tr -d '\r' <"$1" | awk 'NR % 2 == 1'; }
recorded=($(stamps_of "$E2E_WORK/song.lyr"))
exact=($(stamps_of "$E2E_WORK/exact.lyr"))
echo "recorded: ${recorded[*]}; the notes' own: ${exact[*]}"
lines=$((${#exact[@]} - 1))
[ "${#recorded[@]}" -eq "${#exact[@]}" ] || e2e_fail "${#recorded[@]} records, not ${#exact[@]}"
for i in $(seq 0 $((lines - 1))); do
    [ "${recorded[i]}" -gt "${exact[i]}" ] || e2e_fail "line $((i + 1)) was not recorded late"
done

(cd "$E2E_WORK" && "$time_tool" snap song.mod --shift auto) >"$E2E_WORK/snap.out" 2>&1 ||
    { cat "$E2E_WORK/snap.out"; e2e_fail "cantovo-time snap failed"; }
cat "$E2E_WORK/snap.out"
snapped=($(stamps_of "$E2E_WORK/song.lyr"))
for i in $(seq 0 $((lines - 1))); do
    [ "${snapped[i]}" = "${exact[i]}" ] ||
        e2e_fail "line $((i + 1)) snapped to ${snapped[i]}, not its note's ${exact[i]}"
done

# Played back: half a second after each line's note, that line is current.
e2e_start_app
e2e_wait_window
e2e_click 463 170   # Play
start=$(date +%s%N)
rows=$(e2e_bar_rows_after_stamps "$start" "${snapped[@]:0:lines}")
echo "bar rows half a second after each note: $rows"
[ "$rows" = "15 16 17 " ] || e2e_fail "the lines were not current from their notes on: $rows"
e2e_click 592 160   # Exit
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"
e2e_pass "recorded ${recorded[*]}, snapped to the notes' ${snapped[*]}; played on rows $rows"
