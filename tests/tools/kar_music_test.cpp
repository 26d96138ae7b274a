// The module made from a MIDI file: the tune on channel 4 on time and in
// tune through tempo changes and SMPTE time, overlaps cut, rests silent, the
// length of the MIDI file, the band's drums, the sample budget, and a file
// libxmp loads as a 4-channel Protracker module.
#include "kar_music.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "sing/sing_tune.h"
#include "kar_arrange.h"
#include "onsets.h"
#include "player/mod_player.h"
#include "support/smf_fixture.h"
#include "support/soundfont_once.h"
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
    KarSynth* synth = test_soundfont();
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

namespace {

class KarMusicScan : public MachineTest {};

TimeScan scan_of(const KarMusic& music) {
    std::string bytes(music.module.begin(), music.module.end());
    EXPECT_TRUE(write_file("song.mod", bytes));
    TimeScanRequest request;
    request.module_name = "song.mod";
    request.channel = 3;
    request.rate = 44000;
    return time_scan(request);
}

double ms(uint64_t frame) {
    return frame / 44.0;
}

// A module tick at a steady tempo of qpm quarter notes a minute.
double tick_ms_of(const KarMusic& music, double qpm) {
    return 60000.0 / (qpm * music.rows_per_quarter * music.speed);
}

TEST_F(KarMusicScan, LaterNoteCutsTheEarlierAndRestsAreSilent) {
    // 120 quarters a minute, 480 ticks a quarter: a tick of the MIDI file is
    // 1/960 s. B starts while A sounds; C follows a rest; D ends the tune.
    Song s;
    s.band = false;
    s.keys = {60, 64, 67, 72};
    s.starts = {0, 480, 1440, 1920};
    s.lengths = {720, 480, 240, 480};
    Made m = make(s);
    ASSERT_TRUE(m.ok) << m.error;
    TimeScan scan = scan_of(m.music);
    ASSERT_EQ(scan.onsets.size(), 4u);
    double tick_ms = tick_ms_of(m.music, 120);
    EXPECT_EQ(scan.onsets[0].end_frame, scan.onsets[1].frame);
    EXPECT_NEAR(ms(scan.onsets[1].end_frame), 1000, tick_ms);
    EXPECT_NEAR(ms(scan.onsets[2].frame), 1500, tick_ms);
    EXPECT_NEAR(ms(scan.onsets[2].end_frame), 1750, tick_ms);
    EXPECT_NEAR(ms(scan.onsets[3].end_frame), 2500, tick_ms);
}

TEST_F(KarMusicScan, AsLongAsTheMidiFileWithItsLeadingSilence) {
    struct Case {
        const char* name;
        uint32_t first;     // the tune's first note
        uint32_t end_tick;  // the end of the track (0: the last note)
    };
    // 480 ticks a quarter at 100 quarters a minute: 0.00125 s a tick.
    const Case cases[] = {
        {"starts at once", 0, 0}, {"two seconds in", 1600, 0}, {"long silent end", 800, 40000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song s = tune_song();
        s.tempos = {smf_tempo(0, 600000)};
        for (uint32_t& t : s.starts) t += c.first;
        s.end_tick = c.end_tick;
        MidiFile midi = midi_of(s);
        Made m = make(s);
        ASSERT_TRUE(m.ok) << m.error;
        double midi_seconds = midi_seconds_at(midi, midi.end_tick);
        EXPECT_NEAR(m.music.seconds, midi_seconds, std::max(0.5, 0.01 * midi_seconds));
        TimeScan scan = scan_of(m.music);
        ASSERT_FALSE(scan.onsets.empty());
        EXPECT_NEAR(ms(scan.onsets[0].frame), c.first * 1.25, tick_ms_of(m.music, 100));
    }
}

}  // namespace

namespace {

// The fundamental of a sound, from the strongest autocorrelation between
// 100 and 1000 Hz, its lag refined between whole samples by a parabola.
double pitch_hz(const std::vector<float>& x, int rate) {
    auto correlation = [&](int lag) {
        double sum = 0;
        for (size_t i = 0; i + lag < x.size(); ++i) sum += x[i] * x[i + lag];
        return sum;
    };
    double best = 0;
    int best_lag = 0;
    for (int lag = rate / 1000; lag <= rate / 100; ++lag)
        if (double c = correlation(lag); c > best) best = c, best_lag = lag;
    if (!best_lag) return 0;
    double before = correlation(best_lag - 1), after = correlation(best_lag + 1);
    double shift = 0.5 * (before - after) / (before - 2 * best + after);
    return rate / (best_lag + shift);
}

// The module's fourth channel alone, through libxmp in Protracker mode.
std::vector<float> tune_sound(const std::vector<uint8_t>& image, double from_s, double to_s) {
    constexpr int RATE = 44100;
    std::vector<float> out;
    xmp_context ctx = xmp_create_context();
    EXPECT_EQ(
        xmp_load_module_from_memory(ctx, const_cast<uint8_t*>(image.data()), long(image.size())),
        0);
    xmp_start_player(ctx, RATE, XMP_FORMAT_MONO);
    xmp_set_player(ctx, XMP_PLAYER_MODE, XMP_MODE_PROTRACKER);
    for (int c = 0; c < 3; ++c) xmp_channel_mute(ctx, c, 1);
    size_t at = 0;
    while (at < size_t(to_s * RATE)) {
        xmp_play_frame(ctx);
        xmp_frame_info fi;
        xmp_get_frame_info(ctx, &fi);
        const int16_t* s = static_cast<const int16_t*>(fi.buffer);
        for (int i = 0; i < fi.buffer_size / 2; ++i, ++at)
            if (at >= size_t(from_s * RATE) && at < size_t(to_s * RATE))
                out.push_back(s[i] / 32768.0f);
    }
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    return out;
}

TEST(KarMusic, TheTuneSoundsAtTheSoundFontsPitch) {
    // A4, E4 and A3 well apart: each heard at the pitch the SoundFont's flute
    // plays it at, not only at the right interval.
    Song s;
    s.band = false;
    s.keys = {69, 64, 57};
    s.starts = {0, 1920, 3840};
    s.lengths = {1800, 1800, 1800};
    Made m = make(s);
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.music.tune_octave_shift, 0);
    std::string error;
    KarSynth* synth = kar_synth_open(CANTOVO_SOUNDFONT, &error);
    ASSERT_NE(synth, nullptr) << error;
    for (int i = 0; i < 3; ++i) {
        KarSample flute = kar_synth_render(synth, {false, 73, {s.keys[i]}}, 20000);
        std::vector<float> own;
        for (size_t j = 5000; j < 10000; ++j) own.push_back(flute.sample.data[j] / 128.0f);
        double expected = pitch_hz(own, int(KAR_SAMPLE_RATE));
        double heard = pitch_hz(tune_sound(m.music.module, 2.0 * i + 0.3, 2.0 * i + 0.6), 44100);
        // Within 10 cents: the period table rounds by up to 5.
        EXPECT_NEAR(heard / expected, 1.0, 0.006) << "note " << i << ": " << heard << " Hz";
    }
    kar_synth_close(synth);
}

TEST(KarMusic, ASoundsSampleIsTheSameWhateverWasSampledBefore) {
    // A flute note sampled by a fresh synthesizer, and again after a loud
    // held chord, a ringing piano and a measure of energy: nothing of them
    // may open the flute's sample or set its peak (its volume).
    std::string error;
    KarSynth* fresh = kar_synth_open(CANTOVO_SOUNDFONT, &error);
    ASSERT_NE(fresh, nullptr) << error;
    KarSound flute{false, 73, {72}};
    KarSample alone = kar_synth_render(fresh, flute, 20000);
    kar_synth_close(fresh);
    KarSynth* used = test_soundfont();
    ASSERT_NE(used, nullptr);
    kar_synth_render(used, {false, 81, {48, 55, 60, 64}}, 20000);
    kar_synth_render(used, {false, 0, {40, 52}}, 20000);
    kar_synth_energy(used, {false, 30, {45}}, 0.7);
    KarSample after = kar_synth_render(used, flute, 20000);
    EXPECT_NEAR(after.peak, alone.peak, alone.peak * 0.001);
    ASSERT_EQ(after.sample.data.size(), alone.sample.data.size());
    // Within a step of 8 bits: the synthesizer's voices keep a trace too
    // small to matter.
    size_t differ = 0;
    for (size_t i = 0; i < alone.sample.data.size(); ++i)
        differ += std::abs(after.sample.data[i] - alone.sample.data[i]) > 1;
    EXPECT_EQ(differ, 0u) << "of " << alone.sample.data.size() << " samples";
}

TEST(KarMusic, DrumsMappedAndSamplesWithinTheModulesBudget) {
    // A busy band: chords of many shapes, drum sets of many kinds, so that
    // more sounds are asked for than a module holds.
    Song s = tune_song();
    SmfTrack extra;
    for (uint32_t i = 0; i < 64; ++i) {
        uint32_t t = i * 240;
        for (int k = 0; k < 3; ++k)
            smf_note(extra, t, 200, 4, 48 + int(i % 12) + k * int(2 + i % 5), 80);
        smf_note(extra, t, 30, 9, 35 + int(i % 20), 90);
        smf_note(extra, t, 30, 9, 42, 70);
    }
    MidiFile midi = midi_of(s);
    MidiFile more;
    std::string error;
    ASSERT_TRUE(midi_read(smf_file({extra}, 480), &more, &error)) << error;
    midi.notes.insert(midi.notes.end(), more.notes.begin(), more.notes.end());
    std::stable_sort(midi.notes.begin(), midi.notes.end(),
                     [](const MidiNote& a, const MidiNote& b) { return a.start < b.start; });

    KarSynth* synth = kar_synth_open(CANTOVO_SOUNDFONT, &error);
    ASSERT_NE(synth, nullptr) << error;
    std::vector<KarPart> parts = kar_arrange(synth, midi, TUNE_CHANNEL, 31);
    size_t sounds = 0;
    for (const KarPart& p : parts) sounds += p.sounds.size();
    EXPECT_LE(sounds, 31u);
    EXPECT_EQ(parts[1].role, "drums");
    EXPECT_EQ(parts[1].midi_channel, 9);
    for (const char* kind : {"kick", "snare", "closed hat"})
        EXPECT_NE(parts[1].instrument.find(kind), std::string::npos) << parts[1].instrument;
    // A kick plays a sound that holds a kick.
    for (const KarEvent& e : parts[1].events)
        if (e.key == 36) {
            const std::vector<int>& keys = parts[1].sounds[e.sound].keys;
            EXPECT_NE(std::find(keys.begin(), keys.end(), 36), keys.end());
        }
    EXPECT_EQ(parts[0].role, "bass");
    EXPECT_EQ(parts[0].instrument, "Electric Bass (finger)");

    KarMusic music;
    KarMusicOptions options;
    options.melody_channel = TUNE_CHANNEL;
    ASSERT_TRUE(kar_make_music(synth, midi, options, &music, &error)) << error;
    kar_synth_close(synth);
    EXPECT_LE(music.samples, 31);
    // The player keeps the module in its 576 KiB of conventional memory.
    EXPECT_LE(music.module.size(), 448u * 1024);
    EXPECT_EQ(tune_keys_in(music.module).size(), s.keys.size());
}

TEST(KarMusic, FilesThatCannotBecomeAModule) {
    struct Case {
        const char* name;
        Song song;
        int melody;
        const char* error;
    };
    Song tune = tune_song();
    Song endless = tune_song();
    endless.band = false;
    endless.end_tick = 480 * 8200;  // more quarter notes than 128 patterns have rows
    Song wide = tune_song();
    wide.tempos = {smf_tempo(0, 3000000), smf_tempo(480 * 8, 100000)};  // 20 and 600 a minute
    const Case cases[] = {
        {"no notes on the channel", tune, 5, "no notes on the tune's channel 6"},
        {"too long", endless, TUNE_CHANNEL, "too long for a module"},
        {"tempo range", wide, TUNE_CHANNEL, "wider than one module speed covers"}};
    std::string error;
    KarSynth* synth = kar_synth_open(CANTOVO_SOUNDFONT, &error);
    ASSERT_NE(synth, nullptr) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KarMusic music;
        KarMusicOptions options;
        options.melody_channel = c.melody;
        EXPECT_FALSE(kar_make_music(synth, midi_of(c.song), options, &music, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    kar_synth_close(synth);
    EXPECT_EQ(kar_synth_open("/nonexistent.sf2", &error), nullptr);
    EXPECT_NE(error.find("no SoundFont at /nonexistent.sf2"), std::string::npos) << error;
}

// The score's tune of a module cantovo-kar made is the MIDI file's melody:
// each note at the pitch of its key, from the pitch the SoundFont's sample
// has in the module and the period it is played at, with the band's drums
// and chords on channels of their own.
TEST_F(KarMusicScan, TheScoresTuneIsTheMelodyAtItsOwnPitch) {
    Song s;
    s.keys = {60, 62, 64, 65, 67, 69, 71, 72, 67, 64, 55, 60};
    for (size_t i = 0; i < s.keys.size(); ++i) {
        s.starts.push_back(static_cast<uint32_t>(i) * 480);
        s.lengths.push_back(400);
    }
    Made m = make(s);
    ASSERT_TRUE(m.ok) << m.error;
    ASSERT_EQ(m.music.tune_notes_folded, 0u);
    ASSERT_TRUE(write_file("song.mod", std::string(m.music.module.begin(), m.music.module.end())));
    mod_init();
    uint16_t status = MOD_OK;
    mod_play("song.mod", 0, 1, 44000, 7, &status);
    ASSERT_EQ(status, MOD_OK);
    SingTune tune;
    ASSERT_TRUE(sing_tune_build(3, 0, {}, 600.0, &tune));
    mod_stop();
    ASSERT_EQ(tune.notes.size(), s.keys.size());
    for (size_t i = 0; i < s.keys.size(); ++i) {
        // Within a quarter semitone: the period table and the sample's own
        // tuning leave a few cents.
        EXPECT_NEAR(tune.notes[i].midi, s.keys[i] + 12 * m.music.tune_octave_shift, 0.25) << "note " << i;
        // A quarter note apart at 120 a minute, to a module tick.
        if (i > 0) {
            EXPECT_NEAR(tune.notes[i].start - tune.notes[i - 1].start, 0.5, 0.021) << "note " << i;
        }
    }
}

}  // namespace
