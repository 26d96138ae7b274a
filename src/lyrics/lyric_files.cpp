// Placeholder until the lyric files land.
#include "lyrics/lyric_files.h"

LyricList lyric_list;
bool lyr_is_end_marker(const char*) { return false; }
bool lyr_derive_name(const char*, const char*, char*) { return false; }
void lyr_load_timed(const char*) {}
void lyr_load_raw(const char*) {}
void lyr_save_timed(const char*) {}
void lyr_free() {}
