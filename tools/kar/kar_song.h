// One MIDI karaoke file made into a song: its words, the tune's channel and
// the module, everything that import writes and show tells, kept apart
// from the writing so that nothing is written for a file that fails.
#pragma once
#include <string>
#include <vector>

#include "kar_music.h"
#include "kar_tune.h"
#include "kar_words.h"
#include "lyric_io.h"
#include "midi_file.h"

struct KarSongOptions {
    int melody_channel = -1;  // 0..15 from --melody, -1 to find it
    KarWordsOptions words;
};

struct KarSong {
    MidiFile midi;
    KarWords words;
    KarTuneChoice tune;
    KarMusic music;
    std::vector<LytRecord> records;  // the timed file, the end marker last
};

// The file's name without its folder and extension.
std::string kar_stem(const std::string& path);

// Reads and understands a file without making its music (for show); false
// with error set to a phrase when the file cannot become a song.
bool kar_read_song(const std::string& bytes, const KarSongOptions& options, KarSong* song,
                   std::string* error);
// The module of a song kar_read_song has read, at most module_bytes long.
bool kar_make_song_music(KarSynth* synth, size_t module_bytes, KarSong* song,
                         std::string* error);
// kar_read_song, then the module and the lyric records.
bool kar_make_song(KarSynth* synth, const std::string& bytes, const KarSongOptions& options,
                   KarSong* song, std::string* error);

// The warnings for characters the fonts lack, one line each.
std::vector<std::string> kar_loss_messages(const KarWords& words);
