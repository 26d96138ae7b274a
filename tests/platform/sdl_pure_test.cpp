// The SDL back-end's pure parts: key presses to BIOS words, window
// positions to screen pixels, and the frame conversion. No window opens.
//
// SDL may not be included outside its back-end, so keys are given by their
// SDL values: scancodes are USB HID usage IDs, modifiers the KMOD_ bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/sdl/sdl_machine.h"
#include "platform/vga.h"

namespace {

constexpr int SC_A = 4, SC_Q = 20, SC_Y = 28, SC_1 = 30, SC_0 = 39, SC_RETURN = 40, SC_ESCAPE = 41,
              SC_BACKSPACE = 42, SC_TAB = 43, SC_SPACE = 44, SC_MINUS = 45, SC_SLASH = 56,
              SC_F1 = 58, SC_F10 = 67, SC_F11 = 68, SC_RIGHT = 79, SC_LEFT = 80, SC_DOWN = 81,
              SC_UP = 82, SC_KP_ENTER = 88, SC_KP_5 = 93, SC_KP_7 = 95, SC_LSHIFT = 225;
constexpr int MOD_SHIFT = 0x0001, MOD_CTRL = 0x0040, MOD_ALT = 0x0100, MOD_NUM = 0x1000,
              MOD_CAPS = 0x2000;

struct KeyCase {
    const char* what;
    int scancode;
    int keycode;
    int mods;
    uint16_t word;
};

const KeyCase KEY_CASES[] = {
    {"space", SC_SPACE, ' ', 0, 0x3920},
    {"space with Num Lock on", SC_SPACE, ' ', MOD_NUM, 0x3920},
    {"Esc", SC_ESCAPE, 27, 0, 0x011B},
    {"a", SC_A, 'a', 0, 0x1E61},
    {"shift a", SC_A, 'a', MOD_SHIFT, 0x1E41},
    {"caps a", SC_A, 'a', MOD_CAPS, 0x1E41},
    {"caps shift a", SC_A, 'a', MOD_CAPS | MOD_SHIFT, 0x1E61},
    {"ctrl a", SC_A, 'a', MOD_CTRL, 0x1E01},
    {"alt a", SC_A, 'a', MOD_ALT, 0x1E00},
    {"z on the y key (German layout)", SC_Y, 'z', 0, 0x157A},
    {"shift a on the q key (French layout)", SC_Q, 'a', MOD_SHIFT, 0x1041},
    {"1", SC_1, '1', 0, 0x0231},
    {"shift 1", SC_1, '1', MOD_SHIFT, 0x0221},
    {"0", SC_0, '0', 0, 0x0B30},
    {"shift minus", SC_MINUS, '-', MOD_SHIFT, 0x0C5F},
    {"shift slash", SC_SLASH, '/', MOD_SHIFT, 0x353F},
    {"Enter", SC_RETURN, 13, 0, 0x1C0D},
    {"keypad Enter", SC_KP_ENTER, 13, 0, 0x1C0D},
    {"ctrl Enter", SC_RETURN, 13, MOD_CTRL, 0x1C0A},
    {"Backspace", SC_BACKSPACE, 8, 0, 0x0E08},
    {"Tab", SC_TAB, 9, 0, 0x0F09},
    {"shift Tab", SC_TAB, 9, MOD_SHIFT, 0x0F00},
    {"F1", SC_F1, 0, 0, 0x3B00},
    {"F10", SC_F10, 0, 0, 0x4400},
    {"F11", SC_F11, 0, 0, 0x8500},
    {"Up", SC_UP, 0, 0, 0x4800},
    {"Down", SC_DOWN, 0, 0, 0x5000},
    {"Left", SC_LEFT, 0, 0, 0x4B00},
    {"Right", SC_RIGHT, 0, 0, 0x4D00},
    {"keypad 7 with Num Lock", SC_KP_7, '7', MOD_NUM, 0x4737},
    {"keypad 7 without Num Lock (Home)", SC_KP_7, 0, 0, 0x4700},
    {"keypad 5 without Num Lock", SC_KP_5, 0, 0, 0},
    {"shift alone", SC_LSHIFT, 0, MOD_SHIFT, 0},
};

TEST(SdlBiosWord, KeysGiveTheirBiosWords) {
    for (const KeyCase& k : KEY_CASES)
        EXPECT_EQ(sdl_bios_word(k.scancode, k.keycode, k.mods), k.word) << k.what;
}

TEST(SdlTextInput, PrintableWordsComeAsTextTheRestAsKeys) {
    for (uint16_t word : {0x1E61, 0x0D2B, 0x3920, 0x352F, 0x4737})  // a, +, space, keypad / and 7
        EXPECT_TRUE(sdl_word_is_typed(word)) << std::hex << word;
    for (uint16_t word : {0x011B, 0x1C0D, 0x0E08, 0x4800, 0x2106, 0x1E00, 0x3B00})  // Esc, Enter,
        EXPECT_FALSE(sdl_word_is_typed(word)) << std::hex << word;  // Backspace, Up, ctrl/alt, F1
}

TEST(SdlTextInput, TextEventsGiveTheirCharacters) {
    EXPECT_EQ(sdl_text_characters("a"), U"a");
    EXPECT_EQ(sdl_text_characters("\xC3\xA9"), U"\u00E9");                        // é
    EXPECT_EQ(sdl_text_characters("\xE4\xB8\xA4\xE5\x8F\xAA"), U"\u4E24\u53EA");  // 两只
    EXPECT_EQ(sdl_text_characters("\xF0\x9F\x8E\xA4"), U"\U0001F3A4");            // beyond 16 bits
    EXPECT_EQ(sdl_text_characters(""), U"");
}

struct MapCase {
    const char* what;
    int win_w, win_h, out_w, out_h;
    int wx, wy;
    int16_t x, y;
};

const MapCase MAP_CASES[] = {
    // 2x: each screen pixel is a 2x2 block.
    {"2x origin", 1280, 960, 1280, 960, 0, 0, 0, 0},
    {"2x second pixel of the first block", 1280, 960, 1280, 960, 1, 1, 0, 0},
    {"2x second block", 1280, 960, 1280, 960, 2, 2, 1, 1},
    {"2x Exit button", 1280, 960, 1280, 960, 1184, 320, 592, 160},
    {"2x last pixel", 1280, 960, 1280, 960, 1279, 959, 639, 479},
    // 1000x700 holds 1x, centred at (180,110) with black bars.
    {"1x first pixel", 1000, 700, 1000, 700, 180, 110, 0, 0},
    {"1x left bar", 1000, 700, 1000, 700, 179, 109, 0, 0},
    {"1x Exit edge", 1000, 700, 1000, 700, 180 + 614, 110 + 150, 614, 150},
    {"1x past Exit", 1000, 700, 1000, 700, 180 + 615, 110 + 150, 615, 150},
    {"1x last pixel", 1000, 700, 1000, 700, 819, 589, 639, 479},
    {"1x right bar", 1000, 700, 1000, 700, 999, 699, 639, 479},
    // A wide window: 2x, bars left and right (320 each) and above (60).
    {"wide 2x", 1920, 1080, 1920, 1080, 320 + 2 * 100, 60 + 2 * 200, 100, 200},
    // High density: the window has half as many points as the output pixels.
    {"high density", 640, 480, 1280, 960, 320, 240, 320, 240},
    // Smaller than the screen: squeezed into 533x400, from x = 33.
    {"squeezed start", 600, 400, 600, 400, 33, 0, 0, 0},
    {"squeezed end", 600, 400, 600, 400, 599, 399, 639, 479},
    // No window: positions are screen pixels, clamped.
    {"no window", 0, 0, 0, 0, 700, -5, 639, 0},
};

TEST(SdlMapToScreen, WindowPositionsLandOnScreenPixels) {
    for (const MapCase& c : MAP_CASES) {
        int16_t x = -1, y = -1;
        sdl_map_to_screen(c.wx, c.wy, c.win_w, c.win_h, c.out_w, c.out_h, &x, &y);
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
    }
}

TEST(SdlFrameRect, WholeFactorsCentredElseSqueezed) {
    struct {
        int out_w, out_h;
        ScreenRect r;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}},       {1280, 960, {0, 0, 1280, 960}},
        {1279, 960, {319, 240, 640, 480}},  {1000, 700, {180, 110, 640, 480}},
        {1920, 1080, {320, 60, 1280, 960}}, {600, 400, {33, 0, 533, 400}},
        {320, 480, {0, 120, 320, 240}},
    };
    for (const auto& c : cases) {
        ScreenRect r = sdl_frame_rect(c.out_w, c.out_h);
        EXPECT_EQ(r.x, c.r.x) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.y, c.r.y) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.w, c.r.w) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.h, c.r.h) << c.out_w << "x" << c.out_h;
    }
}

TEST(SdlConvertFrame, IndicesBecomeOpaquePaletteColoursWithinThePitch) {
    uint8_t* frame = vga_frame();
    for (int i = 0; i < VGA_WIDTH * VGA_HEIGHT; ++i) frame[i] = static_cast<uint8_t>(i % 16);
    frame[0] = 15;
    frame[VGA_WIDTH * VGA_HEIGHT - 1] = 1;
    frame[5] = 0x13;  // stray high bits: only the low four select a colour
    constexpr int PITCH = VGA_WIDTH + 8;
    constexpr uint32_t GUARD = 0x12345678u;
    std::vector<uint32_t> pixels(static_cast<size_t>(PITCH) * VGA_HEIGHT, GUARD);
    sdl_convert_frame(pixels.data(), PITCH);
    EXPECT_EQ(pixels[0], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[1], 0xFF0000AAu);
    EXPECT_EQ(pixels[5], 0xFF00AAAAu);  // colour 3, cyan
    EXPECT_EQ(pixels[static_cast<size_t>(PITCH) * (VGA_HEIGHT - 1) + VGA_WIDTH - 1], 0xFF0000AAu);
    for (int y = 0; y < VGA_HEIGHT; ++y)
        for (int x = VGA_WIDTH; x < PITCH; ++x)
            ASSERT_EQ(pixels[static_cast<size_t>(y) * PITCH + x], GUARD) << "row " << y;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pixels[static_cast<size_t>(PITCH) + i],
                  0xFF000000u | VGA_PALETTE[(VGA_WIDTH + i) % 16]);
}

}  // namespace
