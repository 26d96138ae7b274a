// The MOD player binding, through its four operations and the audio it
// renders on the headless machine.
#include "player/mod_player.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "app/tick_clock.h"
#include "platform/audio.h"
#include "platform/farheap.h"
#include "platform/pit.h"
#include "support/mod_fixtures.h"
#include "support/test_machine.h"

namespace {

// Frames a second asked of the player unless a test passes its own rate. Frame counts below are
// written as fractions of it, so RATE / 2 is half a second of sound.
constexpr uint16_t RATE = 22050;
constexpr int16_t MONO_DEVICE = 7;
constexpr int16_t STEREO_DEVICE = 4;

// Plays modules through the real binding on the headless machine. Sound moves on only as a test
// pulls frames, so levels, ticks and song position can be checked against an exact frame count
// instead of the wall clock.
class ModPlayerTest : public PlayerTest {
protected:

    // The defaults are the plainest case: end mode 0 lets the song stop at its end, skip 1 leaves
    // effect A out, and the device is mono.
    static uint16_t play(const std::string& name, int16_t end_mode = 0, int16_t skip = 1,
                         uint16_t rate = RATE, int16_t device = MONO_DEVICE) {
        // Starts at 0xFFFF so that a mod_play that writes no status gives a fixed value back, not
        // whatever was in memory.
        uint16_t status = 0xFFFF;
        mod_play(name.c_str(), end_mode, skip, rate, device, &status);
        return status;
    }

    // Gives the name back so a test can write and play in one go. The check is an EXPECT because
    // an ASSERT cannot be used in a function that returns a value.
    static std::string write_song(const std::string& name, const ModSong& song) {
        EXPECT_TRUE(mod_write_file(name, song));
        return name;
    }

    // Amplitude of each module channel's tone in mono audio.
    static std::vector<double> channel_amplitudes(const std::vector<int16_t>& audio, int rate = RATE) {
        // Stereo audio is folded to one channel first, using the channel count the headless device
        // reports, so the same measurement serves both layouts.
        std::vector<double> mono = audio_mono(audio, headless_audio_channels());
        std::vector<double> amps;
        // The fixture gives each module channel a tone of its own pitch, so measuring at that
        // pitch tells the channels apart in the mix. Index c of the result is module channel c +
        // 1.
        for (uint16_t period : FIXTURE_PERIODS)
            amps.push_back(tone_amplitude(mono, rate, fixture_tone_hz(period)));
        return amps;
    }
};

TEST_F(ModPlayerTest, PlaysAFourChannelModuleAsSound) {
    write_song("song.mod", fixture_four_tones());
    ASSERT_EQ(play("song.mod"), MOD_OK);
    ASSERT_TRUE(audio_is_open());
    EXPECT_EQ(headless_audio_rate(), RATE);
    std::vector<int16_t> audio = pull_frames(RATE / 2);
    std::vector<double> amps = channel_amplitudes(audio);
    // In these tests an amplitude above 500 means a channel sounds and one below 5 means it is
    // silent. The wide gap keeps leakage between the tones from deciding a result.
    for (int c = 0; c < 4; ++c) EXPECT_GT(amps[c], 500.0) << "channel " << c + 1;
    mod_stop();
    EXPECT_FALSE(audio_is_open());
}

struct LoadCase {
    const char* what;
    std::string bytes;  // written as the file; "<dir>" makes a directory
};

TEST_F(ModPlayerTest, FilesThatAreNoPlayableModuleGiveLoadFailed) {
    std::vector<uint8_t> good = mod_encode(fixture_four_tones());
    std::string image(good.begin(), good.end());
    std::string eight = image;
    eight.replace(1080, 4, "8CHN");
    std::string six = image;
    six.replace(1080, 4, "6CHN");
    const LoadCase cases[] = {
        {"empty file", ""},
        {"text file", "This is not a module, only a line of text.\r\n"},
        {"zeroes", std::string(4000, '\0')},
        {"cut inside the header", image.substr(0, 600)},
        {"cut inside the patterns", image.substr(0, 1084 + 512)},
        {"eight channels", eight},
        {"six channels", six},
        {"directory", "<dir>"},
    };
    for (const LoadCase& c : cases) {
        std::string name = std::string("case-") + std::to_string(&c - cases) + ".mod";
        if (c.bytes == "<dir>")
            ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
        else
            write_file(name, c.bytes);
        uint32_t free_before = farheap_free_bytes();
        EXPECT_EQ(mod_check(name.c_str()), MOD_LOAD_FAILED) << c.what;
        EXPECT_EQ(play(name), MOD_LOAD_FAILED) << c.what;
        EXPECT_FALSE(audio_is_open()) << c.what;
        EXPECT_EQ(pit_get_vector(), &pit_system_handler) << c.what << ": timer untouched";
        EXPECT_EQ(farheap_free_bytes(), free_before) << c.what;
    }
    EXPECT_EQ(mod_check("no-such-file.mod"), MOD_LOAD_FAILED);
    EXPECT_EQ(play("no-such-file.mod"), MOD_LOAD_FAILED);
    // Nothing was left half started: a good module plays after all of them.
    write_song("good.mod", fixture_four_tones());
    EXPECT_EQ(mod_check("good.mod"), MOD_OK);
    EXPECT_EQ(play("good.mod"), MOD_OK);
}

TEST_F(ModPlayerTest, EveryFourChannelSignaturePlays) {
    std::vector<uint8_t> good = mod_encode(fixture_four_tones());
    for (const char* signature : {"M.K.", "M!K!", "FLT4", "4CHN"}) {
        std::string image(good.begin(), good.end());
        image.replace(1080, 4, signature);
        write_file("song.mod", image);
        ASSERT_EQ(play("song.mod"), MOD_OK) << signature;
        // Index 3 is module channel 4, the last of each row, so its tone shows that the file was
        // read as four channels wide.
        EXPECT_GT(channel_amplitudes(pull_frames(RATE / 4))[3], 500.0) << signature;
        mod_stop();
    }
}

// Sample data comes last in a module, so dropping 8 bytes shortens a sample and leaves header and
// patterns whole. That is accepted, while a cut inside the patterns gives MOD_LOAD_FAILED.
TEST_F(ModPlayerTest, ModuleCutInsideItsSamplesStillPlays) {
    std::vector<uint8_t> good = mod_encode(fixture_four_tones());
    write_file("cut.mod", std::string(good.begin(), good.end() - 8));
    EXPECT_EQ(play("cut.mod"), MOD_OK);
}

TEST_F(ModPlayerTest, InvertLoopOnASampleTheFileCutsOffPlaysSafely) {
    // A looped sample whose data the file no longer holds, played with the
    // invert loop (EFx), which writes into the sample's loop as it goes. The
    // file ends right after the patterns.
    ModSong song;
    ModSample looped = fixture_square_sample();
    // resize fills just the added bytes with 50. The loop then covers the second half, 2570 + 2570
    // = 5140, and ends exactly where the sample data does.
    looped.data.resize(5140, 50);
    looped.loop_start = 2570;
    looped.loop_length = 2570;
    song.samples.push_back(looped);
    ModPattern p{};
    // Row 0 starts sample 1 with the effect at its highest parameter. The later rows carry no
    // sample and no period, so the note goes on and the effect keeps running instead of
    // restarting.
    p.rows[0][1] = ModNote{1, 428, 0xE, 0xFF};
    for (int row = 1; row < MOD_ROWS; ++row) p.rows[row][1] = ModNote{0, 0, 0xE, 0xFF};
    song.patterns.push_back(p);
    song.orders = {0};
    std::vector<uint8_t> bytes = mod_encode(song);
    constexpr size_t HEADER_AND_ONE_PATTERN = 1084 + 1024;
    // Shows that there is sample data beyond the cut at 2108 bytes. Without it the file would not
    // be cut at all, and the end iterator below could run past the buffer.
    ASSERT_GT(bytes.size(), HEADER_AND_ONE_PATTERN);
    write_file("cut.mod", std::string(bytes.begin(), bytes.begin() + HEADER_AND_ONE_PATTERN));
    for (int16_t end_mode : {0, 1}) {
        ASSERT_EQ(play("cut.mod", end_mode), MOD_OK);
        EXPECT_TRUE(audio_silent(pull_frames(RATE * 3))) << "no sample data, no sound";
        mod_stop();
    }
}

TEST_F(ModPlayerTest, StartWhilePlayingIsBusyAndLeavesTheSongPlaying) {
    write_song("a.mod", fixture_four_tones());
    // The mask 0x1 leaves just channel 1 in this song. Had it replaced the first one, channels 2
    // to 4 would fall silent and the amplitude check at the end would show it.
    write_song("b.mod", fixture_four_tones(1, 0x1));
    ASSERT_EQ(play("a.mod"), MOD_OK);
    uint32_t free_playing = farheap_free_bytes();
    EXPECT_EQ(play("b.mod"), MOD_BUSY);
    EXPECT_EQ(farheap_free_bytes(), free_playing) << "nothing more was loaded";
    std::vector<double> amps = channel_amplitudes(pull_frames(RATE / 2));
    for (int c = 0; c < 4; ++c) EXPECT_GT(amps[c], 500.0) << "still the first song, channel " << c + 1;
}

TEST_F(ModPlayerTest, ModuleMemoryComesFromTheFarHeapAndGoesBackOnStop) {
    std::string name = write_song("song.mod", fixture_four_tones(3));
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    uint32_t start = farheap_free_bytes();
    ASSERT_EQ(play(name), MOD_OK);
    // The module costs exactly its file size in far memory, with no extra for bookkeeping. The
    // test for too little room relies on the same figure.
    EXPECT_EQ(farheap_free_bytes(), start - static_cast<uint32_t>(st.st_size));
    pull_frames(RATE / 4);
    mod_stop();
    EXPECT_EQ(farheap_free_bytes(), start);
}

TEST_F(ModPlayerTest, NoRoomForTheModuleGivesNoMemoryAndNothingPlays) {
    std::string name = write_song("song.mod", fixture_four_tones(3));
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    farheap_set_capacity(static_cast<uint32_t>(st.st_size) - 1);
    EXPECT_EQ(mod_check(name.c_str()), MOD_NO_MEMORY);
    EXPECT_EQ(play(name), MOD_NO_MEMORY);
    EXPECT_FALSE(audio_is_open());
    EXPECT_EQ(farheap_free_bytes(), static_cast<uint32_t>(st.st_size) - 1);
    farheap_set_capacity(static_cast<uint32_t>(st.st_size));
    EXPECT_EQ(mod_check(name.c_str()), MOD_OK) << "exactly enough room";
    EXPECT_EQ(farheap_free_bytes(), static_cast<uint32_t>(st.st_size)) << "the check keeps nothing";
    EXPECT_FALSE(audio_is_open());
    EXPECT_EQ(play(name), MOD_OK) << "exactly enough room";
}

TEST_F(ModPlayerTest, TimerIsTakenOverWhilePlayingAndGivenBackOnStop) {
    tick_install();
    // The hook goes in before the song starts, so the vector the player finds is tick_interrupt
    // and not the system handler. Stopping must bring back the one it found.
    ASSERT_EQ(pit_get_vector(), &tick_interrupt);
    write_song("song.mod", fixture_four_tones());
    ASSERT_EQ(play("song.mod"), MOD_OK);
    EXPECT_NE(pit_get_vector(), &tick_interrupt);
    // A timer interrupt now reaches the player, not the tick hook.
    uint32_t before = tick_count.load();
    // The interrupt comes without any audio being pulled. The count must stay put, because during
    // a song the ticks follow the frames rendered and not the raw timer.
    headless_fire_tick();
    EXPECT_EQ(tick_count.load(), before);
    mod_stop();
    EXPECT_EQ(pit_get_vector(), &tick_interrupt);
    mod_stop();  // nothing plays: nothing changes
    EXPECT_EQ(pit_get_vector(), &tick_interrupt);
    tick_remove();
    EXPECT_EQ(pit_get_vector(), &pit_system_handler);
}

TEST_F(ModPlayerTest, TicksFollowTheAudioRenderedAtEveryRate) {
    tick_install();
    write_song("song.mod", fixture_four_tones());
    for (uint16_t rate : {uint16_t{5000}, uint16_t{22050}, uint16_t{44000}}) {
        ASSERT_EQ(play("song.mod", 0, 1, rate), MOD_OK) << rate;
        // Reset after the start, so the count and the pulled frames begin together. The allowed
        // error is one tick over the whole 20 seconds, whatever the rate.
        tick_reset();
        uint32_t system_before = pit_system_ticks();
        constexpr int SECONDS = 20;
        // Odd piece sizes, so tick boundaries fall inside pieces.
        pull_frames(rate * SECONDS, 777);
        double expected = SECONDS * PIT_TICK_HZ;
        EXPECT_NEAR(static_cast<double>(tick_count.load()), expected, 1.0) << rate;
        // Both counters advance by the same number, so ticks made from audio go through the hook
        // and on to the system handler, with none lost or doubled on the way.
        EXPECT_EQ(pit_system_ticks() - system_before, tick_count.load())
            << "the hook still chains to the system's handler";
        mod_stop();
    }
}

TEST_F(ModPlayerTest, AfterFiveMinutesTheClockIsWithinOneTickOfTheAudio) {
    tick_install();
    write_song("song.mod", fixture_four_tones(4));
    ASSERT_EQ(play("song.mod", 1, 1, 44000), MOD_OK);  // loops: music all along
    tick_reset();
    for (int second = 1; second <= 300; ++second) {
        pull_frames(44000, 1024);
        // The tolerance stays at one tick while the time grows, so a small steady error shows up.
        // A clock off by a quarter of a tick a minute passes the first checks and fails at 300
        // seconds.
        if (second % 60 == 0) {
            EXPECT_NEAR(static_cast<double>(tick_count.load()), second * PIT_TICK_HZ, 1.0) << second;
        }
    }
}

TEST_F(ModPlayerTest, TicksCountOnlyTheAudioAlreadyHeard) {
    tick_install();
    write_song("song.mod", fixture_four_tones());
    ASSERT_EQ(play("song.mod", 0, 1, 44000), MOD_OK);
    tick_reset();
    // A tenth of a second still sits in the device.
    headless_set_audio_queue(4400);
    pull_frames(44000 * 10, 1000);
    // Ten seconds were pulled, but 4400 frames at 44000 Hz are still queued, so 9.9 seconds have
    // been heard.
    EXPECT_NEAR(static_cast<double>(tick_count.load()), 9.9 * PIT_TICK_HZ, 1.0);
}

TEST_F(ModPlayerTest, RatesOutsideTheRangeAreClampedWithOneNote) {
    write_song("song.mod", fixture_four_tones());
    struct RateCase {
        uint16_t asked, used;
    };
    testing::internal::CaptureStderr();
    // Both limits are asked for exactly and from one step outside. Four of the six requests are
    // out of range, and 0 comes first because the single note is expected to name it.
    for (RateCase c : {RateCase{0, 5000}, RateCase{4999, 5000}, RateCase{5000, 5000},
                       RateCase{44000, 44000}, RateCase{44001, 44000}, RateCase{65535, 44000}}) {
        ASSERT_EQ(play("song.mod", 0, 1, c.asked), MOD_OK) << c.asked;
        EXPECT_EQ(headless_audio_rate(), c.used) << c.asked;
        EXPECT_FALSE(audio_silent(pull_frames(c.used / 10))) << c.asked;
        mod_stop();
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("0 Hz"), std::string::npos) << err;
    // The first line break must be the last character. An empty capture would pass this line too,
    // since both sides would then be npos, so the check for "0 Hz" above is what shows that
    // something was written.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line only: " << err;
}

TEST_F(ModPlayerTest, StereoDevicesGetTwoChannelsTheOthersOne) {
    write_song("song.mod", fixture_four_tones());
    for (int16_t device : {0, 1, 2, 3, 4, 5, 7, 10, 11, 12, 13}) {
        ASSERT_EQ(play("song.mod", 0, 1, RATE, device), MOD_OK) << device;
        // The condition groups as (4 or 10) ? 2 : 1, so devices 4 and 10 are stereo and the others
        // listed are mono.
        EXPECT_EQ(headless_audio_channels(), device == 4 || device == 10 ? 2 : 1) << device;
        EXPECT_FALSE(audio_silent(pull_frames(RATE / 10))) << device;
        mod_stop();
    }
}


// Levels: argument k of mod_set_volumes belongs to module channel 4 - k.
TEST_F(ModPlayerTest, EachLevelArgumentSilencesExactlyItsChannel) {
    write_song("song.mod", fixture_four_tones(4));
    for (int k = 0; k < 4; ++k) {
        uint16_t levels[4] = {255, 255, 255, 255};
        levels[k] = 0;
        ASSERT_EQ(play("song.mod"), MOD_OK);
        // Must follow play, because a start puts the levels back to full. No frames have been
        // pulled yet, so the change covers the measured audio from its first tick.
        mod_set_volumes(levels[0], levels[1], levels[2], levels[3]);
        std::vector<double> amps = channel_amplitudes(pull_frames(RATE));
        int silenced = 3 - k;  // module channel 4 - k, index 3 - k
        for (int c = 0; c < 4; ++c) {
            if (c == silenced)
                EXPECT_LT(amps[c], 5.0) << "argument " << k << " channel " << c + 1;
            else
                EXPECT_GT(amps[c], 500.0) << "argument " << k << " channel " << c + 1;
        }
        mod_stop();
    }
}

TEST_F(ModPlayerTest, SilencedChannelSoundsLikeTheModuleWithoutIt) {
    write_song("full.mod", fixture_four_tones(2));
    // The mask 0x7 keeps channels 1 to 3, matching a first level argument of 0, which silences
    // channel 4.
    write_song("no4.mod", fixture_four_tones(2, 0x7));
    ASSERT_EQ(play("full.mod"), MOD_OK);
    mod_set_volumes(0, 255, 255, 255);
    std::vector<int16_t> muted = pull_frames(RATE * 2);
    mod_stop();
    ASSERT_EQ(play("no4.mod"), MOD_OK);
    std::vector<int16_t> without = pull_frames(RATE * 2);
    ASSERT_FALSE(audio_silent(without));
    // Sample for sample, so a silenced channel may not leave a trace in the mix or change how loud
    // the other three are.
    EXPECT_EQ(muted, without);
}

TEST_F(ModPlayerTest, LevelsScaleTheChannelsAndOnlyTheLowByteCounts) {
    write_song("song.mod", fixture_four_tones(4));
    ASSERT_EQ(play("song.mod"), MOD_OK);
    // The reference covers the same opening half second as the later measurements, so the ratios
    // compare the same stretch of music.
    std::vector<double> full = channel_amplitudes(pull_frames(RATE / 2));
    mod_stop();
    struct LevelCase {
        uint16_t level;
        double ratio;
    };
    // The high byte is dropped before scaling by 255: 0x1FF counts as 255 and gives 1.0, 0x100
    // counts as 0, and 0xFF7F counts as 127, about 0.5. Likewise 51 / 255 is 0.2.
    for (LevelCase c : {LevelCase{255, 1.0}, LevelCase{127, 0.5}, LevelCase{51, 0.2},
                        LevelCase{0x1FF, 1.0}, LevelCase{0x100, 0.0}, LevelCase{0xFF7F, 0.5}}) {
        ASSERT_EQ(play("song.mod"), MOD_OK);
        mod_set_volumes(c.level, c.level, c.level, c.level);
        std::vector<double> amps = channel_amplitudes(pull_frames(RATE / 2));
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(amps[ch] / full[ch], c.ratio, 0.03) << "level " << c.level << " channel " << ch + 1;
        mod_stop();
    }
}

TEST_F(ModPlayerTest, LevelChangeMidSongTakesEffectAtTheNextTick) {
    write_song("song.mod", fixture_four_tones(4));
    ASSERT_EQ(play("song.mod"), MOD_OK);
    const int tick = fixture_frames_per_tick(RATE);
    // The extra third of a tick makes the change land inside a tick. At 441 frames a tick this
    // pulls 5512 + 147 = 5659 frames, 12 whole ticks and 367 frames of the next.
    std::vector<double> before = channel_amplitudes(pull_frames(RATE / 4 + tick / 3));
    mod_set_volumes(255, 0, 255, 127);  // channel 3 silent, channel 1 at half
    pull_frames(tick);  // the rest of the tick under way, and no more
    std::vector<double> after = channel_amplitudes(pull_frames(RATE / 4));
    EXPECT_NEAR(after[0] / before[0], 0.5, 0.03);
    EXPECT_NEAR(after[1] / before[1], 1.0, 0.03);
    EXPECT_LT(after[2], 5.0);
    EXPECT_NEAR(after[3] / before[3], 1.0, 0.03);
}

TEST_F(ModPlayerTest, NewStartPlaysEveryChannelAtFullLevel) {
    write_song("song.mod", fixture_four_tones(4));
    mod_set_volumes(0, 0, 0, 0);  // set while idle: the start resets them
    ASSERT_EQ(play("song.mod"), MOD_OK);
    std::vector<double> first = channel_amplitudes(pull_frames(RATE / 2));
    mod_set_volumes(0, 0, 0, 0);
    // The new levels wait for the next tick, so one tick is thrown away before silence is
    // demanded.
    pull_frames(fixture_frames_per_tick(RATE));
    EXPECT_TRUE(audio_silent(pull_frames(RATE / 4))) << "all four at 0";
    mod_stop();
    ASSERT_EQ(play("song.mod"), MOD_OK);
    std::vector<double> again = channel_amplitudes(pull_frames(RATE / 2));
    for (int c = 0; c < 4; ++c) {
        EXPECT_GT(first[c], 500.0) << c + 1;
        EXPECT_NEAR(again[c], first[c], first[c] * 0.01) << c + 1;
    }
}


// End of the module. The fixtures run at speed 1, one tick a row, so a
// pattern lasts 64 ticks.
struct EndCase {
    const char* what;
    // Number of orders in the song, passed to the fixture; at speed 1 each adds 64 ticks.
    int orders;
    // Extra effects: order, row, channel, effect, parameter.
    std::vector<std::array<int, 5>> effects;
    int16_t end_mode;
    int silent_from_tick;  // -1: never within the window
};

// Builds the song for a case by laying its effects over the four tones. The order number is used
// directly as the pattern index, which holds as long as order n plays pattern n.
ModSong with_effects(const EndCase& c) {
    ModSong song = fixture_four_tones(c.orders);
    for (const auto& e : c.effects) {
        // A reference into the song, so that just effect and parameter change and a note already
        // in the cell still sounds.
        ModNote& n = song.patterns[e[0]].rows[e[1]][e[2]];
        n.effect = static_cast<uint8_t>(e[3]);
        n.param = static_cast<uint8_t>(e[4]);
    }
    return song;
}

TEST_F(ModPlayerTest, EndOfTheOrderListStopsTheSequencerJumpsPlayOn) {
    // Ticks equal rows here. A break in row 5 of the second order ends the song after 64 + 6 = 70.
    // The pattern loop plays rows 2 to 4 two more times, so 128 + 6 = 134. A jump keeps the song
    // going, even one beyond the last order.
    const EndCase cases[] = {
        {"runs off the last order", 2, {}, 0, 128},
        {"single order runs off", 1, {}, 0, 64},
        {"break on the last order", 2, {{1, 5, 1, 0xD, 0x00}}, 0, 70},
        {"break to the next row number, single order", 1, {{0, 5, 1, 0xD, 0x06}}, 0, 6},
        {"pattern loop on the last order, then off", 2, {{1, 2, 1, 0xE, 0x60}, {1, 4, 1, 0xE, 0x62}}, 0, 134},
        {"jump back from the last row", 2, {{1, 63, 1, 0xB, 0x00}}, 0, -1},
        {"jump to its own order", 1, {{0, 10, 2, 0xB, 0x00}}, 0, -1},
        {"jump to its own row", 1, {{0, 10, 2, 0xB, 0x00}, {0, 10, 3, 0xD, 0x10}}, 0, -1},
        {"jump past the end wraps", 2, {{1, 63, 1, 0xB, 0x05}}, 0, -1},
        {"jump back from an earlier order", 3, {{1, 63, 1, 0xB, 0x00}}, 0, -1},
        {"other end mode loops", 2, {}, 1, -1},
    };
    const int tick = fixture_frames_per_tick(RATE);
    const int window_ticks = 400;  // about three times the longest song
    for (const EndCase& c : cases) {
        write_song("song.mod", with_effects(c));
        ASSERT_EQ(play("song.mod", c.end_mode), MOD_OK) << c.what;
        // Pieces of 300 frames do not line up with the ticks, so the end has to fall on the right
        // frame even in the middle of a piece.
        std::vector<int16_t> audio = pull_frames(tick * window_ticks, 300);
        int last_sound_tick = -1;
        for (int t = 0; t < window_ticks; ++t) {
            std::vector<int16_t> slice(audio.begin() + t * tick, audio.begin() + (t + 1) * tick);
            // Keeps the last tick with any sound. A quiet tick inside the song does no harm, while
            // a late sound after the expected end moves the result.
            if (!audio_silent(slice)) last_sound_tick = t;
        }
        if (c.silent_from_tick < 0)
            EXPECT_EQ(last_sound_tick, window_ticks - 1) << c.what << ": plays on";
        else
            EXPECT_EQ(last_sound_tick, c.silent_from_tick - 1) << c.what << ": silent from that tick on";
        // Running off the end gives silence but does not free the player. It stays busy until
        // mod_stop, which the next case needs before it can start.
        EXPECT_EQ(play("song.mod"), MOD_BUSY) << c.what << ": still in the playing state";
        mod_stop();
    }
}

TEST_F(ModPlayerTest, FxxFromTwentyUpIsTempoEvenWhenTheFileLooksLikeNoisetracker) {
    // A restart byte of 0x78 makes libxmp take an M.K. file for Noisetracker,
    // which reads F40 as speed 64.
    ModSong song = fixture_four_tones(1);
    song.restart = 0x78;
    // Overwrites the fixture's own speed setting in the first cell, which is why the song falls
    // back to the standard speed of 6.
    song.patterns[0].rows[0][0].param = 0x40;  // tempo 64 BPM, speed stays 6
    write_song("song.mod", song);
    ASSERT_EQ(play("song.mod"), MOD_OK);
    const int tick = fixture_frames_per_tick(RATE, 64);
    // 64 rows of 6 ticks make 384 ticks. Read as speed 64 the song would take 64 x 64 = 4096 ticks
    // and still be sounding where silence is expected.
    const int song_frames = 64 * 6 * tick;
    std::vector<int16_t> audio = pull_frames(song_frames + 4 * tick);
    // The last tick of the song must sound and the four after it must not, which fixes the end to
    // within one tick.
    std::vector<int16_t> last(audio.begin() + song_frames - tick, audio.begin() + song_frames);
    std::vector<int16_t> after(audio.begin() + song_frames, audio.end());
    EXPECT_FALSE(audio_silent(last)) << "the song's last tick";
    EXPECT_TRUE(audio_silent(after)) << "ended after 64 rows of 6 ticks at 64 BPM";
}

// Effect A on module channel 2, its slides combined with tone portamento on
// channel 3 and with vibrato on channel 4, from row 1 to row 10 at speed 6.
ModSong volume_slide_song(bool with_a) {
    ModSong song = fixture_four_tones(1);
    // Replaces the fixture's speed 1. Volume slides do not act on the first tick of a row, so at
    // one tick a row they would do nothing.
    song.patterns[0].rows[0][0].param = 0x06;
    for (int row = 1; row <= 10; ++row) {
        // Parameter 0x0F slides down by 15 on five of the six ticks, 75 a row, so even the top
        // volume of 64 is gone within one row. The empty sample and period let the note from row 0
        // ring on.
        if (with_a) song.patterns[0].rows[row][1] = ModNote{0, 0, 0xA, 0x0F};
        song.patterns[0].rows[row][2] = ModNote{0, 0, 0x5, 0x0F};
        song.patterns[0].rows[row][3] = ModNote{0, 0, 0x6, 0x0F};
    }
    return song;
}

TEST_F(ModPlayerTest, SkippedVolumeSlideLeavesEffectAOutAndKeepsTheOtherSlides) {
    write_song("a.mod", volume_slide_song(true));
    write_song("no-a.mod", volume_slide_song(false));
    const int tick = fixture_frames_per_tick(RATE);
    const int frames = 20 * 6 * tick;  // 20 rows
    ASSERT_EQ(play("a.mod", 0, 1), MOD_OK);
    std::vector<int16_t> skipped = pull_frames(frames);
    mod_stop();
    ASSERT_EQ(play("no-a.mod", 0, 1), MOD_OK);
    std::vector<int16_t> without = pull_frames(frames);
    mod_stop();
    // Equality shows that nothing but effect A was left out. Dropping the slides in 5xy and 6xy as
    // well would make this song differ from the one without A.
    EXPECT_EQ(skipped, without) << "as if effect A were not in the module";

    // From row 12 on: channel 2 still full, the other slides have run down.
    std::vector<int16_t> tail(skipped.begin() + 12 * 6 * tick, skipped.end());
    // The slides end with row 10, so from row 12 the volumes are settled and the amplitudes show
    // what the slides left behind.
    std::vector<double> amps = channel_amplitudes(tail);
    EXPECT_GT(amps[0], 500.0);
    EXPECT_GT(amps[1], 500.0);
    EXPECT_LT(amps[2], 5.0) << "5xy slide applied";
    EXPECT_LT(amps[3], 5.0) << "6xy slide applied";
}

TEST_F(ModPlayerTest, EffectAAppliesUnlessSkipped) {
    write_song("a.mod", volume_slide_song(true));
    const int tick = fixture_frames_per_tick(RATE);
    // Just the value 1 asks for the skip. 2 and -1 are here to show that other nonzero values
    // leave effect A working, as 0 does.
    for (int16_t skip : {0, 2, -1}) {
        ASSERT_EQ(play("a.mod", 0, skip), MOD_OK) << skip;
        std::vector<int16_t> audio = pull_frames(20 * 6 * tick);
        std::vector<int16_t> tail(audio.begin() + 12 * 6 * tick, audio.end());
        std::vector<double> amps = channel_amplitudes(tail);
        EXPECT_GT(amps[0], 500.0) << skip;
        EXPECT_LT(amps[1], 5.0) << skip << ": effect A slid channel 2 down";
        mod_stop();
    }
}

}  // namespace
