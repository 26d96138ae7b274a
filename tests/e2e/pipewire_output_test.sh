#!/usr/bin/env bash
# The player on PipeWire's PulseAudio layer (pipewire, wireplumber and
# pipewire-pulse on a private session bus, as a Debian 12 desktop runs
# them): the checks of the PulseAudio server's tests, each on a PipeWire
# server of its own. Skipped where PipeWire is not installed.
set -u
dir=$(dirname "$0")
export E2E_SOUND_SERVER=pipewire
for test in pulse_output_test sound_server_loss_test; do
    echo "== $test on PipeWire"
    bash "$dir/$test.sh"
    code=$?
    [ "$code" -eq 0 ] || exit "$code"
done
echo "PASS: both on PipeWire"
