#!/usr/bin/env bash
# Fails when a file outside src/platform/sdl/ includes SDL or libpulse. The
# bare SDL program the start-up benchmark measures us against is a peer, not
# ours; the sound benchmarks' monitor recorder is a listener of their own,
# not the program's output, and so is the score tests' singer.
cd "$1" || exit 1
hits=$(grep -rnE '#\s*include\s*[<"](SDL|pulse/)' src tools tests bench fuzz 2>/dev/null |
    grep -v -e '^src/platform/sdl/' -e '^bench/startup/bare_window\.c:' -e '^bench/monitor_record\.h:' \
    -e '^tests/e2e/tools/e2e_singer\.cpp:')
if [ -n "$hits" ]; then
  echo "SDL or libpulse included outside src/platform/sdl/:"
  echo "$hits"
  exit 1
fi
echo "SDL and libpulse confined to src/platform/sdl/"
