#!/usr/bin/env bash
# cantovo-kar as the user runs it: the table of bench_kar_songs (words,
# tune, length and time per song, in one process), then the whole command's
# wall time and peak memory for one 4-minute song (the SoundFont's load
# included) and for a folder of 100 karaoke files in one run.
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
