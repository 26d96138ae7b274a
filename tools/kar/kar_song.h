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

// A file the tool reads (a karaoke file, the SoundFont): its bytes, or false
// with error set to the phrase import and show both say ("cannot read it:
// No such file or directory", "is a folder").
bool kar_read_input(const std::string& path, std::string* bytes, std::string* error);
// The same check without reading the file.
bool kar_check_input(const std::string& path, std::string* error);

// Reads and understands a file without making its music (for show); false
// with error set to a phrase when the file cannot become a song. A file
// without words is understood all the same: no lines, the end marker alone.
bool kar_read_song(const std::string& bytes, const KarSongOptions& options, KarSong* song,
                   std::string* error);
// The phrase for a file without words.
extern const char* const KAR_NO_WORDS;
// The module of a song kar_read_song has read, at most module_bytes long,
// played once a verse it sings; the later verses' lines are stamped again
// where the module's own passes start. A file without words fails here.
bool kar_make_song_music(KarSynth* synth, size_t module_bytes, KarSong* song,
                         std::string* error);

// "2 verses stacked; each sung in turn, the music played 2 times" (or
// "verse 2 sung" with --verse), or "" when the file stacks none.
std::string kar_verse_note(const KarWords& words, const KarSongOptions& options);

// The warnings for characters the fonts lack, one line each.
std::vector<std::string> kar_loss_messages(const KarWords& words);
