// Writes 4-channel Protracker modules (signature M.K., 31 samples): the demo
// songs and the test fixtures are made with it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int MOD_ROWS = 64;
constexpr int MOD_CHANNELS = 4;
constexpr int MOD_SAMPLES = 31;

struct ModNote {
    uint8_t sample = 0;   // 1..31, 0 for none
    uint16_t period = 0;  // Amiga period, 0 for none
    uint8_t effect = 0;   // 0x0..0xF
    uint8_t param = 0;
};

struct ModSample {
    std::string name;
    std::vector<int8_t> data;  // even length, at most 131070 bytes
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint32_t loop_start = 0;   // bytes, even
    uint32_t loop_length = 0;  // bytes, even; 0 for no loop
};

struct ModPattern {
    ModNote rows[MOD_ROWS][MOD_CHANNELS];
};

struct ModSong {
    std::string title;
    std::vector<ModSample> samples;  // up to 31; sample n is samples[n - 1]
    std::vector<ModPattern> patterns;
    std::vector<uint8_t> orders;     // 1..128 pattern numbers
    uint8_t restart = 0x7F;
};

// Period of a note: 0 is C-1, 12 is C-2, 24 is C-3, up to 35 (B-3).
uint16_t mod_period(int note);

std::vector<uint8_t> mod_encode(const ModSong& song);
// Writes the module; false when the file cannot be written completely.
bool mod_write_file(const std::string& path, const ModSong& song);
