#!/usr/bin/env bash
# cantovo-kar as the user runs it: the table of bench_kar_songs (words,
# tune, length and time per song, in one process), then the whole command's
# wall time and peak memory for one 4-minute song (the SoundFont's load
# included) and for a folder of 100 karaoke files in one run; then show and
# import of a file of 100,000 tempo changes and 200,000 notes, each bound to
# 2 s of wall time; last, check of a folder of 2,000 songs, bound to 1 s,
# and one import into it, which measures every song there (the script ends
# with 1 when any bound is passed).
#   bash bench/kar_import.sh [BUILD-FOLDER]   (default: build)
set -u
build=$(cd "${1:-build}" && pwd) || exit 1
tool="$build/cantovo-kar"
bench="$build/bench/bench_kar_songs"
[ -x "$tool" ] && [ -x "$bench" ] || { echo "no $tool or $bench (make build first)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/cantovo-kar-bench.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

"$bench" --write "$work/set"
"$bench" --write "$work/folder" 100 >/dev/null

measure() {  # measure LABEL FILE... : one import into a new folder
    local label=$1
    shift
    rm -rf "$work/out"
    /usr/bin/time -f "$label: %e s wall, %U s user, %M KiB peak" "$tool" import "$@" -o "$work/out" \
        2>&1 >/dev/null | grep -v '^cantovo-kar: .*written as ?$'
}
echo
measure "the-entertainer.mid (4:13, 789 syllables)" "$work/set/the-entertainer.mid"
measure "lyric-events.kar (0:32)" "$work/set/lyric-events.kar"
measure "100 files in one run" "$work"/folder/*.kar
echo "songs written: $(ls "$work"/out/*.mod | wc -l), catalogue lines: $(wc -l <"$work/out/Cantovo.CAT")"
mv "$work/out" "$work/folder-out"

# The big file: tick to time through a tempo map of 100,000 changes.
"$bench" --big "$work/big.kar"
bound=2
over=0
timed() {  # timed LABEL COMMAND... : its wall time against the bound
    local label=$1 start end seconds
    shift
    start=$(date +%s%N)
    "$@" >/dev/null 2>"$work/timed.err" || { cat "$work/timed.err"; over=1; }
    end=$(date +%s%N)
    seconds=$(awk -v n=$((end - start)) 'BEGIN { printf "%.2f", n / 1e9 }')
    if awk -v s="$seconds" -v b="$bound" 'BEGIN { exit !(s > b) }'; then
        echo "$label: $seconds s wall, OVER the bound of $bound s"
        over=1
    else
        echo "$label: $seconds s wall (bound $bound s)"
    fi
}
rm -rf "$work/out"
timed "show of big.kar (100,000 tempo changes, 200,000 notes)" "$tool" show "$work/big.kar"
timed "import of big.kar" "$tool" import "$work/big.kar" -o "$work/out"

# A folder of 2,000 songs: the first of the 100 above under 2,000 names
# (hard links), each with its catalogue line; then a song more into it.
many="$work/many"
mkdir "$many"
cp "$work"/folder-out/*.FNT "$work"/folder-out/Cantovo.CFG "$many"/
first=$(head -n 1 "$work/folder-out/Cantovo.CAT" | cut -d' ' -f1)
for i in $(seq 2000); do
    for ext in mod lyr rly; do ln "$work/folder-out/${first%.mod}.$ext" "$many/s$i.$ext"; done
    printf 's%d.mod Song number %d from the folder bench\r\n' "$i" "$i"
done >"$many/Cantovo.CAT"
"$tool" check "$many" | tail -n 1
bound=1
timed "check of 2,000 songs" "$tool" check "$many"
bound=2
timed "import of one song into them" "$tool" import "$work/set/lyric-events.kar" -o "$many"
exit $over
