// Which MIDI channel carries the tune: the one whose notes start with the
// syllables, one at a time, in a singer's range, not the drums, with a
// track name like "melody" or "vocal" as a strong hint.
#pragma once
#include <string>
#include <vector>

#include "kar_words.h"
#include "midi_file.h"

struct KarChannelFigures {
    int channel = 0;  // 0..15
    int notes = 0;
    int program = -1;      // the first program change, -1 when none
    double follows = 0;    // share of syllables with a note of it starting near
    double precision = 0;  // share of its onsets in the sung part with a syllable near
    double single = 0;     // share of its notes that start with no other of it sounding
    int median_key = 0;
    double range_fit = 0;  // 1 inside a singer's range, less the further out
    bool name_hint = false;
    std::string track_name;  // the track holding most of its notes
    double score = 0;
};

struct KarTuneChoice {
    int channel = -1;  // 0..15; -1 when the file has no channel with notes
    bool given = false;
    std::string confidence;  // "sure", "fairly sure", "unsure", ...
    std::string why;
    std::vector<KarChannelFigures> channels;  // those with notes, best first
};

// given_channel 0..15 from --melody, or -1 to find it.
KarTuneChoice kar_choose_tune(const MidiFile& midi, const KarWords& words, int given_channel);
