#!/usr/bin/env bash
# cantovo-time on every demo song, in a scratch copy of the demo folder:
#   moved  every line's stamp moved 1..3 ticks (55..165 ms) either way, then
#          `snap`: the lines back on the demo's exact stamps;
#   +200 / -200 / +-200
#          every stamp moved 200 ms (20 lyric time units) late, early, and
#          late and early in turn, then `snap`: the lines back exactly;
#   late   every stamp 3 or 4 ticks (165 or 220 ms) late, unevenly, then
#          `snap --shift auto`: the delay it measured, and the lines back;
#   auto   the untimed file timed by `auto`: the lines within one tick of the
#          demo's stamps (the first tick at or after each line's first note).
#   bash bench/time_demo.sh [BUILD-FOLDER]   (default: build)
set -u
build=$(cd "${1:-build}" && pwd) || exit 1
tool="$build/cantovo-time"
[ -x "$tool" ] || { echo "no $tool (make build first)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/cantovo-time-demo.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
cp "$build"/demo/* "$work/"
cd "$work" || exit 1

# Rewrites a timed file with each line moved by a number of ticks (the end
# marker by marker ticks): move_by FILE MARKER MOVE...
move_by() {
    local file=$1 marker=$2
    shift 2
    awk -v moves="$*" -v marker="$marker" 'BEGIN { RS = "\r\n"; ORS = "\r\n"; n = split(moves, m, " ") }
        NR % 2 == 1 { stamp = $0; next }
        {
            tick = int((2 * stamp + 10) / 11)
            i = (NR / 2 - 1) % n + 1
            tick += ($0 == "@ END-SONG @") ? marker : m[i]
            print int(tick * 11 / 2); print
        }' "$file.demo" >"$file"
}

# Rewrites a timed file with each line's stamp moved by lyric time units in
# turn (1/100 s; the end marker stays): move_cs FILE MOVE...
move_cs() {
    local file=$1
    shift
    awk -v moves="$*" 'BEGIN { RS = "\r\n"; ORS = "\r\n"; n = split(moves, m, " ") }
        NR % 2 == 1 { stamp = $0; next }
        {
            if ($0 != "@ END-SONG @") { stamp += m[k % n + 1]; k++ }
            if (stamp < 0) stamp = 0
            print stamp; print
        }' "$file.demo" >"$file"
}

# Lines (before the end marker) of two timed files within a tick: within A B [TICKS]
within() {
    paste -d' ' <(tr -d '\r' <"$1" | awk 'NR % 2 == 1') <(tr -d '\r' <"$2" | awk 'NR % 2 == 1') \
        <(tr -d '\r' <"$1" | awk 'NR % 2 == 0') | awk -v ticks="${3:-0}" '
        $3 == "@" { exit }
        { a = int((2 * $1 + 10) / 11); b = int((2 * $2 + 10) / 11); d = a - b
          if (d < 0) d = -d; if (d <= ticks) ok++; n++ }
        END { printf "%d of %d", ok, n }'
}

late_moves="4 4 3 4 3 4 4 3"
printf "%-10s %-9s %-9s %-9s %-9s %-9s %-10s %s\n" song moved +200 -200 +-200 late "delay" auto
snapped_after() {  # snapped_after SONG MOVE...: lines back exactly after move_cs
    local song=$1
    shift
    move_cs "$song.lyr" "$@"
    "$tool" snap "$song.mod" >/dev/null || { echo "$song: snap failed" >&2; exit 1; }
    within "$song.lyr" "$song.lyr.demo"
}
for mod in *.mod; do
    song=${mod%.mod}
    cp "$song.lyr" "$song.lyr.demo"
    move_by "$song.lyr" 2 3 -3 1 -2 2 -1 3 -1
    "$tool" snap "$mod" >/dev/null || { echo "$song: snap failed"; exit 1; }
    moved=$(within "$song.lyr" "$song.lyr.demo")
    plus=$(snapped_after "$song" 20)
    minus=$(snapped_after "$song" -20)
    both=$(snapped_after "$song" 20 -20)
    move_by "$song.lyr" 4 $late_moves
    out=$("$tool" snap "$mod" --shift auto) || { echo "$song: snap --shift auto failed"; exit 1; }
    late=$(within "$song.lyr" "$song.lyr.demo")
    delay=$(sed -n 's/^tap delay: \([-0-9]* ms\).*/\1/p' <<<"$out")
    rm -f "$song.lyr"
    "$tool" auto "$mod" >/dev/null || { echo "$song: auto failed"; exit 1; }
    auto=$(within "$song.lyr" "$song.lyr.demo" 1)
    printf "%-10s %-9s %-9s %-9s %-9s %-9s %-10s %s\n" "$song" "$moved" "$plus" "$minus" "$both" "$late" "$delay" "$auto"
    total=$((${total:-0} + ${auto##* }))
    hits=$((${hits:-0} + ${auto%% *}))
    for r in "$plus" "$minus" "$both"; do
        cs_total=$((${cs_total:-0} + ${r##* }))
        cs_hits=$((${cs_hits:-0} + ${r%% *}))
    done
done
echo "200 ms either way: $cs_hits of $cs_total lines back on the demo's stamps"
echo "auto: $hits of $total lines within one tick of the demo's stamps"
