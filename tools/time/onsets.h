// The note onsets of one channel of a module, as the player plays it: the
// player's own MOD binding steps libxmp one tick at a time on the headless
// machine, and every note that starts on the channel is noted with the
// frame of audio at which it is first heard.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TimeOnset {
    uint64_t frame = 0;      // first frame of the tick the note starts on
    uint64_t end_frame = 0;  // first frame of the tick it no longer sounds on
    uint32_t tick = 0;       // first tick of the player's clock at or after frame
    int pos = 0;             // order and row it was written on
    int row = 0;
    int speed = 0;           // module ticks a row at the time
    uint32_t row_index = 0;  // rows played before its own, from the start
};

enum class TimeScanEnd {
    RAN_OFF,   // the player stopped at the end of the order list
    REPEATED,  // the module jumped back to a row it had played
    LIMIT,     // the longest scan was reached
};

struct TimeScanRequest {
    std::string module_name;
    int channel = 3;    // 0..3, the module's own order
    uint32_t rate = 0;  // the player's mixing rate
    // For a module that jumps back for ever: go on past the first repeat
    // until this many milliseconds (0: stop there).
    double until_ms = 0;
};

struct TimeScan {
    std::vector<TimeOnset> onsets;
    TimeScanEnd end = TimeScanEnd::RAN_OFF;
    uint64_t song_end_frame = 0;  // where the player stops, or the first repeat
    uint64_t end_frame = 0;       // where the scan stopped
    uint32_t rate = 0;
};

// The longest stretch of music scanned, so that no module makes the tool run
// for ever: far beyond any song.
constexpr double TIME_SCAN_LIMIT_MS = 3.0 * 3600.0 * 1000.0;

// Scans the module; fails with a message naming it when it cannot be read
// or the player would not play it.
TimeScan time_scan(const TimeScanRequest& request);

// Milliseconds of audio frames at the scan's rate.
double time_ms_of_frame(uint64_t frame, uint32_t rate);
