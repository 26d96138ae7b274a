// Where in the song a sound the microphone captured belongs. The sound
// output says what the listener hears now (the song clock's own position);
// the record stream says when each sample was captured. A singer sings what
// they hear, and the room adds its own round trip between the speaker and
// the microphone (measured by the calibration), so a sample captured at t
// belongs to the song position heard at t less that round trip.
#pragma once
#include <cstdint>

struct SingClockReading {
    int64_t now_ns = 0;        // on the microphone's clock
    double song_s = 0;         // the song's own time heard then, in seconds
    int tempo_percent = 100;   // the pace the song plays at
};

// The song's own time heard at capture_ns - round_trip_ns, from a reading
// taken at or after it (the song's time runs at the tempo's pace).
double sing_song_time_at(const SingClockReading& reading, int64_t capture_ns, int64_t round_trip_ns);
// When sample index was captured, from one whose capture time is known.
int64_t sing_capture_ns(int64_t anchor_index, int64_t anchor_ns, int64_t index, int rate);
