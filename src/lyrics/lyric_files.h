// The lyric list and the timed (.lyr) and untimed (.rly) lyric files.
#pragma once
#include <cstdint>

constexpr int16_t LYRIC_GROW_STEP = 50;
// The largest capacity whose array size (entries x 4) fits in 16 bits.
constexpr int16_t LYRIC_MAX_LINES = 16350;

struct LyricList {
    char** lines = nullptr;
    uint32_t* stamps = nullptr;
    int16_t line_count = 0;
    int16_t capacity = 0;
    int16_t current = -1;
    int16_t scroll_base = 0;
    int16_t scroll_index = 0;
};
extern LyricList lyric_list;

bool lyr_is_end_marker(const char* line);
// Writes the derived name into out (at least 128 bytes); false when the name
// does not fit.
bool lyr_derive_name(const char* module_name, const char* extension, char* out);
void lyr_load_timed(const char* module_name);
void lyr_load_raw(const char* module_name);
void lyr_save_timed(const char* module_name);
void lyr_free();
void lyr_free_list(LyricList* list);

// The timed lyrics read as lyr_load_timed reads them, into a list of the
// caller's, but with no fatal exit: a check of whether a song could start.
// On LYRIC_TRIAL_OK the list holds its blocks until lyr_free_list;
// otherwise nothing is held.
enum LyricTrial { LYRIC_TRIAL_OK, LYRIC_TRIAL_NO_FILE, LYRIC_TRIAL_NO_MEMORY };
LyricTrial lyr_try_load_timed(const char* module_name, LyricList* list);
