// The MOD player binding, through its four operations and the audio it
// renders on the headless machine.
#include "app/mod_player.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

// Plays generated module files on the headless machine and judges the result by the returned
// status and by state outside the player: the audio device, the far heap's free bytes, the timer
// vector and the tick count. That state is shared, so tests take a baseline before a call and
// compare after it. While a song plays, the tick count advances as frames are pulled, so timing is
// checked by rendering audio. A start during play is refused, so loops that play several songs
// stop each one before the next.
constexpr uint16_t RATE = 22050;
constexpr int16_t MONO_DEVICE = 7;
constexpr int16_t STEREO_DEVICE = 4;

// The player is set up only after the base machine exists and is stopped before that machine goes
// away. The stop also covers tests that end with a song still playing, and does nothing when none
// is.
class ModPlayerTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        mod_init();
    }
    void TearDown() override {
        mod_stop();
        MachineTest::TearDown();
    }

    static uint16_t play(const std::string& name, int16_t end_mode = 0, int16_t skip = 1,
                         uint16_t rate = RATE, int16_t device = MONO_DEVICE) {
        // Preset so that a call which never writes its status hands back 0xFFFF instead of an
        // uninitialised value.
        uint16_t status = 0xFFFF;
        mod_play(name.c_str(), end_mode, skip, rate, device, &status);
        return status;
    }

    static std::string write_song(const std::string& name, const ModSong& song) {
        // EXPECT, not ASSERT: a fatal assertion needs a void function, and this one returns the
        // name.
        EXPECT_TRUE(mod_write_file(name, song));
        return name;
    }

    // Amplitude of each module channel's tone in mono audio.
    static std::vector<double> channel_amplitudes(const std::vector<int16_t>& audio, int rate = RATE) {
        // The channel count is read from the device now, so call this while the song that made the
        // audio is still open.
        std::vector<double> mono = audio_mono(audio, headless_audio_channels());
        std::vector<double> amps;
        // Results follow the order of FIXTURE_PERIODS, so index 0 is channel 1.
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
    // The four-byte format tag sits at offset 1080. Replacing it with the same length leaves
    // everything else valid, so only the channel count can cause the refusal.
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
        // The element's distance from the start of the array numbers the file, giving case-0.mod
        // to case-7.mod.
        std::string name = std::string("case-") + std::to_string(&c - cases) + ".mod";
        if (c.bytes == "<dir>")
            ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
        else
            write_file(name, c.bytes);
        // Measured anew for each case, so a leak is reported against the file that caused it.
        uint32_t free_before = farheap_free_bytes();
        EXPECT_EQ(play(name), MOD_LOAD_FAILED) << c.what;
        EXPECT_FALSE(audio_is_open()) << c.what;
        EXPECT_EQ(pit_get_vector(), &pit_system_handler) << c.what << ": timer untouched";
        EXPECT_EQ(farheap_free_bytes(), free_before) << c.what;
    }
    EXPECT_EQ(play("no-such-file.mod"), MOD_LOAD_FAILED);
    // Nothing was left half started: a good module plays after all of them.
    write_song("good.mod", fixture_four_tones());
    EXPECT_EQ(play("good.mod"), MOD_OK);
}

TEST_F(ModPlayerTest, ModuleCutInsideItsSamplesStillPlays) {
    std::vector<uint8_t> good = mod_encode(fixture_four_tones());
    // Sample data ends the file, so dropping 8 bytes leaves the header and patterns whole. Cuts in
    // those parts are refused, but this one is tolerated.
    write_file("cut.mod", std::string(good.begin(), good.end() - 8));
    EXPECT_EQ(play("cut.mod"), MOD_OK);
}

TEST_F(ModPlayerTest, StartWhilePlayingIsBusyAndLeavesTheSongPlaying) {
    write_song("a.mod", fixture_four_tones());
    write_song("b.mod", fixture_four_tones(1, 0x1));
    ASSERT_EQ(play("a.mod"), MOD_OK);
    // Taken after the first load, so the later comparison shows only what the refused start used.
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
    // The cost is exactly the file's size, with no rounding or extra bookkeeping counted.
    EXPECT_EQ(farheap_free_bytes(), start - static_cast<uint32_t>(st.st_size));
    pull_frames(RATE / 4);
    mod_stop();
    EXPECT_EQ(farheap_free_bytes(), start);
}

TEST_F(ModPlayerTest, NoRoomForTheModuleGivesNoMemoryAndNothingPlays) {
    std::string name = write_song("song.mod", fixture_four_tones(3));
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    // One byte too few. The free count below must still equal this capacity, which shows that the
    // failed load kept nothing.
    farheap_set_capacity(static_cast<uint32_t>(st.st_size) - 1);
    EXPECT_EQ(play(name), MOD_NO_MEMORY);
    EXPECT_FALSE(audio_is_open());
    EXPECT_EQ(farheap_free_bytes(), static_cast<uint32_t>(st.st_size) - 1);
    farheap_set_capacity(static_cast<uint32_t>(st.st_size));
    EXPECT_EQ(play(name), MOD_OK) << "exactly enough room";
}

TEST_F(ModPlayerTest, TimerIsTakenOverWhilePlayingAndGivenBackOnStop) {
    // Hooked first so that the vector to be restored differs from the system's default; a stop
    // that merely reset the default would fail below.
    tick_install();
    ASSERT_EQ(pit_get_vector(), &tick_interrupt);
    write_song("song.mod", fixture_four_tones());
    ASSERT_EQ(play("song.mod"), MOD_OK);
    EXPECT_NE(pit_get_vector(), &tick_interrupt);
    // A timer interrupt now reaches the player, not the tick hook.
    uint32_t before = tick_count.load();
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
        // Reset after the start, so the count and the rendered audio begin together.
        tick_reset();
        uint32_t system_before = pit_system_ticks();
        // The product is computed as int, so 44000 * 20 = 880000 frames does not wrap at 16 bits.
        constexpr int SECONDS = 20;
        // Odd piece sizes, so tick boundaries fall inside pieces.
        pull_frames(rate * SECONDS, 777);
        double expected = SECONDS * PIT_TICK_HZ;
        // One tick of slack over the whole 20 seconds: an error repeated in each piece would add
        // up beyond it.
        EXPECT_NEAR(static_cast<double>(tick_count.load()), expected, 1.0) << rate;
        EXPECT_EQ(pit_system_ticks() - system_before, tick_count.load())
            << "the hook still chains to the system's handler";
        // Without this the next rate's start would return MOD_BUSY.
        mod_stop();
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
    // 10 seconds rendered less 4400 / 44000 = 0.1 second queued leaves 9.9 heard.
    EXPECT_NEAR(static_cast<double>(tick_count.load()), 9.9 * PIT_TICK_HZ, 1.0);
}

TEST_F(ModPlayerTest, RatesOutsideTheRangeAreClampedWithOneNote) {
    write_song("song.mod", fixture_four_tones());
    struct RateCase {
        uint16_t asked, used;
    };
    // Capture spans all six starts. Four of them ask for a rate out of range, yet only one line
    // may appear.
    testing::internal::CaptureStderr();
    for (RateCase c : {RateCase{0, 5000}, RateCase{4999, 5000}, RateCase{5000, 5000},
                       RateCase{44000, 44000}, RateCase{44001, 44000}, RateCase{65535, 44000}}) {
        ASSERT_EQ(play("song.mod", 0, 1, c.asked), MOD_OK) << c.asked;
        EXPECT_EQ(headless_audio_rate(), c.used) << c.asked;
        EXPECT_FALSE(audio_silent(pull_frames(c.used / 10))) << c.asked;
        mod_stop();
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("0 Hz"), std::string::npos) << err;
    // The first newline must be the last character. Empty output would pass too, as both sides
    // become npos, so the check above is needed to prove that a note was written.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line only: " << err;
}

TEST_F(ModPlayerTest, StereoDevicesGetTwoChannelsTheOthersOne) {
    write_song("song.mod", fixture_four_tones());
    for (int16_t device : {0, 1, 2, 3, 4, 5, 7, 10, 11, 12, 13}) {
        ASSERT_EQ(play("song.mod", 0, 1, RATE, device), MOD_OK) << device;
        // The conditional binds more loosely than ||, so this reads as (4 or 10) ? 2 : 1.
        EXPECT_EQ(headless_audio_channels(), device == 4 || device == 10 ? 2 : 1) << device;
        EXPECT_FALSE(audio_silent(pull_frames(RATE / 10))) << device;
        mod_stop();
    }
}

}  // namespace
