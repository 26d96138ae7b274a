#include "kar_phrases.h"

#include <algorithm>
#include <string_view>

#include "phrases.h"

namespace {

// A rest in the tune ends a phrase when it lasts this long, and as long as
// this share of the song's pace there (a beat, or the usual step from one
// syllable to the next around it where that is longer): a melody written
// staccato rests between all its notes, less than that, a riff rests an
// eighth note between its figures, and a slow tune breathes between long
// notes, which are no phrase's end.
constexpr double REST_SECONDS = 0.3;
constexpr double REST_OF_PACE = 0.75;
// A note held this many usual steps is a long one; a capital after it
// starts a new line of the poem.
constexpr double LONG_NOTE_STEPS = 2.0;
// The usual step is the median of this many steps on either side.
constexpr size_t STEPS_AROUND = 4;
// A syllable's note may start this far from its lyric event.
constexpr double NOTE_SLACK_SECONDS = 0.1;

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A word that starts with a capital: "If", "Take", not "I" or "I'm",
// which are capitals anywhere in a line.
bool starts_with_capital(std::string_view text) {
    size_t p = text.find_first_not_of(" \"'(");
    if (p == std::string_view::npos || text[p] < 'A' || text[p] > 'Z') return false;
    return !(text[p] == 'I' && (p + 1 == text.size() || !is_letter(text[p + 1])));
}

// The tune's notes as spans in seconds, by start, with the latest end of
// any note up to each: what of the tune sounds before a time.
struct Tune {
    std::vector<double> starts, ends_so_far;
};

Tune tune_of(const MidiFile& midi, int channel) {
    Tune tune;
    double latest = -1;
    for (const MidiNote& note : midi.notes) {
        if (note.channel != channel) continue;
        tune.starts.push_back(midi_seconds_at(midi, note.start));
        latest = std::max(latest, midi_seconds_at(midi, note.end));
        tune.ends_so_far.push_back(latest);
    }
    return tune;
}

// How long the tune is silent before the syllable at seconds: from the end
// of the notes before to the syllable's own note (or the syllable, where
// no note starts near it). A tune that has not sounded since the syllable
// before (at previous) says nothing of the words there: 0.
double rest_before(const Tune& tune, double previous, double seconds) {
    auto near =
        std::lower_bound(tune.starts.begin(), tune.starts.end(), seconds - NOTE_SLACK_SECONDS);
    double onset = seconds;
    if (near != tune.starts.end() && *near <= seconds + NOTE_SLACK_SECONDS)
        onset = std::min(onset, *near);
    size_t before =
        std::lower_bound(tune.starts.begin(), tune.starts.end(), onset) - tune.starts.begin();
    if (before == 0 || tune.ends_so_far[before - 1] <= previous) return 0;
    return std::max(0.0, onset - tune.ends_so_far[before - 1]);
}

// A quarter note's length at a tick (half a second in SMPTE time).
double beat_seconds(const MidiFile& midi, uint32_t tick) {
    if (midi.ticks_per_quarter == 0) return 0.5;
    return midi_seconds_at(midi, tick + midi.ticks_per_quarter) - midi_seconds_at(midi, tick);
}

}  // namespace

std::vector<bool> kar_phrase_ends(const MidiFile& midi, int tune_channel,
                                  const std::vector<KarSyllable>& syllables) {
    std::vector<bool> ends(syllables.size(), false);
    std::vector<double> seconds;
    bool spaced = false;
    for (const KarSyllable& s : syllables) {
        seconds.push_back(midi_seconds_at(midi, s.tick));
        spaced |= s.bytes.find(' ') != std::string::npos;
    }
    // The steps between syllables that follow each other, by the syllable after.
    std::vector<double> steps(syllables.size(), 0);
    for (size_t i = 1; i < syllables.size(); ++i) steps[i] = seconds[i] - seconds[i - 1];
    auto usual_step = [&](size_t i) {
        std::vector<double> around;
        for (size_t j = i > STEPS_AROUND ? i - STEPS_AROUND : 1;
             j < syllables.size() && j <= i + STEPS_AROUND; ++j)
            if (steps[j] > 0) around.push_back(steps[j]);
        return time_median(around);
    };
    Tune tune = tune_channel >= 0 ? tune_of(midi, tune_channel) : Tune{};
    for (size_t i = 1; i < syllables.size(); ++i) {
        const std::string& before = syllables[i - 1].bytes;
        const std::string& here = syllables[i].bytes;
        // Words without spaces (Chinese, Japanese) break between any two.
        bool word_edge = !spaced || (!before.empty() && before.back() == ' ') ||
                         (!here.empty() && here[0] == ' ');
        if (!word_edge || steps[i] <= 0) continue;
        double step = usual_step(i);
        // A long wait for the next syllable, held or rested, against the
        // song's pace there: a slow song's every note is long.
        bool long_note = steps[i] >= LONG_NOTE_STEPS * step;
        bool pause = long_note && steps[i] >= KAR_PHRASE_PAUSE_SECONDS;
        double pace = std::max(step, beat_seconds(midi, syllables[i].tick));
        bool rest = !tune.starts.empty() && rest_before(tune, seconds[i - 1], seconds[i]) >=
                                                std::max(REST_SECONDS, REST_OF_PACE * pace);
        ends[i] = pause || rest || (long_note && starts_with_capital(here));
    }
    return ends;
}
