// The tune a singer is scored against: the notes of the tune channel, found
// by a scan of the module as it starts (so the lane can show seconds ahead
// of the sound, however little of it the player has rendered), each at the
// pitch its sample sounds at for that note, and checked against the feed of
// the notes the player really plays: a key changed in the middle of the song
// moves the notes from where it is heard, and a note pushed past the end of
// Protracker's range stays where the player keeps it.
#pragma once
#include <cstdint>
#include <vector>

#include "score/score_rules.h"

// A note of the tune channel as the scan found it.
struct SingScanNote {
    double start = 0, end = 0;  // seconds of the song's own time
    int64_t start_frame = 0;    // the same in frames at the player's rate
    uint8_t file_note = 0;      // libxmp's note number as the file has it
    int scored = -1;            // its index among the scored notes, -1: unscored
    bool fed = false;           // the player has played it (the feed said so) ...
    uint8_t fed_note = 0;       // ... as this note
};

struct SingTune {
    int channel = 3;      // the module's own channel, 0..3
    int rate = 0;         // the player's rate
    int start_key = 0;    // the key when the song started
    std::vector<SingScanNote> scanned;  // every note of the channel, in time order
    // The scored ones (pitched samples), in time order, at their pitch in
    // the start key: what the tally counts.
    std::vector<RefNote> notes;
    std::vector<int> scan_of;  // each scored note's index in scanned
    float low_midi = 60, high_midi = 72;  // the scored notes' range
    // The check against the feed: notes it confirmed, and those it played
    // that the scan had not (none, while the scan is the player's own).
    int fed_matched = 0;
    int fed_unmatched = 0;
};

// The lyric lines the notes are shared among: each line's time (seconds of
// the song's own time) and whether it has words to sing.
struct SingLine {
    double start = 0;
    bool sung = false;
};

// The tune channel (module order, 0..3): the one muted as the song starts
// when exactly one is, else channel 4 ("Track 1"). Levels as the mixer
// keeps them (index 0 is "Track 1").
int sing_tune_channel(const uint16_t channel_volume[4]);
// Scans the module playing now up to until_s and builds its tune; false when
// it cannot be scanned.
bool sing_tune_build(int channel, int key, const std::vector<SingLine>& lines, double until_s,
                     SingTune* tune);
// Takes the notes the player has fed since the last call into the check.
void sing_tune_take_feed(SingTune* tune);
// The scored note sounding at t (seconds), or -1.
int sing_tune_note_at(const SingTune& tune, double t);
// Semitones the scored note is heard away from its pitch in the tally: the
// key it was played in, as the feed gave it, or the key now for one not yet
// played.
int sing_tune_shift(const SingTune& tune, int scored, int key_now);
