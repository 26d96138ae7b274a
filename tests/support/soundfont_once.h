// The SoundFont cantovo-kar samples from, opened once for a whole test run
// (its load is the slow part) and shared by the tests that make sounds.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "kar_music.h"

inline KarSynth* test_soundfont() {
    static KarSynth* synth = [] {
        std::string error;
        KarSynth* s = kar_synth_open(CANTOVO_SOUNDFONT, &error);
        EXPECT_NE(s, nullptr) << error;
        return s;
    }();
    return synth;
}
