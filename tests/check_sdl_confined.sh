#!/usr/bin/env bash
# Fails when a file outside src/platform/sdl/ includes SDL.
cd "$1" || exit 1
hits=$(grep -rnE '#\s*include\s*[<"]SDL' src tools tests bench 2>/dev/null | grep -v '^src/platform/sdl/')
if [ -n "$hits" ]; then
  echo "SDL included outside src/platform/sdl/:"
  echo "$hits"
  exit 1
fi
echo "SDL confined to src/platform/sdl/"
