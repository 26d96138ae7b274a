#!/usr/bin/env bash
# How cantovo-kar's modules sound against FluidSynth's render of their MIDI
# files (bench_kar_sound's table), in three groups: the small karaoke files
# bench_kar_songs writes, one per case; the piano pieces and two small band
# songs of bench/kar_files; and the full-band files there (Freedoom's music:
# drums, bass, chords and a lead). Files without words get a syllable on each
# note of their tune first, as bench_kar_songs gives them.
#   bash bench/kar_sound.sh [BUILD-FOLDER]   (default: build)
set -u
build=$(cd "${1:-build}" && pwd) || exit 1
songs="$build/bench/bench_kar_songs"
sound="$build/bench/bench_kar_sound"
[ -x "$songs" ] && [ -x "$sound" ] || { echo "no $songs or $sound (make build first)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/cantovo-kar-sound.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

"$songs" --write "$work/set" >/dev/null
shopt -s nullglob
written=("$work"/set/*.kar)
band=("$work"/set/freedoom*.mid)
piano=()
for f in "$work"/set/*.mid; do
    case "$(basename "$f")" in freedoom*) ;; *) piano+=("$f") ;; esac
done
"$sound" --group "written cases" "${written[@]}" --group "piano and small band files" \
    "${piano[@]}" --group "full-band files" "${band[@]}"
