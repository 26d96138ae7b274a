// The BIOS keyboard read (interrupt 16h, function 0): waits for a key and
// returns scan code (high byte) and character (low byte).
#pragma once
#include <cstdint>

constexpr uint16_t KEY_SPACE = 0x3920;
constexpr uint16_t KEY_ESC = 0x011B;

// Blocks until a key arrives; the clock and the player run on meanwhile and
// the screen stays presented. Closing the window reads as Esc.
uint16_t kbd_read();
// Takes the next key waiting in the keyboard buffer without waiting (the
// BIOS check for a key, then its read); false when none waits.
bool kbd_poll(uint16_t* word);

// A line being typed (as a DOS input method fed the buffer). While text
// input is on, a character the layout or an input method types (a, +, é,
// 两) comes as that character, in its place among the keys, rather than as
// its key's word, whose character is only what a US layout has there; keys
// that type nothing (Esc, Enter, Backspace, the arrows, function keys, Ctrl
// or Alt with a key) still come as words. Off at start.
void kbd_text_input(bool on);
// The next key or character waiting: a key's word with *text 0, or a
// character in *text with *word 0; false when none waits. kbd_poll and
// kbd_read pass characters over.
bool kbd_poll_typed(uint16_t* word, char32_t* text);
