#!/usr/bin/env bash
# The party as the room sees it on the big screen, with the real player
# under Xvfb and guests adding songs through the server's API (curl, on
# loopback). A song whose module is missing is taken out with one line on
# the panel and one on standard error, and the next is named; once named,
# a song stays next when a newcomer adds one; while the party's song plays,
# row 14 names its singer and row 28 the next two, read cell by cell; H
# shows nothing over the song, and between songs shows the host's code
# until H again. The player never exits on the way.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init
for tool in curl jq zbarimg; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing (scripts/install-deps installs it)"
done
cp "$E2E_BUILD_DIR"/demo/* "$E2E_WORK/" || e2e_fail "cannot copy the demo folder"
# A song the catalogue lists whose files are not there.
printf 'gone.mod Gone Song\r\n' >>"$E2E_WORK/Cantovo.CAT"
entry_of() { awk -v m="$1" '{ sub(/\r$/, "") } $1 == m { print NR - 1 }' "$E2E_WORK/Cantovo.CAT"; }
export CANTOVO_PARTY_LISTEN=127.0.0.1
e2e_start_xvfb
e2e_start_pulse
e2e_start_app
e2e_wait_window
e2e_keys p
for i in $(seq 50); do [ "$(wc -l <"$E2E_WORK/app.stdout")" -ge 2 ] && break; sleep 0.1; done
guests=$(sed -n 1p "$E2E_WORK/app.stdout")
host=$(sed -n 2p "$E2E_WORK/app.stdout")
[[ $guests =~ ^http://127\.0\.0\.1:80[89][0-9]/$ ]] || e2e_fail "no party: '$guests'"
token=${host#*k=}

read -r w h <<<"$(e2e_window_size)"
scale=$((w / 640 < h / 480 ? w / 640 : h / 480))
probe() {  # probe SHOT COL ROW FG BG TEXT: the text on the screen's cells
    "$(e2e_tool e2e_text_probe)" "$1" "$scale" $(((w - 640 * scale) / 2)) $(((h - 480 * scale) / 2)) \
        "$E2E_WORK" "$2" "$3" "$4" "$5" "$6"
}
# add NAME MODULE: a guest of that name queues the song (a cookie each).
add() {
    local status
    status=$(curl -s -o /dev/null -w '%{http_code}' -b "$E2E_WORK/$1.jar" -c "$E2E_WORK/$1.jar" \
        -H 'Content-Type: application/json' -d "{\"song\": $(entry_of "$2"), \"singer\": \"$1\", \"key\": 0}" \
        "${guests}api/queue")
    [ "$status" = 201 ] || e2e_fail "$1 could not add $2: $status"
}
state() { curl -s "${guests}api/state"; }
shot=0
screen() { shot=$((shot + 1)); e2e_screenshot "$E2E_WORK/shot-$shot.png"; echo "$E2E_WORK/shot-$shot.png"; }

# Ana's first song cannot play: one line, and her second is named.
add Ana gone.mod
add Ana twinkle.mod
sleep 1
s=$(screen)
probe "$s" 32 19 14 0 "Up next: Ana - Twinkle Twinkle Little Star" || e2e_fail "Ana's playable song is not named next"
for row in 21 22 23; do probe "$s" 32 $row 12 0 "Cannot play: Ana - Gone Song" >/dev/null && found=$row; done
[ -n "${found:-}" ] || e2e_fail "no line on the panel for the song that cannot play"
[ "$(grep -c . "$E2E_WORK/app.stderr")" -eq 1 ] &&
    grep -qx "Party: cannot play Gone Song for Ana: gone.lyr cannot be opened; taken out of the queue" "$E2E_WORK/app.stderr" ||
    e2e_fail "standard error: $(cat "$E2E_WORK/app.stderr")"
state | jq -e '[.next[].title] == ["Twinkle Twinkle Little Star"]' >/dev/null || e2e_fail "the queue: $(state)"

# A newcomer during the countdown: Ana stays next.
add Ivy auld.mod
add Bob rowboat.mod
sleep 1
s=$(screen)
probe "$s" 32 19 14 0 "Up next: Ana - Twinkle Twinkle Little Star" || e2e_fail "the newcomer took Ana's place"
state | jq -e '[.next[].singer] == ["Ana", "Ivy", "Bob"]' >/dev/null || e2e_fail "the turns: $(state)"

# Ana's song: her name above the lyrics, the next two below them.
for i in $(seq 150); do state | jq -e '.now.singer == "Ana"' >/dev/null && break; sleep 0.1; done
state | jq -e '.now.singer == "Ana"' >/dev/null || e2e_fail "Ana's song did not start: $(state)"
sleep 1
s=$(screen)
probe "$s" 2 14 14 0 "Now singing: Ana - Twinkle Twinkle Little Star" || e2e_fail "no singer above the lyrics"
probe "$s" 2 28 11 0 "Next: Ivy - Auld Lang Syne   Then: Bob - Row, Row, Row Your Boat" ||
    e2e_fail "not the next two below the lyrics"
[ -n "${PARTY_SHOTS:-}" ] && cp "$s" "$PARTY_SHOTS/party-song.png"

# H during the song: no code on the screen, and the title says when.
e2e_keys h
sleep 0.5
s=$(screen)
[ -z "$(zbarimg -q --raw "$s" 2>/dev/null)" ] || e2e_fail "a code over the song"
title=$(timeout 5 xdotool getwindowname "$E2E_WID")
[ "$title" = "Cantovo - party at $guests (the host's link between songs)" ] || e2e_fail "the title says '$title'"

# The host skips; between songs the rows are blank, H shows the host's
# code and H again the guests'.
# A skip names the song it means: the entry of the one playing.
entry=$(curl -s "${guests}api/state" | sed -n 's/.*"now":{"entry":\([0-9]*\).*/\1/p')
[ "$(curl -s -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
      -d "{\"entry\": $entry}" "${guests}api/skip")" = 202 ] || e2e_fail "the host could not skip (entry '$entry')"
sleep 1
s=$(screen)
probe "$s" 2 14 15 0 "$(printf '%76s' '')" >/dev/null && probe "$s" 2 28 15 0 "$(printf '%76s' '')" >/dev/null ||
    e2e_fail "the singer's rows are not blank between songs"
e2e_keys h
sleep 0.5
[ "$(zbarimg -q --raw "$(screen)" 2>/dev/null)" = "$host" ] || e2e_fail "H between songs shows no host's code"
e2e_keys h
sleep 0.5
[ "$(zbarimg -q --raw "$(screen)" 2>/dev/null)" = "$guests" ] || e2e_fail "H again leaves the host's code up"

e2e_app_running || e2e_fail "the player ended"
e2e_click 592 160   # Exit
e2e_wait_exit 10
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"
e2e_pass "a song that cannot play taken out with one line; the named singer kept; singer and next two on the screen; H between songs only"
