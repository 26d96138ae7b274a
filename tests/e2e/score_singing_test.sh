#!/usr/bin/env bash
# The score of a singer who sings as a person would: the program plays the first demo song
# on a private PulseAudio server, its microphone is a second null sink's
# monitor made the default source, and a "singer" (e2e_singer) sings into
# that sink a recording of the tune channel alone, rendered by libxmp, as
# soon as the song sounds, lined up with what the program plays. S turns the
# score on before the first song; each case is sung for SING_SECONDS (the
# graded ones for SHORT_SECONDS) and stopped, and the score (of the notes
# reached) read from Cantovo.SCO:
#   the tune as written >= 8000; an octave lower within 5% of it; three
#   semitones higher <= 3000; silence <= 300; the key at -2 in the player
#   and the singer two semitones down >= 8000; and graded: a semitone sharp
#   <= 6000, a quarter tone sharp >= 8000, the tune under white noise as
#   loud as it >= 6000.
# Then C over a loopback of 100 ms from the music's sink into the
# microphone's keeps a round trip of 60..300 ms in Cantovo.LAT (30..300 on
# PipeWire, whose loopback delays by what its cycles give).
# The same on PipeWire with E2E_SOUND_SERVER=pipewire
# (score_singing_pipewire_test.sh).
set -u
source "$(dirname "$0")/lib.sh"
RATE=44000
SING_SECONDS=${SING_SECONDS:-20}
SHORT_SECONDS=${SHORT_SECONDS:-12}
e2e_init
e2e_prepare_singing "$RATE"

# The recordings: channel 4 (module channel 3) alone, moved by semitones
# and cents, with white noise at a level against the tune's.
for case in tune:0 low:-12 high:3 down:-2 semitone:1 quarter:0:50 noisy:0:0:0; do
    IFS=: read -r name semitones cents noise <<<"$case"
    out=$("$E2E_RENDER_TUNE" "$E2E_WORK/$E2E_SING_MODULE" 3 "$semitones" 48000 $((SING_SECONDS + 2)) \
        "$E2E_WORK/$name.raw" ${cents:+"$cents"} ${noise:+"$noise"}) ||
        e2e_fail "cannot render the tune for $case"
    onset=${out#onset=}
done
head -c $((48000 * 2 * (SING_SECONDS + 2))) /dev/zero >"$E2E_WORK/silence.raw"

e2e_start_app
e2e_wait_window
e2e_keys s
title=$(xdotool getwindowname "$E2E_WID")
[ "$title" = "Cantovo - score on" ] || e2e_fail "the title after S is '$title'"

score_lines() { if [ -f "$E2E_WORK/Cantovo.SCO" ]; then wc -l <"$E2E_WORK/Cantovo.SCO"; else echo 0; fi; }
# Whether the program has a record stream open on the server.
recording() { timeout 5 pactl list source-outputs | grep -q 'application.name = "Cantovo"'; }

# Sings one case for the seconds given (SING_SECONDS unless); prints the
# score line Cantovo.SCO got for it.
sing_case() {
    local recording=$1 seconds=${2:-$SING_SECONDS} lines before
    before=$(score_lines)
    "$E2E_SINGER" "$E2E_WORK/$recording.raw" 48000 "$onset" e2e.monitor mic_in 2>"$E2E_WORK/singer-$recording.log" &
    local singer_pid=$!
    sleep 0.5   # connected, singing silence
    e2e_click 463 170   # Play
    sleep 2
    recording || e2e_fail "no record stream while a scored song plays"
    sleep $((seconds - 2))
    e2e_click 527 170   # Stop
    sleep 1.5
    kill "$singer_pid" 2>/dev/null
    wait "$singer_pid" 2>/dev/null
    e2e_app_running || e2e_fail "cantovo ended while scoring $recording"
    lines=$(score_lines)
    [ "$lines" -eq $((before + 1)) ] || e2e_fail "no score line for $recording ($(cat "$E2E_WORK/singer-$recording.log"))"
    tail -n 1 "$E2E_WORK/Cantovo.SCO" | tr -d '\r'
}
score_of() { cut -f4 <<<"$1"; }

alone=$(sing_case tune)
low=$(sing_case low)
high=$(sing_case high)
silent=$(sing_case silence)
semitone=$(sing_case semitone "$SHORT_SECONDS")
quarter=$(sing_case quarter "$SHORT_SECONDS")
noisy=$(sing_case noisy "$SHORT_SECONDS")
e2e_keys minus minus
title=$(xdotool getwindowname "$E2E_WID")
[ "$title" = "Cantovo - key -2, score on" ] || e2e_fail "the title after - - is '$title'"
down=$(sing_case down)
e2e_keys BackSpace
for line in "$alone" "$low" "$high" "$silent" "$semitone" "$quarter" "$noisy" "$down"; do echo "score line: $line"; done
grep -h "singing from" "$E2E_WORK"/singer-*.log

s_alone=$(score_of "$alone")
s_low=$(score_of "$low")
awk -v a="$s_alone" 'BEGIN { exit !(a >= 8000) }' || e2e_fail "the tune as written scored $s_alone"
awk -v a="$s_alone" -v b="$s_low" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 0.05 * a) }' ||
    e2e_fail "an octave lower scored $s_low against $s_alone"
[ "$(score_of "$high")" -le 3000 ] || e2e_fail "three semitones higher scored $(score_of "$high")"
[ "$(score_of "$silent")" -le 300 ] || e2e_fail "silence scored $(score_of "$silent")"
[ "$(score_of "$down")" -ge 8000 ] || e2e_fail "two semitones down in key -2 scored $(score_of "$down")"
[ "$(score_of "$semitone")" -le 6000 ] || e2e_fail "a semitone sharp scored $(score_of "$semitone")"
[ "$(score_of "$quarter")" -ge 8000 ] || e2e_fail "a quarter tone sharp scored $(score_of "$quarter")"
[ "$(score_of "$noisy")" -ge 6000 ] || e2e_fail "the tune under noise as loud scored $(score_of "$noisy")"
# Every line: the date, the catalogue's title, no singer named, hit of
# total, the level (a line of five fields would be from before the levels).
title_field=$(awk 'NR == 1 { $1 = ""; sub(/^ /, ""); print }' "$E2E_WORK/Cantovo.CAT" | tr -d '\r')
while IFS=$'\t' read -r when title singer score hits level; do
    [[ "$when" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}\ [0-9]{2}:[0-9]{2}$ ]] || e2e_fail "a date of '$when'"
    [ "$title" = "$title_field" ] || e2e_fail "a title of '$title'"
    [ "$singer" = "-" ] || e2e_fail "a singer of '$singer'"
    [[ "$hits" =~ ^[0-9]+/[0-9]+$ ]] || e2e_fail "notes of '$hits'"
    [ "$level" = normal ] || e2e_fail "a level of '$level'"
done < <(tr -d '\r' <"$E2E_WORK/Cantovo.SCO")

# The record stream is open only while a scored song plays.
recording && e2e_fail "a record stream is open between songs"

# C, with a room of 100 ms: a loopback from the music's sink into the
# microphone's. The first loopback a server loads passes nothing for some
# seconds: the player says so, and C is pressed again, as it asks.
loopback=$(timeout 5 pactl load-module module-loopback source=e2e.monitor sink=mic_in latency_msec=100) ||
    e2e_fail "the sound server would not load a loopback"
sleep 3
for try in 1 2 3; do
    e2e_keys c
    sleep 6
    [ -f "$E2E_WORK/Cantovo.LAT" ] && break
done
[ -f "$E2E_WORK/Cantovo.LAT" ] || e2e_fail "C kept no round trip over a loopback of 100 ms"
trip=$(tr -d '\r' <"$E2E_WORK/Cantovo.LAT")
# PulseAudio's loopback holds its latency as the delay it keeps. PipeWire's
# takes it as the size of the graph's cycles it asks for (node.latency
# 1600/48000 on each side for 100 ms): what it delays then rests on the
# cycles it gets, and 59..107 ms were measured over runs. The lower bound
# there only tells a click heard through the loop from one taken off the
# music's own path.
least=60
[ "${E2E_SOUND_SERVER:-pulse}" != pipewire ] || least=30
[ "$trip" -ge "$least" ] && [ "$trip" -le 300 ] || e2e_fail "C measured a round trip of $trip ms over a loopback of 100 ms"
timeout 5 pactl unload-module "$loopback"
recording && e2e_fail "a record stream is open after the calibration"
e2e_click 592 160   # Exit
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"
e2e_pass "${E2E_SOUND_SERVER:-pulse}: the tune $s_alone, an octave lower $s_low, three up $(score_of "$high"), silence $(score_of "$silent"), key -2 sung down $(score_of "$down"); over ${SHORT_SECONDS} s a semitone sharp $(score_of "$semitone"), a quarter tone sharp $(score_of "$quarter"), under noise as loud $(score_of "$noisy"); C over a 100 ms loopback: $trip ms (try $try)"
