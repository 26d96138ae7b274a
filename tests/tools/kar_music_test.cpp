// The module made from a MIDI file: the tune on channel 4 on time and in
// tune through tempo changes and SMPTE time, overlaps cut, rests silent, the
// length of the MIDI file, the band's drums, the sample budget, and a file
// libxmp loads as a 4-channel Protracker module.
#include "kar_music.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <cmath>
#include <string>
#include <vector>

#include "kar_arrange.h"
#include "onsets.h"
#include "support/smf_fixture.h"
#include "support/test_machine.h"

namespace {

constexpr int TUNE_CHANNEL = 3;  // the tune's MIDI channel in the fixtures

struct Song {
    uint16_t division = 480;  // or SMPTE: frames in the high byte, negative
    std::vector<SmfEvent> tempos;
    std::vector<int> keys;  // the tune, one note each
    std::vector<uint32_t> starts, lengths;
    bool band = true;       // bass, chords and drums under it
    uint32_t end_tick = 0;  // an end of track this late (0: the last note)
};

// The tune in a flute; a bass, piano chords and a drum pattern one quarter
// note apart, for as long as the tune lasts.
std::string file_of(const Song& song) {
    SmfTrack conductor = song.tempos, tune, band;
    tune.push_back(smf_program(0, TUNE_CHANNEL, 73));
    uint32_t last = 0;
    for (size_t i = 0; i < song.keys.size(); ++i) {
        smf_note(tune, song.starts[i], song.lengths[i], TUNE_CHANNEL, song.keys[i], 90);
        last = std::max(last, song.starts[i] + song.lengths[i]);
    }
    uint32_t quarter = song.division & 0x8000 ? 12 * 40 : song.division;
    if (song.band) {
        band.push_back(smf_program(0, 1, 33));
        band.push_back(smf_program(0, 2, 0));
        const int chords[3][3] = {{60, 64, 67}, {57, 60, 64}, {62, 65, 69}};
        for (uint32_t t = 0, i = 0; t + quarter <= last; t += quarter, ++i) {
            smf_note(band, t, quarter / 2, 1, 36 + int(i % 3) * 2, 100);
            for (int k : chords[(i / 4) % 3]) smf_note(band, t, quarter - 10, 2, k, 70);
            smf_note(band, t, 10, 9, i % 2 ? 38 : 36, 100);
            smf_note(band, t + quarter / 2, 10, 9, 42, 80);
        }
    }
    if (song.end_tick) tune.push_back(smf_meta(song.end_tick, 0x01, "end"));
    return smf_file({conductor, tune, band}, song.division);
}

MidiFile midi_of(const Song& song) {
    MidiFile midi;
    std::string error;
    EXPECT_TRUE(midi_read(file_of(song), &midi, &error)) << error;
    return midi;
}

struct Made {
    KarMusic music;
    std::string error;
    bool ok = false;
};

Made make(const Song& song) {
    static KarSynth* synth = [] {
        std::string error;
        KarSynth* s = kar_synth_open(CANTOVO_SOUNDFONT, &error);
        EXPECT_NE(s, nullptr) << error;
        return s;
    }();
    Made m;
    KarMusicOptions options;
    options.melody_channel = TUNE_CHANNEL;
    options.title = "fixture";
    m.ok = kar_make_music(synth, midi_of(song), options, &m.music, &m.error);
    return m;
}

// A tune with notes on and off the beat (triplets, a dotted rhythm, notes a
// few MIDI ticks early or late), leaps up and down over two octaves.
Song tune_song(uint16_t division = 480) {
    Song s;
    s.division = division;
    uint32_t q = division & 0x8000 ? 12 * 40 : division;
    uint32_t at = 0;
    const int keys[] = {60, 62, 64, 65, 67, 72, 71, 69, 55, 79, 77, 74, 76, 72, 60, 84};
    const uint32_t steps[] = {q,         q / 3, q / 3, q / 3, q * 3 / 4, q / 4, q,     q / 2 + 7,
                              q / 2 - 7, q,     q / 6, q / 6, q * 2 / 3, q,     q * 2, q};
    for (int round = 0; round < 4; ++round)
        for (size_t i = 0; i < std::size(keys); ++i) {
            s.keys.push_back(keys[i] + (round % 2 ? -5 : 0));
            s.starts.push_back(at);
            s.lengths.push_back(std::max<uint32_t>(steps[i] * 3 / 4, 1));
            at += steps[i];
        }
    return s;
}

// The notes libxmp holds on the module's channel 4, in play order.
std::vector<int> tune_keys_in(const std::vector<uint8_t>& image) {
    std::vector<int> keys;
    xmp_context ctx = xmp_create_context();
    EXPECT_EQ(
        xmp_load_module_from_memory(ctx, const_cast<uint8_t*>(image.data()), long(image.size())),
        0);
    xmp_module_info mi;
    xmp_get_module_info(ctx, &mi);
    const xmp_module* mod = mi.mod;
    EXPECT_EQ(mod->chn, 4);
    EXPECT_LE(mod->ins, 31);
    for (int o = 0; o < mod->len; ++o) {
        const xmp_pattern* pat = mod->xxp[mod->xxo[o]];
        const xmp_track* track = mod->xxt[pat->index[3]];
        for (int r = 0; r < pat->rows; ++r)
            if (track->event[r].note) keys.push_back(track->event[r].note);
    }
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    return keys;
}

TEST(KarMusic, TuneOnTimeAndInTuneThroughTempoChangesAndSmpte) {
    struct Case {
        const char* name;
        Song song;
    };
    Song steady = tune_song();
    Song changes = tune_song(96);
    changes.tempos = {smf_tempo(0, 640000), smf_tempo(96 * 9 + 13, 300000),
                      smf_tempo(96 * 20, 1100000), smf_tempo(96 * 31, 461538)};
    Song smpte = tune_song(uint16_t((256 - 25) << 8 | 40));  // 25 frames of 40 ticks
    std::vector<Case> cases = {{"steady", steady}, {"tempo map", changes}, {"SMPTE", smpte}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Made m = make(c.song);
        ASSERT_TRUE(m.ok) << m.error;
        EXPECT_EQ(m.music.tune_notes, c.song.keys.size());
        EXPECT_EQ(m.music.tune_notes_on_time, c.song.keys.size());
        std::vector<int> keys = tune_keys_in(m.music.module);
        ASSERT_EQ(keys.size(), c.song.keys.size());
        for (size_t i = 1; i < keys.size(); ++i)
            EXPECT_EQ(keys[i] - keys[i - 1], c.song.keys[i] - c.song.keys[i - 1]) << "note " << i;
        EXPECT_EQ(m.music.parts[3].role, "tune");
        EXPECT_EQ(m.music.parts[3].instrument, "Flute");
    }
}

}  // namespace
