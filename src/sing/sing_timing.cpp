// The arithmetic of the two clocks, kept apart so that it is tested alone.
#include "sing/sing_timing.h"

double sing_song_time_at(const SingClockReading& reading, int64_t capture_ns, int64_t round_trip_ns) {
    double ago_s = static_cast<double>(reading.now_ns - (capture_ns - round_trip_ns)) / 1e9;
    return reading.song_s - ago_s * reading.tempo_percent / 100.0;
}

int64_t sing_capture_ns(int64_t anchor_index, int64_t anchor_ns, int64_t index, int rate) {
    if (rate <= 0) return anchor_ns;
    return anchor_ns + (index - anchor_index) * 1'000'000'000LL / rate;
}
