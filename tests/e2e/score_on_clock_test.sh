#!/usr/bin/env bash
# The sound and the lyric clock are the score's to leave alone: the tests of
# the clock on the sound heard, of the mute heard at once and of the server
# going away, run again with the score switched on before the song (and a
# microphone on the server, recording while the song plays), on PulseAudio
# and on PipeWire (skipped where PipeWire is not installed).
set -u
dir=$(dirname "$0")
export E2E_SCORE_ON=1
skipped=0
for server in pulse pipewire; do
    for test in pulse_output_test sound_server_loss_test; do
        echo "== $test on $server, score on"
        E2E_SOUND_SERVER=$server bash "$dir/$test.sh"
        code=$?
        if [ "$code" -eq 77 ]; then skipped=1; continue; fi
        [ "$code" -eq 0 ] || exit "$code"
    done
done
[ "$skipped" -eq 0 ] || echo "(PipeWire skipped)"
echo "PASS: the clock, the mute and the server's loss with the score on"
