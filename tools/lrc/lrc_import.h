// LRC in, the player's timed and untimed lyric files out.
#pragma once
#include <cstdint>
#include <string>

// The longest line the player reads whole from either lyric file.
constexpr size_t LRC_LINE_BYTES = 74;
// A line too long for the player goes on in a line this much later.
constexpr uint64_t LRC_SPLIT_STEP_MS = 10;
// Without --end or [length:], the song ends this long after its last line.
constexpr uint64_t LRC_END_AFTER_MS = 5000;

struct LrcImportRequest {
    std::string lrc_name;
    std::string module_name;
    bool has_end = false;  // --end given
    uint64_t end_ms = 0;
};

// Writes the module's .lyr and .rly files; ends the program on failure.
void lrc_import(const LrcImportRequest& request);
