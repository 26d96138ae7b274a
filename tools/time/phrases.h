// Where phrases start in a melody. What a module says about it: a note after
// a rest or after a note longer than the tune's usual one, a note on a
// strong row (a bar line, in the usual four rows a beat), and lines of about
// the same sung length.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "onsets.h"

// The evidence, each from 0 (none) to 1, that a phrase starts at an onset.
struct PhraseEvidence {
    double long_before = 0;  // the time since the note before, against the usual
    double rest_before = 0;  // silence before it, against the usual time between notes
    double strong_row = 0;   // row 0 of a pattern 1, every 8th 0.75, 4th 0.5, 2nd 0.25
};

// The middle value (the mean of the middle two for an even count); 0 for none.
double time_median(std::vector<double> values);

std::vector<PhraseEvidence> time_phrase_evidence(const std::vector<TimeOnset>& onsets);

// How much the evidence says a phrase starts there (0..1): the strongest of
// the three, a row's strength squared (a beat alone says little, a bar line
// says it).
double time_phrase_start(const PhraseEvidence& e);

// The first onset of each of line_count lines, in order: the choice that
// best puts lines at phrase starts while keeping their sung lengths (notes
// and the gaps between them, not rests) near the average. Needs at least
// line_count onsets.
std::vector<size_t> time_choose_phrases(const std::vector<TimeOnset>& onsets, size_t line_count);
