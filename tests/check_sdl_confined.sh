#!/usr/bin/env bash
# Fails when a file outside src/platform/sdl/ includes SDL. The bare SDL
# program the start-up benchmark measures us against is a peer, not ours.
cd "$1" || exit 1
hits=$(grep -rnE '#\s*include\s*[<"]SDL' src tools tests bench 2>/dev/null |
    grep -v -e '^src/platform/sdl/' -e '^bench/startup/bare_window\.c:')
if [ -n "$hits" ]; then
  echo "SDL included outside src/platform/sdl/:"
  echo "$hits"
  exit 1
fi
echo "SDL confined to src/platform/sdl/"
