// C: the room's round trip, from the speaker to the microphone. A short
// train of clicks goes out on the sound output while the microphone listens;
// each click's moment heard (the output's own position) against the moment
// the microphone captured it (the record stream's latency) is the acoustic
// path alone, since both clocks already account for the electronic one. The
// median of the clicks heard is kept in Cantovo.LAT and taken off when a
// song is scored. Between songs only: it takes a few seconds on the main
// line, the lyric window saying what happens.
#pragma once
#include <cstdint>
#include <vector>

constexpr int CAL_RATE = 48000;
constexpr int CAL_CLICKS = 6;
constexpr int CAL_LEAD_FRAMES = CAL_RATE / 2;  // silence before the first click
// From one click to the next, in ms: uneven, so that the train heard late
// by a round trip matches itself at that delay and at no other.
constexpr int CAL_GAPS_MS[CAL_CLICKS - 1] = {450, 600, 400, 550, 500};
constexpr int CAL_TAIL_FRAMES = CAL_RATE * 12 / 10;  // listening after the last
constexpr int CAL_CLICK_FRAMES = CAL_RATE / 250;  // 4 ms of a 3 kHz tone
// At least this many clicks must be heard, all within this of their median,
// at most a second late.
constexpr int CAL_CLICKS_NEEDED = 4;
constexpr int64_t CAL_AGREE_NS = 15'000'000;
constexpr int64_t CAL_LONGEST_NS = 1'000'000'000;

// The stream frame click k starts on.
int64_t sing_click_frame(int k);
// The click train's sample at a stream frame.
float sing_click_sample(int64_t frame);
// Where clicks start in a recording (sample indices): a rise above the
// room's own level (its first samples, before any click can arrive) after a
// quiet stretch.
std::vector<int64_t> sing_click_onsets(const std::vector<float>& samples, int rate);
// The round trip from the moments each click was heard and the moments
// onsets were captured: the delay at which most clicks find an onset (each
// within the agreement), the median of theirs. False when too few do.
bool sing_round_trip_of(const std::vector<int64_t>& heard_ns, const std::vector<int64_t>& captured_ns,
                        int64_t* round_trip_ns, int* clicks_heard);

// Runs the calibration (C on the play screen, no song playing).
void sing_calibrate();
