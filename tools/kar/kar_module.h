// The module's grid and patterns: rows on the MIDI file's beats, a speed and
// a tempo per row that keep the module's clock on the MIDI clock, and every
// event on the module tick nearest its time (a note delay inside its row).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kar_arrange.h"
#include "mod_writer.h"

// The module's clock is modelled at the player's default mixing rate, at
// which libxmp makes every tick a whole number of frames.
constexpr double KAR_FRAME_RATE = 44000.0;

struct KarVoice {
    double start = 0, end = 0;  // seconds
    uint8_t sample = 0;         // 1..31
    int note = 0;               // module note 0..35
    uint8_t volume = 64;        // 0..64
};

struct KarChannel {
    std::vector<KarVoice> voices;  // by start
    bool ends_notes = true;        // a volume of 0 where a rest follows a note
};

struct KarGrid {
    int passes = 1;  // times the order list plays the patterns
    int rows_per_quarter = 0;
    int speed = 0;                  // ticks a row, the whole song
    std::vector<int> bpm;           // each row's tempo
    std::vector<double> row_frame;  // where each row starts, and one past the last
};

// The grid for a MIDI file end_tick ticks long whose module channels start
// events at these MIDI ticks (in order, the tune's last), played passes
// times (then from the file's end rounded up to a whole quarter note); false
// with error when no grid fits in 128 orders or no speed covers the tempo
// range.
bool kar_grid_make(const KarClock& clock, double end_tick,
                   const std::vector<std::vector<double>>& channel_ticks, int passes, KarGrid* grid,
                   std::string* error);

// Fills song's patterns and orders, the patterns once each pass (its
// samples already in place, whose
// volumes are each note's default). A voice whose row and the next already
// hold a note of its channel is left out; the check after finds it missing.
void kar_module_fill(const KarGrid& grid, const std::vector<KarChannel>& channels, ModSong* song);
