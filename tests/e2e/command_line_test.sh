#!/usr/bin/env bash
# The real program on the terminal: the usage line, and the configuration
# prompt answered on standard input, then a second start that asks nothing.
set -u
bin="$CANTOVO_BUILD_DIR/cantovo"
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

for args in "a b" "-r" "x" "-x y" "-r a b"; do
  # shellcheck disable=SC2086
  out=$("$bin" $args </dev/null); code=$?
  [ "$code" -eq 255 ] || fail "'$args' exited $code"
  [ "$out" = "Format: Cantovo or Cantovo -r [modfile]" ] || fail "'$args' printed '$out'"
done
[ ! -e Cantovo.CFG ] || fail "the usage case wrote a configuration"

# No display and no fonts here: after the configuration the program stops at
# the console message, which is the point of the check.
out=$(printf '7\n44000\n' | DISPLAY= SDL_VIDEODRIVER=offscreen-none "$bin"); code=$?
[ "$code" -eq 255 ] || fail "first start exited $code"
[ "$(cat Cantovo.CFG)" = "7,44000" ] || fail "Cantovo.CFG holds '$(cat Cantovo.CFG)'"
[ "$(wc -c <Cantovo.CFG)" -eq 7 ] || fail "Cantovo.CFG has a line end"
grep -q "Your choice :" <<<"$out" || fail "no menu on the first start"
grep -q "Cannot initialize Chinese I/O" <<<"$out" || fail "no console message: $out"

out=$(DISPLAY= SDL_VIDEODRIVER=offscreen-none "$bin" </dev/null); code=$?
[ "$code" -eq 255 ] || fail "second start exited $code"
grep -q "Your choice" <<<"$out" && fail "the second start asked again"
echo "PASS: usage line, prompt saved 7,44000, second start asked nothing"
