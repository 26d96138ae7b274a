// The fixed layout of the main screen.
#pragma once
#include <cstdint>

// The title bar: the program's name from column 2, the credits from column 23
// (one line of at most 55 characters, up to column 77).
constexpr const char* SCR_TITLE_TEXT = " Cantovo Ver 1.10 ";
constexpr const char* SCR_CREDITS_TEXT =
    " Sing along to your MOD music -- GB2312 & Latin lyrics ";

// The note drawn beside each track indicator (white on cyan) and the blue of
// the frame and upper panel; the icon maker draws the program's icon with
// them too.
constexpr uint16_t SCR_NOTE_CHAR = 13;
constexpr int16_t SCR_NOTE_COLOUR = 15;
constexpr int16_t SCR_PANEL_COLOUR = 1;

// Draws the whole screen once; leaves the colours at white on cyan.
void scr_draw_main();
