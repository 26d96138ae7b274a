#!/usr/bin/env bash
# CPU cost of playing, side by side with libxmp's command-line player:
#   bash bench/mod_program_cpu.sh [build folder]   (default: build)
# 1. cantovo under a private Xvfb with SDL's disk audio: CPU seconds of the
#    whole process over 60 s of playback (a song longer than that), and over
#    60 s idle on the same screen.
# 2. xmp rendering the same module at the same rate, format and interpolation
#    into /dev/null: CPU seconds for 600 s of audio, given per minute.
# Needs Xvfb, xdotool, ImageMagick and xmp (scripts/install-deps).
set -u
export CANTOVO_BUILD_DIR=$(cd "${1:-build}" && pwd)
source "$(dirname "$0")/../tests/e2e/lib.sh"
SONG=twinkle-p   # 1 min 28 s
RATE=44000
DEMO=$CANTOVO_BUILD_DIR/demo
HZ=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

e2e_init
e2e_copy_fonts
cp "$DEMO/$SONG.mod" "$DEMO/$SONG.lyr" "$E2E_WORK"/
printf '%s.mod Benchmark song\r\n' "$SONG" >"$E2E_WORK/Cantovo.CAT"
printf '7,%s' "$RATE" >"$E2E_WORK/Cantovo.CFG"
e2e_start_xvfb
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$E2E_WORK/audio.raw"
e2e_start_app
e2e_wait_window
sleep 2
t0=$(cpu_ticks "$E2E_APP_PID"); sleep 60; t1=$(cpu_ticks "$E2E_APP_PID")
idle=$(echo "scale=3; ($t1 - $t0) / $HZ" | bc)
e2e_click 463 170   # Play
sleep 2
t0=$(cpu_ticks "$E2E_APP_PID"); sleep 60; t1=$(cpu_ticks "$E2E_APP_PID")
playing=$(echo "scale=3; ($t1 - $t0) / $HZ" | bc)
e2e_click 592 160   # Exit
e2e_wait_exit 5

xmp_cpu=$( { /usr/bin/time -f '%U %S' xmp --norc -q -f "$RATE" -m -i linear -e protracker -l -t 600 \
    -o /dev/null "$DEMO/$SONG.mod" >/dev/null; } 2>&1 | tail -n 1 | awk '{print $1 + $2}')
xmp_min=$(echo "scale=4; $xmp_cpu / 10" | bc)
echo "cantovo: $playing s CPU per minute playing, $idle s per minute idle (exit code $E2E_EXIT_CODE)"
echo "xmp -o /dev/null: $xmp_min s CPU per minute of audio ($xmp_cpu s for 600 s)"
echo "ratio playing / xmp: $(echo "scale=1; $playing / $xmp_min" | bc)"
