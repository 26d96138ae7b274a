// The music of a song made from a MIDI karaoke file: a 4-channel Protracker
// module whose fourth channel carries the tune note for note and whose other
// three carry the band, with instruments sampled from a General MIDI
// SoundFont.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "midi_file.h"

// A SoundFont opened once and reused for every file of a run.
struct KarSynth;
KarSynth* kar_synth_open(const std::string& soundfont_path, std::string* error);
void kar_synth_close(KarSynth* synth);

// The most a module takes when the player's memory leaves more: the
// catalogue and the lyrics keep the rest of its 576 KiB.
constexpr size_t KAR_MODULE_BYTES = 448 * 1024;

struct KarMusicOptions {
    int melody_channel = 0;  // MIDI channel 0..15 that carries the tune
    std::string title;       // the module's title (cut to 20 bytes)
    // The module's size at most: its samples are made shorter to keep in it.
    size_t module_bytes = KAR_MODULE_BYTES;
    // Times the music plays (a verse each): the order list plays the
    // patterns again, at no cost in memory, from the file's end rounded up
    // to a whole quarter note.
    int passes = 1;
};

// What one module channel carries.
struct KarMusicPart {
    int mod_channel = 0;     // 1..4 as the module stores them; 4 is the tune
    int midi_channel = -1;   // 0..15, -1 when the channel is unused
    std::string role;        // "tune", "bass", "drums", "chords", ...
    std::string instrument;  // e.g. "Acoustic Grand Piano" or "kick, snare, hats"
};

struct KarMusic {
    std::vector<uint8_t> module;      // the .mod file's bytes
    std::vector<KarMusicPart> parts;  // four, by module channel
    double seconds = 0;               // how long the module plays (libxmp, Protracker mode)
    double midi_seconds = 0;          // how long the MIDI file lasts
    // Where the second pass starts, in frames at KAR_FRAME_RATE (the
    // module's own rows, as the player plays them); the end when one pass.
    uint64_t pass_frames = 0;
    // Octaves the tune was moved to fit the module's range: 0, since its
    // sample is rendered inside the tune's range and every note plays at its
    // own pitch; a tune wider than three octaves folds its outer notes.
    int tune_octave_shift = 0;
    uint64_t tune_notes = 0;          // every note on the tune's channel, on every pass
    uint64_t tune_notes_on_time = 0;  // heard within one module tick of its MIDI time
    uint64_t tune_notes_folded = 0;   // moved by octaves beyond the shift (range)
    // Tune notes starting less than a module tick after another of the tune
    // (a chord on its channel): one channel sounds one of them, the highest.
    uint64_t tune_notes_together = 0;
    int rows_per_quarter = 0;  // the grid: rows a quarter note, module ticks a row
    int speed = 0;
    int samples = 0;  // samples the module uses (at most 31)
};

// Makes the module; false with error set when the file cannot become one
// (no notes on the tune's channel, too long for 128 patterns played as many
// passes as asked, a tempo range no single speed covers, no module of it
// within module_bytes).
bool kar_make_music(KarSynth* synth, const MidiFile& midi, const KarMusicOptions& options,
                    KarMusic* out, std::string* error);
