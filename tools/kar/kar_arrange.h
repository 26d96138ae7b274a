// The band's arrangement: which MIDI channels the module's four channels
// carry, and each one's notes as events of sounds a sample can play.
#pragma once
#include <string>
#include <vector>

#include "kar_synth.h"
#include "midi_file.h"

// MIDI ticks to seconds through the tempo map (or the SMPTE division), at
// fractional ticks too, since the module's rows fall between them.
struct KarClock {
    std::vector<double> ticks, seconds, seconds_per_tick;  // one entry per tempo
    double quarter_ticks = 480;                            // a quarter note (SMPTE: half a second)
};
KarClock kar_clock_of(const MidiFile& midi);
double kar_seconds(const KarClock& clock, double tick);

struct KarEvent {
    double start = 0, end = 0;  // seconds
    uint32_t tick = 0;          // the MIDI tick it starts on
    int sound = 0;              // the part's sound it plays
    int note = 0;               // module note 0..35 (0 is C-1)
    double gain = 0;            // amplitude 0..1 from velocity, volume and expression
    int key = 0;                // the MIDI key it plays (the lowest of a chord)
    bool folded = false;        // moved by octaves to fit the module's range
};

struct KarPart {
    std::string role;        // "tune", "bass", "drums", "chords", "harmony"
    int midi_channel = -1;   // -1: nothing on this module channel
    std::string instrument;  // for the report
    std::vector<KarSound> sounds;
    std::vector<KarEvent> events;  // by start, none starting together
    bool ends_notes = true;        // drums ring out; the rest stop at their note-off
};

// Four parts by module channel (1..4; the fourth is the tune). The samples
// the parts need stay within budget (the module's 31). Where the band has
// more parts than the module's three channels, those that make the most of
// the file's sound are kept, each one's loudness measured with the
// synthesizer's instruments.
std::vector<KarPart> kar_arrange(KarSynth* synth, const MidiFile& midi, int melody_channel,
                                 int sample_budget);
