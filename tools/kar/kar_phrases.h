// Where the phrases of words without line marks end, which is where their
// lines end: where the singer breathes. The words and the tune say it: a
// long rest between two syllables, a rest in the tune before a syllable,
// a capital after a long note.
#pragma once
#include <vector>

#include "kar_words.h"

// Syllables this far apart end a phrase, held or rested, where the song's
// pace around them is less than half as slow.
constexpr double KAR_PHRASE_PAUSE_SECONDS = 2.0;

// For each of one track's syllables (by tick), whether a phrase ends before
// it (never before the first, nor inside a word). tune_channel is the
// tune's MIDI channel, or -1 when it is not known yet.
std::vector<bool> kar_phrase_ends(const MidiFile& midi, int tune_channel,
                                  const std::vector<KarSyllable>& syllables);
