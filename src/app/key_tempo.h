// The singer's key and pace: keys beside the mouse controls move the music
// by semitones and play it faster or slower, for this song and the next,
// until changed or put back. The window title shows them when they are not
// the song's own.
#pragma once
#include <cstdint>
#include <string>

constexpr int16_t KEY_STEP = 1;     // semitones
constexpr int16_t TEMPO_STEP = 5;   // percent

struct KeyTempoState {
    int16_t key = 0;             // -6..+6 semitones
    int16_t tempo_percent = 100;  // 50..150
};
extern KeyTempoState key_tempo;

// A key word from the keyboard: true when it was one of the key or tempo
// keys (+ = keypad + up, - keypad - down, ] faster, [ slower, Backspace both
// back), and then it has been acted on.
bool key_tempo_handle_key(uint16_t word);
// The title's part for them: "key -2, tempo 80%", "key +3", "tempo 80%", or
// empty while both are the song's own.
std::string key_tempo_caption_part();
// Sets the key (clamped to its range) as the keys would, heard at once.
void key_tempo_set_key(int16_t key);
