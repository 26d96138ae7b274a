// The player's memory for one song in a folder: its far heap (576 KiB)
// holds the catalogue from start-up, then on Play the song's timed lyrics
// and its module. Measured by the player's own readers on the very bytes,
// so that a tool writes only a module the player can load beside them.
#pragma once
#include <cstdint>
#include <string>

struct KarMemory {
    bool catalogue_fits = false;  // the catalogue loads at all
    bool fits = false;            // and the lyrics after it
    uint32_t catalogue = 0;    // far-heap bytes the catalogue takes
    uint32_t lyrics = 0;       // and the lyric list
    uint32_t module_room = 0;  // bytes a module may claim after both
};

// The far heap as the player leaves it on Play, with this catalogue (the
// bytes of Cantovo.CAT) and this timed lyric file (the bytes of the .lyr).
// false with error set only when it cannot be measured at all.
bool kar_player_memory(const std::string& catalogue, const std::string& timed_lyrics,
                       KarMemory* out, std::string* error);
