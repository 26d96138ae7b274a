// The notes of one channel of the module that plays now, ahead of the
// sound: the module stepped from its start in a libxmp context of its own,
// prepared and started exactly as the lead is (so its ticks fall on the
// lead's frames), at the song's own tempo and in the file's own key. Its
// channels are silenced, so nothing is mixed and a song of minutes scans in
// milliseconds. Also the module's samples, for whoever needs their sound.
#pragma once
#include <cstdint>
#include <vector>

struct ModScanNote {
    int64_t start_frame = 0;  // song's own time, frames at the player's rate
    int64_t end_frame = 0;    // the first frame it no longer sounds on
    uint8_t note = 0;         // libxmp's note number, as the file has it
    uint8_t sample = 0;       // 0-based sample number
    uint32_t period = 0;      // libxmp's period on its first tick (Amiga period x 4096)
};

struct ModSampleData {
    std::vector<float> frames;  // mono, -1..1
    int loop_start = 0;         // frames; loop_end <= loop_start: no loop
    int loop_end = 0;
};

struct ModScan {
    int rate = 0;
    std::vector<ModScanNote> notes;
    std::vector<ModSampleData> samples;  // every sample of the module, by number
    int64_t end_frame = 0;               // where the scan stopped
};

// Scans the module playing now up to until_s seconds or to where the player
// would stop. False (scan left empty) when no module plays or it cannot be
// loaded again.
bool mod_scan_playing(int channel, double until_s, ModScan* scan);
