#!/usr/bin/env bash
# The score sweeps (bench/score_sweeps.cpp) against the detector and rules
# of another commit: its src/score, with this tree's bench, voice and
# scoring glue (tests/support/score_run.cpp builds against rules from
# before the graded ones too). For the tables before and after a change:
#
#   bash bench/score_sweeps_at.sh COMMIT [--quick]
#
# Builds in a scratch folder of its own and prints the tables.
set -eu
commit=${1:?usage: score_sweeps_at.sh COMMIT [--quick]}
shift
source=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/src"
git -C "$source" archive "$commit" src/score | tar -x -C "$scratch"
g++ -std=c++20 -O2 -I"$scratch/src" -I"$source/tests" \
    "$source/bench/score_sweeps.cpp" "$source"/tests/support/{tone_fixture,voice_fixture,score_run}.cpp \
    "$scratch"/src/score/*.cpp $(pkg-config --cflags --libs kissfft-float) -o "$scratch/score_sweeps"
echo "Rules of $(git -C "$source" log -1 --format='%h %s' "$commit")"
"$scratch/score_sweeps" "$@"
