// The pinyin initials of GB2312's characters, so that a Chinese title is
// found by the first letters of its readings ("lzlh" finds 两只老虎) with
// no input method. The table is made at build time from the Unihan
// database's readings (cantovo-mkpinyin).
#pragma once
#include <cstdint>

// The initial letters of the readings of the GB2312 character lead, trail,
// one bit each ('a' bit 0 .. 'z' bit 25; several for a character read more
// ways); 0 for a pair that is no Chinese character.
uint32_t con_pinyin_initials(unsigned char lead, unsigned char trail);
// The bit of a letter a..z; 0 for any other character.
uint32_t con_initial_bit(char letter);
