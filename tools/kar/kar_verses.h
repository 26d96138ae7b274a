// Stacked verses: sheet-music exports write the syllables of every verse of
// a passage at the same ticks of one track, verse 1's first, so that read
// in order they run together ("cicity ty"). Here they come apart again.
#pragma once
#include <vector>

#include "kar_words.h"

// One track's sung syllables (by tick, file order within a tick) as its
// verses: one list when the track stacks none. A tick with one syllable is
// every verse's (a chorus written once); a verse number ("1. ") and a
// syllable that holds only breaks go with the syllable after them.
std::vector<std::vector<KarSyllable>> kar_unstack_verses(const std::vector<KarSyllable>& syllables);
