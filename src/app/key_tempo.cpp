// Key and tempo steps, sent to the player (heard at once while a song plays)
// and shown in the window title.
#include "app/key_tempo.h"

#include <algorithm>
#include <cstdio>

#include "app/window_title.h"
#include "player/mod_player.h"

KeyTempoState key_tempo;

namespace {

// Compared as a whole word, scan code and character, so Ctrl+H, which has the same character 8,
// does not reset.
constexpr uint16_t KEY_BACKSPACE = 0x0E08;

void apply() {
    mod_set_key(key_tempo.key);
    mod_set_tempo(key_tempo.tempo_percent);
    window_title_update();
}

// The sum is clamped as an int before narrowing: tempo 150 plus 5 gives 155 and stays at 150. A
// key pressed at the limit still counts as handled.
void step(int16_t* value, int delta, int low, int high) {
    *value = static_cast<int16_t>(std::clamp(*value + delta, low, high));
    apply();
}

}  // namespace

bool key_tempo_handle_key(uint16_t word) {
    // The character decides, so the main keyboard and the keypad agree.
    switch (word & 0xFF) {
        case '+':
        case '=':
            step(&key_tempo.key, KEY_STEP, MOD_KEY_MIN, MOD_KEY_MAX);
            return true;
        case '-':
            step(&key_tempo.key, -KEY_STEP, MOD_KEY_MIN, MOD_KEY_MAX);
            return true;
        case ']':
            step(&key_tempo.tempo_percent, TEMPO_STEP, MOD_TEMPO_MIN, MOD_TEMPO_MAX);
            return true;
        case '[':
            step(&key_tempo.tempo_percent, -TEMPO_STEP, MOD_TEMPO_MIN, MOD_TEMPO_MAX);
            return true;
        default:
            break;
    }
    if (word != KEY_BACKSPACE) return false;
    key_tempo = KeyTempoState{};
    apply();
    return true;
}

// Passes the difference so that step adds back up to the wanted key: from 2 to 9 the delta is 7,
// the sum 9, and the clamp leaves 6.
void key_tempo_set_key(int16_t key) {
    step(&key_tempo.key, key - key_tempo.key, MOD_KEY_MIN, MOD_KEY_MAX);
}

std::string key_tempo_caption_part() {
    // The longest text, like "key -6, tempo 150%", has 18 characters and fits.
    char text[32];
    bool keyed = key_tempo.key != 0;
    bool paced = key_tempo.tempo_percent != 100;
    if (keyed && paced)
        std::snprintf(text, sizeof text, "key %+d, tempo %d%%", key_tempo.key, key_tempo.tempo_percent);
    else if (keyed)
        std::snprintf(text, sizeof text, "key %+d", key_tempo.key);
    else if (paced)
        std::snprintf(text, sizeof text, "tempo %d%%", key_tempo.tempo_percent);
    else
        text[0] = 0;
    return text;
}
