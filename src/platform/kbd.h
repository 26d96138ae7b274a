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
