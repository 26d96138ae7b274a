#!/usr/bin/env bash
# Real-time run of the real player: under a private Xvfb, with SDL's disk
# audio driver, it plays the demo songs back to back for MINUTES minutes
# (clicking the next title and Play whenever the Play button has come back
# up, or every SONG_SECONDS at most), and samples the player's resident
# memory every 30 s. Prints the samples, the audio written and every line
# the player wrote on stderr (underrun warnings would show there).
# Usage: bench/long_run.sh [BUILD-FOLDER] [MINUTES]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
minutes=${2:-10}
song_seconds=${SONG_SECONDS:-40}
work=$(mktemp -d)
display=:$((200 + RANDOM % 500))
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1400x1100x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/audio.raw
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
cp "$build"/demo/* "$work/"
(cd "$work" && exec "$build/cantovo" 2>"$work/stderr.txt") &
player=$!
pids+=($player)
for _ in $(seq 100); do
  w=$(xdotool search --name '^Cantovo$' 2>/dev/null | head -1) && [[ -n $w ]] && break
  sleep 0.1
done
[[ -n ${w:-} ]] || { echo "no window" >&2; exit 1; }
scale=$(( $(xdotool getwindowgeometry "$w" | awk '/Geometry/ {print $2}' | cut -dx -f1) / 640 ))
click() { xdotool mousemove --window "$w" $(($1 * scale)) $(($2 * scale)) click 1; }
entries=$(grep -c . "$work/Cantovo.CAT")
(( entries > 10 )) && entries=10

start=$(date +%s)
end=$((start + minutes * 60))
next_sample=$start
next_song=$start
song=0
echo "seconds  rss_kib  audio_bytes"
while (( $(date +%s) < end )); do
  now=$(date +%s)
  kill -0 "$player" 2>/dev/null || { echo "the player ended early" >&2; exit 1; }
  if (( now >= next_song )); then
    click 100 $((2 * 16 + 8 + (song % entries) * 16))   # a title of the list
    sleep 0.3
    click 460 160                                       # Play
    song=$((song + 1))
    next_song=$((now + song_seconds))
  fi
  if (( now >= next_sample )); then
    rss=$(awk '/VmRSS/ {print $2}' /proc/$player/status)
    printf '%7d  %7d  %11d\n' $((now - start)) "$rss" "$(stat -c %s "$work/audio.raw" 2>/dev/null || echo 0)"
    next_sample=$((now + 30))
  fi
  sleep 1
done
echo "songs started: $song"
echo "player's stderr:"
sed 's/^/  /' "$work/stderr.txt"
click 590 160   # Exit
sleep 1
