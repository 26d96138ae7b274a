// A Standard MIDI File as cantovo-kar reads it: every track's events on one
// time line of absolute MIDI ticks, notes paired into on/off spans, the
// whole tempo map, and the text events that may carry a karaoke file's words.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// MIDI channels are 0..15 here (channel 10, the drums, is 9); the command
// line and every message speak of them as 1..16.
constexpr int MIDI_CHANNELS = 16;
constexpr int MIDI_DRUM_CHANNEL = 9;
// A file that sets no tempo plays at 120 quarter notes a minute.
constexpr uint32_t MIDI_DEFAULT_USEC_PER_QUARTER = 500000;

struct MidiNote {
    uint32_t start = 0;  // MIDI ticks from the start of the file
    uint32_t end = 0;    // the note-off (or the end of its track when none came)
    uint8_t channel = 0;
    uint8_t key = 0;       // 0..127, 60 is middle C
    uint8_t velocity = 0;  // 1..127
    uint16_t track = 0;
};

// A program change, with the bank (controller 0) in force on its channel then.
struct MidiProgram {
    uint32_t tick = 0;
    uint8_t channel = 0;
    uint8_t program = 0;  // 0..127, General MIDI numbering less one
    uint8_t bank = 0;
};

// Controller changes the arrangement uses: 7 (volume), 10 (pan), 11
// (expression), 0 (bank select), 64 (sustain).
struct MidiControl {
    uint32_t tick = 0;
    uint8_t channel = 0;
    uint8_t controller = 0;
    uint8_t value = 0;
};

// The meta events (FF type length data) the reader and the words use. The
// text events run from MIDI_META_TEXT to MIDI_META_CUE_POINT: text,
// copyright, track name, instrument name, lyric, marker, cue point.
constexpr uint8_t MIDI_META_TEXT = 0x01;
constexpr uint8_t MIDI_META_TRACK_NAME = 0x03;
constexpr uint8_t MIDI_META_LYRIC = 0x05;
constexpr uint8_t MIDI_META_CUE_POINT = 0x07;
constexpr uint8_t MIDI_META_CHANNEL_PREFIX = 0x20;
constexpr uint8_t MIDI_META_END_OF_TRACK = 0x2F;
constexpr uint8_t MIDI_META_TEMPO = 0x51;

// A text event, its bytes as the file has them.
struct MidiText {
    uint32_t tick = 0;
    uint16_t track = 0;
    uint8_t type = 0;
    std::string bytes;
    // The channel a channel prefix gave it, 0..15, or -1: some files
    // keep each verse on one track under a channel of its own.
    int8_t channel = -1;
};

struct MidiTempo {
    uint32_t tick = 0;
    uint32_t usec_per_quarter = MIDI_DEFAULT_USEC_PER_QUARTER;
    // Microseconds times ticks a quarter from the file's start to this
    // tempo's tick (midi_read sums them), so a tick's time is one search away.
    uint64_t usec_ticks_before = 0;
};

struct MidiFile {
    int format = 0;       // 0 or 1
    int track_count = 0;  // MTrk chunks read
    // Division: ticks per quarter note, or for SMPTE time frames per second
    // (24, 25, 29 for 29.97, 30) and ticks per frame, ticks_per_quarter 0.
    uint16_t ticks_per_quarter = 0;
    int smpte_fps = 0;
    int ticks_per_frame = 0;
    std::vector<std::string> track_names;  // one per track, "" when it has none
    std::vector<MidiNote> notes;           // by start, then channel, then key
    std::vector<MidiProgram> programs;     // by tick
    std::vector<MidiControl> controls;     // by tick
    std::vector<MidiText> texts;           // by tick, then track, in file order
    std::vector<MidiTempo> tempos;         // by tick; the first is at tick 0
    uint32_t end_tick = 0;                 // the last event of any track
};

// Reads a whole file's bytes. On failure returns false with error set to a
// short phrase saying what is wrong ("no MThd header", "track 2 runs past
// the end of the file", ...); out is then unspecified.
bool midi_read(const std::string& bytes, MidiFile* out, std::string* error);

// The time of a MIDI tick in seconds from the start, through the tempo map
// (or the SMPTE division).
double midi_seconds_at(const MidiFile& midi, uint32_t tick);
// The same time exactly, as numerator / denominator seconds.
void midi_time_fraction(const MidiFile& midi, uint32_t tick, uint64_t* numerator,
                        uint64_t* denominator);

// The General MIDI name of a program 0..127 ("Acoustic Grand Piano").
const char* midi_program_name(int program);
