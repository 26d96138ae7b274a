#!/usr/bin/env bash
# The score on PipeWire's PulseAudio layer (the private PipeWire
# set-up of the other sound tests). Skipped where PipeWire is not installed.
export E2E_SOUND_SERVER=pipewire
exec bash "$(dirname "$0")/score_singing_test.sh"
