#!/usr/bin/env bash
# The play screen's search in the real program under Xvfb, over a folder
# of 1,000 songs (one module under 1,000 catalogue lines, one title with
# a module and lyrics of its own): / and a word typed list the two titles
# found, with the search's line under them; Enter selects the first in the
# whole list; Play plays it (its own lyrics in the lyric window); a second
# search while it plays selects another and the song goes on; Esc puts the
# list back. Every step is checked cell by cell against the font bytes.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init
e2e_prepare_song
cp "$E2E_WORK/song.mod" "$E2E_WORK/zebra.mod"
printf '0\r\nZebra line one\r\n3000\r\nZebra line two\r\n6000\r\n@ END-SONG @\r\n' >"$E2E_WORK/zebra.lyr"
for i in $(seq 0 999); do
    case $i in
        736) printf 'zebra.mod Zebra Crossing\r\n' ;;
        812) printf 'song.mod Zebra Dance\r\n' ;;
        *) printf 'song.mod Song %04d of the folder\r\n' "$i" ;;
    esac
done >"$E2E_WORK/Cantovo.CAT"
# The titles the search finds, as a catalogue of their own for the probe.
grep 'Zebra' "$E2E_WORK/Cantovo.CAT" >"$E2E_WORK/found.CAT"
grep 'Dance' "$E2E_WORK/Cantovo.CAT" >"$E2E_WORK/dance.CAT"
e2e_start_xvfb
e2e_start_app
e2e_wait_window
cat="$E2E_WORK/Cantovo.CAT"
e2e_expect_list "$cat" 0 0 3 "start: the first ten of 1,000"

# Esc puts the list back as it stood, the line gone.
e2e_click 412 140   # the track below the thumb: a page down
e2e_expect_list "$cat" 10 0 4 "a page down"
e2e_keys slash
e2e_expect_text 2 12 15 1 "Find:" 7 "the search's line"
e2e_type "qz"
e2e_expect_text 42 12 15 1 "no match" 49 "nothing found"
e2e_keys Escape
e2e_expect_list "$cat" 10 0 4 "Esc: the list as it stood"
e2e_expect_text 2 12 15 1 "" 50 "Esc: row 12 blue again"

# Typed: the two titles found, the first selected; the line shows the word.
e2e_keys slash
e2e_type "zebra"
e2e_expect_list "$E2E_WORK/found.CAT" 0 0 3 "zebra: the two titles found"
e2e_expect_text 8 12 15 3 "zebra_" 36 "the word typed on the field"
e2e_expect_text 43 12 15 1 "2 found" 49 "the count"
e2e_keys Return
# 736 / (1000 / 6) + 1 = 5: the thumb on track row 8.
e2e_expect_list "$cat" 736 736 8 "Enter: the first found, in the whole list"
e2e_expect_text 2 12 15 1 "" 50 "Enter: row 12 blue again"

# Play plays the title found: its own lyrics, its first line current.
e2e_click 450 160
e2e_expect_text 2 15 15 1 "Zebra line one" 40 "Play: the lyrics of Zebra Crossing"
e2e_expect_text 2 16 15 0 "Zebra line two" 40 "its second line below"

# While it plays, another search selects another title; the song goes on.
e2e_keys KP_Divide
e2e_type "dance"
e2e_expect_list "$E2E_WORK/dance.CAT" 0 0 3 "dance, while the song plays"
e2e_keys KP_Enter
e2e_expect_list "$cat" 812 812 8 "Enter: Zebra Dance selected"
e2e_expect_text 2 15 15 1 "Zebra line one" 40 "the song plays on"

e2e_click 590 160   # Exit
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"
e2e_pass "search over 1,000 songs: found, selected, played, put back; Exit code 0"
