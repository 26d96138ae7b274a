/*
 * Picks the channel that carries the sung tune by comparing when notes start with when syllables
 * are sung. kar_choose_tune turns syllable ticks into seconds, groups the notes by channel, has
 * figures_of score each channel that has notes, and sorts the results with the drums last. A given
 * channel overrides the pick, though the figures are still gathered; otherwise the lead over the
 * runner-up helps set the confidence. Notes and syllables must come in time order, as the searches
 * and the chord test rely on it.
 */
#include "kar_tune.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

namespace {

// A syllable and a note start together when they are this close.
constexpr double NEAR_SECONDS = 0.08;
// The keys most voices sing, G3 to E5, as MIDI keys.
constexpr int SINGER_LOW = 55, SINGER_HIGH = 76;

// The times must be sorted. The first one not earlier than t - 0.08 decides: with times 1.00 and
// 1.50, t = 1.05 finds 1.00 and matches, while t = 1.20 finds 1.50, which is past 1.28.
bool near_any(const std::vector<double>& times, double t) {
    auto it = std::lower_bound(times.begin(), times.end(), t - NEAR_SECONDS);
    return it != times.end() && *it <= t + NEAR_SECONDS;
}

bool names_the_tune(std::string name) {
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    static const char* const HINTS[] = {"melod", "vocal", "voice", "lead", "sing",
                                        "canto", "tune",  "vox",   "voix", "stimme"};
    for (const char* hint : HINTS)
        if (name.find(hint) != std::string::npos) return true;
    return false;
}

// Needs at least one note, since the busiest track is read from by_track without a test for empty;
// kar_choose_tune skips channels without notes.
KarChannelFigures figures_of(const MidiFile& midi, int channel,
                             const std::vector<const MidiNote*>& notes,
                             const std::vector<double>& syllables) {
    KarChannelFigures f;
    f.channel = channel;
    f.notes = int(notes.size());
    for (const MidiProgram& p : midi.programs)
        if (p.channel == channel) {
            f.program = p.program;
            break;
        }
    std::vector<double> onsets;
    std::map<int, int> by_track;
    std::vector<int> keys;
    int single = 0;
    // Notes played smoothly may overlap by a sixteenth of a quarter and still count as single: 30
    // ticks at 480 per quarter. The floor of 1 serves very coarse resolutions.
    uint32_t overlap = std::max<uint32_t>(1, midi.ticks_per_quarter / 16);
    uint32_t sounding_until = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
        const MidiNote& n = *notes[i];
        double t = midi_seconds_at(midi, n.start);
        // The notes of a chord share one onset, so a chord counts once in the precision.
        if (onsets.empty() || t - onsets.back() > 1e-9) onsets.push_back(t);
        by_track[n.track] += 1;
        keys.push_back(n.key);
        bool chord = (i + 1 < notes.size() && notes[i + 1]->start == n.start) ||
                     (i > 0 && notes[i - 1]->start == n.start);
        // At an overlap of 30, a note starting at tick 480 is single if all earlier notes end by
        // 510. The running maximum lets one long held note rule out everything struck above it.
        if (!chord && sounding_until <= n.start + overlap) single += 1;
        sounding_until = std::max(sounding_until, n.end);
    }
    f.single = notes.empty() ? 0 : double(single) / notes.size();
    // A partial sort is enough for the middle key. With an even count it is the upper of the two:
    // 60, 62, 64, 65 gives 64.
    std::nth_element(keys.begin(), keys.begin() + keys.size() / 2, keys.end());
    f.median_key = keys.empty() ? 0 : keys[keys.size() / 2];
    // Each key outside the range costs a tenth: a middle key of 50 is 5 below 55 and fits 0.5, and
    // 10 or more outside fits 0.
    int outside = std::max({0, SINGER_LOW - f.median_key, f.median_key - SINGER_HIGH});
    f.range_fit = std::max(0.0, 1.0 - 0.1 * outside);
    // The track holding most of the channel's notes lends its name; on a tie the lowest track
    // number wins.
    int track = std::max_element(by_track.begin(), by_track.end(), [](auto& a, auto& b) {
                    return a.second < b.second;
                })->first;
    if (track < int(midi.track_names.size())) f.track_name = midi.track_names[track];
    f.name_hint = names_the_tune(f.track_name);
    if (!syllables.empty()) {
        int followed = 0;
        for (double s : syllables) followed += near_any(onsets, s);
        f.follows = double(followed) / syllables.size();
        int sung = 0, matched = 0;
        for (double t : onsets) {
            // Notes over a second before the first syllable or after the last are left out, so an
            // intro or a closing solo does not lower the precision.
            if (t < syllables.front() - 1 || t > syllables.back() + 1) continue;
            sung += 1;
            matched += near_any(syllables, t);
        }
        f.precision = sung ? double(matched) / sung : 0;
    }
    // Onsets with the words weigh most, since a voice sings a note per
    // syllable; a piano that follows the voice has chords and notes of its
    // own, and a doubled line is told apart by its track's name, if at all.
    f.score = 0.45 * f.follows + 0.25 * f.precision + 0.15 * f.single + 0.15 * f.range_fit +
              (f.name_hint ? 0.3 : 0);
    // The four weights add up to 1 and the name hint comes on top. Shares of 0.9, 0.8, 1 and 1
    // give 0.405 + 0.2 + 0.15 + 0.15 = 0.905, or 1.205 with a hint.
    return f;
}

std::string percent(double share) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", share * 100);
    return text;
}

std::string reasons(const KarChannelFigures& f, bool words) {
    std::string why;
    if (words) why += percent(f.follows) + " of the syllables start a note of it, ";
    if (words) why += percent(f.precision) + " of its notes in the sung part start on a syllable, ";
    why += percent(f.single) + " of its notes one at a time, middle key " +
           std::to_string(f.median_key);
    if (f.name_hint) why += ", track named \"" + f.track_name + "\"";
    return why;
}

}  // namespace

KarTuneChoice kar_choose_tune(const MidiFile& midi, const KarWords& words, int given_channel) {
    KarTuneChoice choice;
    std::vector<double> syllables;
    for (const KarSyllable& s : words.syllables) {
        double t = midi_seconds_at(midi, s.tick);
        // Syllables sung at the same moment count once.
        if (syllables.empty() || t != syllables.back()) syllables.push_back(t);
    }
    std::vector<std::vector<const MidiNote*>> by_channel(MIDI_CHANNELS);
    for (const MidiNote& n : midi.notes) by_channel[n.channel].push_back(&n);
    for (int c = 0; c < MIDI_CHANNELS; ++c)
        if (!by_channel[c].empty())
            choice.channels.push_back(figures_of(midi, c, by_channel[c], syllables));
    // Drums go last whatever their score, and equal scores keep the lower channel first.
    std::stable_sort(choice.channels.begin(), choice.channels.end(), [](auto& a, auto& b) {
        bool drums_a = a.channel == MIDI_DRUM_CHANNEL, drums_b = b.channel == MIDI_DRUM_CHANNEL;
        if (drums_a != drums_b) return drums_b;
        return a.score > b.score;
    });
    if (given_channel >= 0) {
        choice.channel = given_channel;
        choice.given = true;
        choice.confidence = "given";
        choice.why = "given with --melody";
        return choice;
    }
    // As drums sort last, finding them first means no other channel has notes.
    if (choice.channels.empty() || choice.channels[0].channel == MIDI_DRUM_CHANNEL) {
        // Only drums: they are all the file has to offer.
        if (!choice.channels.empty()) choice.channel = choice.channels[0].channel;
        choice.confidence = "unsure";
        choice.why = "the file has only drums";
        return choice;
    }
    const KarChannelFigures& best = choice.channels[0];
    choice.channel = best.channel;
    bool words_known = !syllables.empty();
    choice.why = reasons(best, words_known);
    if (!words_known || best.follows < 0.3) {
        choice.confidence = "unsure";
        choice.why =
            std::string(words_known ? "no channel follows the words" : "the file has no words") +
            ": the most singable one (" + choice.why + ")";
        return choice;
    }
    double second = 0;
    int second_channel = -1;
    if (choice.channels.size() > 1 && choice.channels[1].channel != MIDI_DRUM_CHANNEL) {
        second = choice.channels[1].score;
        second_channel = choice.channels[1].channel;
    }
    // A lone channel, or one with only drums behind it, is measured against 0. Scores of 1.05 and
    // 0.95 leave a margin of 0.10: "fairly sure", with the runner-up named as close.
    double margin = best.score - second;
    if (margin >= 0.15 && best.follows >= 0.6)
        choice.confidence = "sure";
    else if (margin >= 0.05)
        choice.confidence = "fairly sure";
    else
        choice.confidence = "unsure";
    if (second_channel >= 0 && margin < 0.15)
        choice.why += "; channel " + std::to_string(second_channel + 1) + " comes close";
    return choice;
}
