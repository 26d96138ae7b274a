// Key presses as the BIOS keyboard read gives them: the PC/AT scan code of
// the key in the high byte, its character (or 0 for keys without one) in the
// low byte. The scan code follows the key's place on the keyboard; the
// character follows the user's layout where SDL knows it.
#include <SDL.h>

#include <string>

#include "platform/sdl/sdl_machine.h"

namespace {

struct KeyEntry {
    SDL_Scancode scancode;
    uint8_t scan;
    char normal;   // character without shift on a US layout, 0 for none
    char shifted;  // with shift
};

// Keys with a character: the typewriter block.
constexpr KeyEntry TYPEWRITER_KEYS[] = {
    {SDL_SCANCODE_A, 0x1E, 'a', 'A'},           {SDL_SCANCODE_B, 0x30, 'b', 'B'},
    {SDL_SCANCODE_C, 0x2E, 'c', 'C'},           {SDL_SCANCODE_D, 0x20, 'd', 'D'},
    {SDL_SCANCODE_E, 0x12, 'e', 'E'},           {SDL_SCANCODE_F, 0x21, 'f', 'F'},
    {SDL_SCANCODE_G, 0x22, 'g', 'G'},           {SDL_SCANCODE_H, 0x23, 'h', 'H'},
    {SDL_SCANCODE_I, 0x17, 'i', 'I'},           {SDL_SCANCODE_J, 0x24, 'j', 'J'},
    {SDL_SCANCODE_K, 0x25, 'k', 'K'},           {SDL_SCANCODE_L, 0x26, 'l', 'L'},
    {SDL_SCANCODE_M, 0x32, 'm', 'M'},           {SDL_SCANCODE_N, 0x31, 'n', 'N'},
    {SDL_SCANCODE_O, 0x18, 'o', 'O'},           {SDL_SCANCODE_P, 0x19, 'p', 'P'},
    {SDL_SCANCODE_Q, 0x10, 'q', 'Q'},           {SDL_SCANCODE_R, 0x13, 'r', 'R'},
    {SDL_SCANCODE_S, 0x1F, 's', 'S'},           {SDL_SCANCODE_T, 0x14, 't', 'T'},
    {SDL_SCANCODE_U, 0x16, 'u', 'U'},           {SDL_SCANCODE_V, 0x2F, 'v', 'V'},
    {SDL_SCANCODE_W, 0x11, 'w', 'W'},           {SDL_SCANCODE_X, 0x2D, 'x', 'X'},
    {SDL_SCANCODE_Y, 0x15, 'y', 'Y'},           {SDL_SCANCODE_Z, 0x2C, 'z', 'Z'},
    {SDL_SCANCODE_1, 0x02, '1', '!'},           {SDL_SCANCODE_2, 0x03, '2', '@'},
    {SDL_SCANCODE_3, 0x04, '3', '#'},           {SDL_SCANCODE_4, 0x05, '4', '$'},
    {SDL_SCANCODE_5, 0x06, '5', '%'},           {SDL_SCANCODE_6, 0x07, '6', '^'},
    {SDL_SCANCODE_7, 0x08, '7', '&'},           {SDL_SCANCODE_8, 0x09, '8', '*'},
    {SDL_SCANCODE_9, 0x0A, '9', '('},           {SDL_SCANCODE_0, 0x0B, '0', ')'},
    {SDL_SCANCODE_MINUS, 0x0C, '-', '_'},       {SDL_SCANCODE_EQUALS, 0x0D, '=', '+'},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, '[', '{'}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B, ']', '}'},
    {SDL_SCANCODE_BACKSLASH, 0x2B, '\\', '|'},  {SDL_SCANCODE_SEMICOLON, 0x27, ';', ':'},
    {SDL_SCANCODE_APOSTROPHE, 0x28, '\'', '"'}, {SDL_SCANCODE_GRAVE, 0x29, '`', '~'},
    {SDL_SCANCODE_COMMA, 0x33, ',', '<'},       {SDL_SCANCODE_PERIOD, 0x34, '.', '>'},
    {SDL_SCANCODE_SLASH, 0x35, '/', '?'},       {SDL_SCANCODE_SPACE, 0x39, ' ', ' '},
};

struct FixedWord {
    SDL_Scancode scancode;
    uint16_t word;
};

// Keys whose word does not depend on shift or layout.
constexpr FixedWord FIXED_KEYS[] = {
    {SDL_SCANCODE_ESCAPE, 0x011B},    {SDL_SCANCODE_RETURN, 0x1C0D},
    {SDL_SCANCODE_KP_ENTER, 0x1C0D},  {SDL_SCANCODE_BACKSPACE, 0x0E08},
    {SDL_SCANCODE_F1, 0x3B00},        {SDL_SCANCODE_F2, 0x3C00},
    {SDL_SCANCODE_F3, 0x3D00},        {SDL_SCANCODE_F4, 0x3E00},
    {SDL_SCANCODE_F5, 0x3F00},        {SDL_SCANCODE_F6, 0x4000},
    {SDL_SCANCODE_F7, 0x4100},        {SDL_SCANCODE_F8, 0x4200},
    {SDL_SCANCODE_F9, 0x4300},        {SDL_SCANCODE_F10, 0x4400},
    {SDL_SCANCODE_F11, 0x8500},       {SDL_SCANCODE_F12, 0x8600},
    {SDL_SCANCODE_HOME, 0x4700},      {SDL_SCANCODE_UP, 0x4800},
    {SDL_SCANCODE_PAGEUP, 0x4900},    {SDL_SCANCODE_LEFT, 0x4B00},
    {SDL_SCANCODE_RIGHT, 0x4D00},     {SDL_SCANCODE_END, 0x4F00},
    {SDL_SCANCODE_DOWN, 0x5000},      {SDL_SCANCODE_PAGEDOWN, 0x5100},
    {SDL_SCANCODE_INSERT, 0x5200},    {SDL_SCANCODE_DELETE, 0x5300},
    {SDL_SCANCODE_KP_DIVIDE, 0x352F}, {SDL_SCANCODE_KP_MULTIPLY, 0x372A},
    {SDL_SCANCODE_KP_MINUS, 0x4A2D},  {SDL_SCANCODE_KP_PLUS, 0x4E2B},
};

struct KeypadKey {
    SDL_Scancode scancode;
    uint8_t scan;
    char digit;  // with Num Lock on; the cursor word (character 0) otherwise
};

constexpr KeypadKey KEYPAD_KEYS[] = {
    {SDL_SCANCODE_KP_7, 0x47, '7'},      {SDL_SCANCODE_KP_8, 0x48, '8'},
    {SDL_SCANCODE_KP_9, 0x49, '9'},      {SDL_SCANCODE_KP_4, 0x4B, '4'},
    {SDL_SCANCODE_KP_5, 0x4C, '5'},      {SDL_SCANCODE_KP_6, 0x4D, '6'},
    {SDL_SCANCODE_KP_1, 0x4F, '1'},      {SDL_SCANCODE_KP_2, 0x50, '2'},
    {SDL_SCANCODE_KP_3, 0x51, '3'},      {SDL_SCANCODE_KP_0, 0x52, '0'},
    {SDL_SCANCODE_KP_PERIOD, 0x53, '.'},
};

uint16_t word_of(uint8_t scan, unsigned char ch) {
    return static_cast<uint16_t>(scan << 8 | ch);
}

uint16_t typewriter_word(const KeyEntry& k, int keycode, int mods) {
    bool letter = k.normal >= 'a' && k.normal <= 'z';
    if (mods & KMOD_ALT) return letter || k.scancode == SDL_SCANCODE_SPACE ? word_of(k.scan, 0) : 0;
    // The layout's own character for this key, when it is plain ASCII.
    char ch = k.normal;
    if (keycode >= 0x20 && keycode < 0x7F) ch = static_cast<char>(keycode);
    bool ch_letter = ch >= 'a' && ch <= 'z';
    if (mods & KMOD_CTRL) {
        if (ch_letter) return word_of(k.scan, static_cast<unsigned char>(ch - 'a' + 1));
        if (k.scancode == SDL_SCANCODE_SPACE) return word_of(k.scan, ' ');
        if (k.scancode == SDL_SCANCODE_LEFTBRACKET) return word_of(k.scan, 0x1B);
        if (k.scancode == SDL_SCANCODE_RIGHTBRACKET) return word_of(k.scan, 0x1D);
        if (k.scancode == SDL_SCANCODE_BACKSLASH) return word_of(k.scan, 0x1C);
        return 0;
    }
    bool shift = (mods & KMOD_SHIFT) != 0;
    if (ch_letter) {
        if (shift != ((mods & KMOD_CAPS) != 0)) ch = static_cast<char>(ch - 'a' + 'A');
    } else if (shift) {
        // The US shifted character where the layout agrees with US on this key.
        if (ch == k.normal) ch = k.shifted;
    }
    return word_of(k.scan, static_cast<unsigned char>(ch));
}

}  // namespace

uint16_t sdl_bios_word(int scancode, int keycode, int mods) {
    for (const KeyEntry& k : TYPEWRITER_KEYS)
        if (k.scancode == scancode) return typewriter_word(k, keycode, mods);
    if (scancode == SDL_SCANCODE_TAB)
        return (mods & KMOD_SHIFT) ? 0x0F00 : (mods & (KMOD_CTRL | KMOD_ALT)) ? 0 : 0x0F09;
    if (scancode == SDL_SCANCODE_RETURN && (mods & KMOD_CTRL)) return 0x1C0A;
    if (scancode == SDL_SCANCODE_BACKSPACE && (mods & KMOD_CTRL)) return 0x0E7F;
    for (const KeypadKey& k : KEYPAD_KEYS) {
        if (k.scancode != scancode) continue;
        bool digits = ((mods & KMOD_NUM) != 0) != ((mods & KMOD_SHIFT) != 0);
        if (k.scan == 0x4C && !digits) return 0;  // keypad 5 without Num Lock
        return word_of(k.scan, digits ? static_cast<unsigned char>(k.digit) : 0);
    }
    for (const FixedWord& k : FIXED_KEYS)
        if (k.scancode == scancode) return k.word;
    return 0;
}

bool sdl_word_is_typed(uint16_t word) {
    unsigned char ch = static_cast<unsigned char>(word & 0xFF);
    return ch >= 0x20 && ch < 0x7F;
}

std::u32string sdl_text_characters(const char* utf8) {
    std::u32string out;
    char* units = SDL_iconv_string("UTF-32LE", "UTF-8", utf8, SDL_strlen(utf8) + 1);
    if (!units) return out;
    for (const unsigned char* u = reinterpret_cast<const unsigned char*>(units);; u += 4) {
        char32_t c = static_cast<char32_t>(u[0] | u[1] << 8 | u[2] << 16 |
                                           static_cast<uint32_t>(u[3]) << 24);
        if (c == 0) break;
        out += c;
    }
    SDL_free(units);
    return out;
}
