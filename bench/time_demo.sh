#!/usr/bin/env bash
# cantovo-time on every demo song, in a scratch copy of the demo folder:
#   moved  every line's stamp moved 1..3 ticks (55..165 ms) either way, then
#          `snap`: the lines back on the demo's exact stamps;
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
printf "%-10s %-9s %-9s %-10s %s\n" song moved late "delay" auto
for mod in *.mod; do
    song=${mod%.mod}
    cp "$song.lyr" "$song.lyr.demo"
    move_by "$song.lyr" 2 3 -3 1 -2 2 -1 3 -1
    "$tool" snap "$mod" >/dev/null || { echo "$song: snap failed"; exit 1; }
    moved=$(within "$song.lyr" "$song.lyr.demo")
    move_by "$song.lyr" 4 $late_moves
    out=$("$tool" snap "$mod" --shift auto) || { echo "$song: snap --shift auto failed"; exit 1; }
    late=$(within "$song.lyr" "$song.lyr.demo")
    delay=$(sed -n 's/^tap delay: \([-0-9]* ms\).*/\1/p' <<<"$out")
    rm -f "$song.lyr"
    "$tool" auto "$mod" >/dev/null || { echo "$song: auto failed"; exit 1; }
    auto=$(within "$song.lyr" "$song.lyr.demo" 1)
    printf "%-10s %-9s %-9s %-10s %s\n" "$song" "$moved" "$late" "$delay" "$auto"
    total=$((${total:-0} + ${auto##* }))
    hits=$((${hits:-0} + ${auto%% *}))
done
echo "auto: $hits of $total lines within one tick of the demo's stamps"
