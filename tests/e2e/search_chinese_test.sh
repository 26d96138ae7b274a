#!/usr/bin/env bash
# A Chinese title found on the play screen of the real program under Xvfb:
# by its characters, typed through the window's text input as an input
# method types them (xdotool gives each character a key of its own), and
# by its pinyin initials typed as plain letters, with no input method
# (lzlh finds 两只老虎). Enter and Play then play it: its own lyrics show.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init
e2e_prepare_song
cp "$E2E_WORK/song.mod" "$E2E_WORK/tigers.mod"
printf '0\r\nLiang zhi lao hu\r\n3000\r\n@ END-SONG @\r\n' >"$E2E_WORK/tigers.lyr"
# 两只老虎 (two tigers) and 老虎来了 (the tiger comes), among Latin titles
# and others in GB2312 (中文 and 月亮).
two_tigers=$'\xc1\xbd\xd6\xbb\xc0\xcf\xbb\xa2'
tiger_comes=$'\xc0\xcf\xbb\xa2\xc0\xb4\xc1\xcb'
for i in $(seq 0 299); do
    case $i in
        120) printf 'song.mod %s\r\n' "$tiger_comes" ;;
        250) printf 'tigers.mod %s\r\n' "$two_tigers" ;;
        *) printf 'song.mod Song %03d %s\r\n' "$i" $'\xd6\xd0\xce\xc4\xd4\xc2\xc1\xc1' ;;
    esac
done >"$E2E_WORK/Cantovo.CAT"
grep -a -e "$tiger_comes" -e "$two_tigers" "$E2E_WORK/Cantovo.CAT" >"$E2E_WORK/tigers.CAT"
grep -a -e "$two_tigers" "$E2E_WORK/Cantovo.CAT" >"$E2E_WORK/two.CAT"
e2e_start_xvfb
e2e_start_app
e2e_wait_window
e2e_expect_list "$E2E_WORK/Cantovo.CAT" 0 0 3 "start"

# By its characters: 老虎 finds both titles holding them.
e2e_keys slash
e2e_type "老虎"
e2e_expect_text 8 12 15 3 $'\xc0\xcf\xbb\xa2_' 36 "老虎 on the field, as typed"
e2e_expect_list "$E2E_WORK/tigers.CAT" 0 0 3 "老虎: both tiger songs"

# By its initials: lzlh, typed as letters, finds only two tigers.
e2e_keys BackSpace BackSpace
e2e_type "lzlh"
e2e_expect_text 8 12 15 3 "lzlh_" 36 "the initials on the field"
e2e_expect_text 43 12 15 1 "1 found" 49 "one found"
e2e_expect_list "$E2E_WORK/two.CAT" 0 0 3 "lzlh: 两只老虎"
e2e_keys Return
# 250 / (300 / 6) + 1 = 6: the thumb on track row 9.
e2e_expect_list "$E2E_WORK/Cantovo.CAT" 250 250 9 "Enter: 两只老虎 selected in the whole list"
e2e_click 450 160
e2e_expect_text 2 15 15 1 "Liang zhi lao hu" 40 "Play: the lyrics of 两只老虎"

e2e_click 590 160   # Exit
e2e_wait_exit 5
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit ended with code $E2E_EXIT_CODE"
e2e_pass "两只老虎 found by its characters and by lzlh, then played; Exit code 0"
