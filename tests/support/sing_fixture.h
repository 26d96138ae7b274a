// A song to sing in the tests of the score: a tune on the module's channel 4
// ("Track 1") played on a looped sine, a bass line on channel 3 ("Track 2"),
// a drum of noise on channel 1 ("Track 4"), three lyric lines over the tune,
// and a singer that sings the tune, or any part of it out of tune, late or
// slow, as a function of the microphone's frames.
#pragma once
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mod_writer.h"
#include "player/mod_player.h"
#include "support/test_machine.h"

// Speed 6 at 125 BPM: a row lasts 0.12 s at any rate.
constexpr double SING_ROW_S = 0.12;
constexpr int SING_LEAD_ROWS = 4;   // before the first note
constexpr int SING_NOTE_ROWS = 4;   // each tune note, then a row of rest
constexpr int SING_NOTES = 12;      // four to a line
constexpr int SING_NOTES_PER_LINE = 4;

struct SingFixtureNote {
    double start = 0, end = 0;  // seconds of the song's own time
    double hz = 0;              // as the player plays it in the file's key
    int note = 0;               // the writer's note number (0 is C-1)
};

// The tune's notes as written.
std::vector<SingFixtureNote> sing_fixture_tune();
ModSong sing_fixture_song();
// Writes song.mod, its timed lyrics (each line stamped on the tick its
// first note starts on, then the end marker two rows after the last note),
// a one-entry catalogue titled title and a configuration at the rate.
void sing_fixture_folder(int rate, const std::string& title = "Sing test");

// The singer: for a microphone frame at 48000 Hz, the sample sung. The
// microphone opens when the song starts, so frame i is sung at real time
// i / 48000 after it; the singer sings the note of the song's time
// (real time x tempo / 100 - late_s), moved by semitones (a fraction for
// cents), with white noise over the whole of it when asked.
struct SingSinger {
    double semitones = 0;
    double late_s = 0;
    int tempo_percent = 100;
    float level = 0.3f;
    bool silent = false;    // no voice (the noise still)
    double noise_db = -HUGE_VAL;  // the noise's level against the voice's while it sings
};
std::function<float(int64_t)> sing_fixture_singer(const SingSinger& singer);

// Text of the shape a pattern gives: '9' stands for any digit, every other
// character for itself ("9999-99-99 99:99" for the score file's date).
bool sing_text_shaped(const std::string& text, const std::string& pattern);

// The song written into the test's folder, the player ready: play() starts
// it at SING_TEST_RATE, mono.
constexpr uint16_t SING_TEST_RATE = 22050;
class SingSongTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        ASSERT_TRUE(mod_write_file("song.mod", sing_fixture_song()));
    }
    static void play() {
        uint16_t status = 0xFFFF;
        mod_play("song.mod", 0, 1, SING_TEST_RATE, 7, &status);
        ASSERT_EQ(status, MOD_OK);
    }
};
