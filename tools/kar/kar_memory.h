// The player's memory for the songs of a folder: its far heap (576 KiB)
// holds the catalogue from start-up, then on Play the song's timed lyrics
// and its module. Measured by the player's own readers on the very bytes,
// so that a tool writes only a module the player can load beside them, and
// knows which songs of a folder a longer catalogue would leave without room.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct KarMemory {
    bool catalogue_fits = false;  // the catalogue loads at all
    bool fits = false;            // and the lyrics after it
    uint32_t catalogue = 0;       // far-heap bytes the catalogue takes
    uint32_t lyrics = 0;          // and the lyric list
    uint32_t module_room = 0;     // bytes a module may claim after both
};

// The far heap as the player leaves it on Play, with this catalogue (the
// bytes of Cantovo.CAT) and this timed lyric file (the bytes of the .lyr).
// false with error set only when it cannot be measured at all.
bool kar_player_memory(const std::string& catalogue, const std::string& timed_lyrics,
                       KarMemory* out, std::string* error);

// A song of a folder's catalogue, as the player plays it from there.
struct KarFolderSong {
    std::string module;  // the name the catalogue gives, as the player reads it
    std::string title;
    std::string missing;        // a file of it the player cannot open, "" when none
    uint32_t module_bytes = 0;  // what loading the module claims
    uint32_t lyrics = 0;        // far-heap bytes of its lyric list
};

struct KarFolderRoom {
    std::vector<uint32_t> catalogue;   // far-heap bytes of each catalogue measured
    std::vector<KarFolderSong> songs;  // of the first catalogue, once a module
};

// What the lyric lists of a folder's songs took, by file, for a run that
// measures the folder again and again: a file the same since is not read.
struct KarRoomCache {
    struct Timed {
        uint64_t device = 0, inode = 0;
        int64_t size = 0, seconds = 0, nanoseconds = 0;
        uint32_t lyrics = 0;
        bool same_file(const Timed& other) const;
    };
    std::map<std::string, Timed> timed;  // by the .lyr's path
};

// The songs the first of these catalogues lists (the bytes of a
// Cantovo.CAT for the folder), each measured from its files in the folder,
// and what each catalogue takes. false with error set when it cannot be
// measured at all.
bool kar_folder_room(const std::string& folder, const std::vector<std::string>& catalogues,
                     KarFolderRoom* out, std::string* error, KarRoomCache* cache = nullptr);
// The bytes a song leaves free of the player's memory beside a catalogue
// of these far-heap bytes; less than 0 when it does not load.
int64_t kar_song_room(uint32_t catalogue, const KarFolderSong& song);

// A figure of the player's memory as the tool says it: "576 KiB",
// "12.5 KiB", and below a KiB in bytes.
std::string kar_kib(uint64_t bytes);
