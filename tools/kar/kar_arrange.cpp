// Choosing the band and turning each chosen channel's notes into events: the
// tune and the bass one note at a time, chords as sampled chord shapes that a
// period change transposes, and the drums as the sets of drums struck
// together.
#include "kar_arrange.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Notes struck within this many seconds of each other sound as one event.
constexpr double TOGETHER_SECONDS = 0.03;
constexpr double TUNE_TOGETHER_SECONDS = 0.008;
constexpr size_t CHORD_KEYS = 4;
constexpr int CHORD_SPAN = 24;
// A chord of several channels: at most this many notes, this wide.
constexpr size_t HARMONY_KEYS = 6;
constexpr int HARMONY_SPAN = 36;
// A note of the harmony that sounds on this long after another part's strike
// (a pad's chord under a faster line) is carried into that strike's sound.
constexpr double CARRIED_SECONDS = 1.0;
constexpr size_t DRUM_KEYS = 3;
constexpr int DRUM_BUDGET = 12;
// A channel with fewer notes is no part of the band.
constexpr size_t BAND_MIN_NOTES = 8;
// A bass line sits below E3 when its program does not say so; a channel
// below C4 plays the bass as well as its chords.
constexpr int BASS_HIGHEST_MEDIAN = 52;
constexpr int SHARED_BASS_HIGHEST_MEDIAN = 59;
// The bass channel's sounds when it carries more than one bass line: one an
// instrument, and their notes struck together.
constexpr int BASS_HARMONY_SOUNDS = 4;
// Long enough for any drum of a General MIDI kit to have rung out.
constexpr double DRUM_RING_SECONDS = 1.5;

struct ChannelNotes {
    std::vector<MidiNote> notes;
    std::vector<double> gains;  // each note's amplitude
    int program = 0;            // the one most of its notes play
};

// One controller's values (or the programs) on one channel, by tick.
struct Timeline {
    std::vector<uint32_t> ticks;
    std::vector<int> values;
};

void add(Timeline& t, uint32_t tick, int value) {
    t.ticks.push_back(tick);
    t.values.push_back(value);
}

size_t after(const Timeline& t, uint32_t tick) {
    return std::upper_bound(t.ticks.begin(), t.ticks.end(), tick) - t.ticks.begin();
}

int value_at(const Timeline& t, uint32_t tick, int none) {
    size_t i = after(t, tick);
    return i == 0 ? none : t.values[i - 1];
}

// A note's end held on by the sustain pedal.
uint32_t pedal_end(const Timeline& pedal, const MidiNote& n, uint32_t end_tick) {
    if (value_at(pedal, n.end, 0) < 64) return n.end;
    for (size_t i = after(pedal, n.end); i < pedal.ticks.size(); ++i)
        if (pedal.values[i] < 64) return pedal.ticks[i];
    return std::max(n.end, end_tick);
}

std::vector<ChannelNotes> notes_by_channel(const MidiFile& midi) {
    std::vector<Timeline> volume(MIDI_CHANNELS), expression(MIDI_CHANNELS), pedal(MIDI_CHANNELS),
        programs(MIDI_CHANNELS);
    for (const MidiControl& c : midi.controls) {
        if (c.controller == 7) add(volume[c.channel], c.tick, c.value);
        if (c.controller == 11) add(expression[c.channel], c.tick, c.value);
        if (c.controller == 64) add(pedal[c.channel], c.tick, c.value);
    }
    for (const MidiProgram& p : midi.programs) add(programs[p.channel], p.tick, p.program);
    std::vector<ChannelNotes> out(MIDI_CHANNELS);
    std::vector<std::map<int, int>> program_counts(MIDI_CHANNELS);
    for (MidiNote n : midi.notes) {
        if (n.channel != MIDI_DRUM_CHANNEL) n.end = pedal_end(pedal[n.channel], n, midi.end_tick);
        double level = n.velocity / 127.0 * value_at(volume[n.channel], n.start, 100) / 127.0 *
                       value_at(expression[n.channel], n.start, 127) / 127.0;
        // SoundFonts take velocity and volume as the square of the amplitude.
        out[n.channel].notes.push_back(n);
        out[n.channel].gains.push_back(level * level);
        ++program_counts[n.channel][value_at(programs[n.channel], n.start, 0)];
    }
    for (int c = 0; c < MIDI_CHANNELS; ++c) {
        int best = 0;
        for (auto [program, count] : program_counts[c])
            if (count > best) best = count, out[c].program = program;
    }
    return out;
}

struct Strike {
    double start = 0, end = 0, gain = 0;
    std::vector<int> keys;  // sorted, distinct
    uint32_t tick = 0;      // the MIDI tick of its first note
};

// Notes grouped into strikes: those starting together.
std::vector<Strike> strikes_of(const KarClock& clock, const ChannelNotes& ch, double together) {
    std::vector<Strike> out;
    for (size_t i = 0; i < ch.notes.size(); ++i) {
        const MidiNote& n = ch.notes[i];
        double start = kar_seconds(clock, n.start), end = kar_seconds(clock, n.end);
        if (out.empty() || start - out.back().start > together) {
            out.push_back({start, end, ch.gains[i], {}, n.start});
        } else {
            out.back().end = std::max(out.back().end, end);
            out.back().gain = std::max(out.back().gain, ch.gains[i]);
        }
        std::vector<int>& keys = out.back().keys;
        if (std::find(keys.begin(), keys.end(), n.key) == keys.end()) keys.push_back(n.key);
    }
    for (Strike& s : out) std::sort(s.keys.begin(), s.keys.end());
    return out;
}

KarEvent event_of(const Strike& s, int sound, int key) {
    KarEvent e;
    e.start = s.start;
    e.end = s.end;
    e.tick = s.tick;
    e.sound = sound;
    e.gain = s.gain;
    e.key = key;
    return e;
}

int median_of(std::vector<int> v) {
    if (v.empty()) return 60;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// The key sounds are rendered at so that the roots they play fit the
// module's three octaves around it (C-3 plays the rendered pitch).
int render_key_of(const std::vector<int>& roots) {
    int lo = *std::min_element(roots.begin(), roots.end());
    int hi = *std::max_element(roots.begin(), roots.end());
    int render_key = median_of(roots);
    if (hi - lo <= 35) render_key = std::clamp(render_key, hi - 11, lo + 24);
    return render_key;
}

bool outside_the_octaves(int key, int render_key) {
    int note = key - render_key + KAR_RENDER_NOTE;
    return note < 0 || note > 35;
}

// Each sound's rendered key and each event's module note. The sounds share
// the part's key, but a sound some of whose roots fall outside the three
// octaves around it is rendered at a key of its own roots: folded by an
// octave into range, those notes would sound in another register than the
// file's (a part spanning more than three octaves, or several instruments'
// chords in one harmony).
void place_notes(KarPart& part, const std::vector<int>& roots) {
    int part_key = render_key_of(roots);
    std::vector<std::vector<int>> roots_of(part.sounds.size());
    for (const KarEvent& e : part.events) roots_of[size_t(e.sound)].push_back(e.key);
    std::vector<int> render_key(part.sounds.size(), part_key);
    for (size_t i = 0; i < part.sounds.size(); ++i)
        if (std::any_of(roots_of[i].begin(), roots_of[i].end(),
                        [&](int key) { return outside_the_octaves(key, part_key); }))
            render_key[i] = render_key_of(roots_of[i]);
    for (size_t i = 0; i < part.sounds.size(); ++i)
        for (int& k : part.sounds[i].keys) k += render_key[i];
    for (KarEvent& e : part.events) {
        int note = e.key - render_key[size_t(e.sound)] + KAR_RENDER_NOTE;
        int folded = note;
        while (folded < 0) folded += 12;
        while (folded > 35) folded -= 12;
        e.note = folded;
        e.folded = folded != note;
    }
}

// Sets of keys (offsets from the lowest, or drum keys) kept as sounds: the
// most used, by time sounding; any other plays the kept one it shares most
// keys with.
std::vector<int> choose_sounds(const std::vector<std::vector<int>>& sets,
                               const std::vector<double>& weights, int budget,
                               std::vector<std::vector<int>>* kept) {
    std::map<std::vector<int>, double> weight;
    for (size_t i = 0; i < sets.size(); ++i) weight[sets[i]] += weights[i];
    std::vector<std::pair<double, std::vector<int>>> ranked;
    for (auto& [set, w] : weight) ranked.push_back({-w, set});
    std::sort(ranked.begin(), ranked.end());
    for (size_t i = 0; i < ranked.size() && int(i) < budget; ++i) kept->push_back(ranked[i].second);
    std::vector<int> chosen;
    for (const std::vector<int>& set : sets) {
        int best = 0;
        size_t best_shared = 0;
        for (size_t k = 0; k < kept->size(); ++k) {
            const std::vector<int>& c = (*kept)[k];
            if (c == set) {
                best = int(k);
                break;
            }
            size_t shared = 0;
            for (int key : set) shared += std::count(c.begin(), c.end(), key);
            if (shared > best_shared) best_shared = shared, best = int(k);
        }
        chosen.push_back(best);
    }
    return chosen;
}

// A part's sounds and events: the shapes its strikes use most kept as
// sounds within budget (sound_of makes each one), every strike an event of
// its own shape or the nearest kept, at its root. A part whose sounds are
// all single notes plays a "harmony" line rather than chords.
template <typename SoundOf>
void add_sounds(KarPart& part, const std::vector<Strike>& strikes,
                const std::vector<std::vector<int>>& shapes, const std::vector<double>& weights,
                const std::vector<int>& roots, int budget, SoundOf sound_of) {
    std::vector<std::vector<int>> kept;
    std::vector<int> chosen = choose_sounds(shapes, weights, budget, &kept);
    bool chords = false;
    for (const std::vector<int>& shape : kept) {
        part.sounds.push_back(sound_of(shape));
        chords = chords || shape.size() > 1;
    }
    if (!chords) part.role = "harmony";
    for (size_t i = 0; i < strikes.size(); ++i)
        part.events.push_back(event_of(strikes[i], chosen[i], roots[i]));
    if (!roots.empty()) place_notes(part, roots);
}

// A pitched part: one key a strike (the highest or the lowest) or chords.
enum class Voicing { HIGHEST, LOWEST, CHORDS };

KarPart pitched_part(const KarClock& clock, const ChannelNotes& ch, int channel,
                     const std::string& role, Voicing voicing, int budget) {
    KarPart part;
    part.role = role;
    part.midi_channel = channel;
    part.instrument = midi_program_name(ch.program);
    // Every note of the tune is its own event unless it starts with another,
    // within less than a module tick.
    double together = voicing == Voicing::HIGHEST ? TUNE_TOGETHER_SECONDS : TOGETHER_SECONDS;
    std::vector<Strike> strikes = strikes_of(clock, ch, together);
    std::vector<std::vector<int>> shapes;
    std::vector<double> weights;
    std::vector<int> roots;
    for (const Strike& s : strikes) {
        std::vector<int> shape;
        if (voicing == Voicing::CHORDS) {
            std::vector<int> keys = s.keys;
            if (keys.size() > CHORD_KEYS)
                keys.erase(keys.begin() + 1, keys.end() - (CHORD_KEYS - 1));
            for (int k : keys)
                if (k - keys[0] <= CHORD_SPAN) shape.push_back(k - keys[0]);
            roots.push_back(keys[0]);
        } else {
            shape = {0};
            roots.push_back(voicing == Voicing::HIGHEST ? s.keys.back() : s.keys.front());
        }
        shapes.push_back(shape);
        weights.push_back(s.end - s.start);
    }
    add_sounds(part, strikes, shapes, weights, roots, budget, [&](const std::vector<int>& shape) {
        return KarSound{false, ch.program, shape};
    });
    if (voicing != Voicing::CHORDS) part.role = role;
    return part;
}

// The harmony of several channels on one module channel: the notes of all
// of them struck together make one sound, each note in its own channel's
// instrument, so that the parts no channel of their own is left for are
// heard within the chords. A strike cuts the sound before, as on any module
// channel; a long note of another part that the file holds on for
// CARRIED_SECONDS more is carried into the strike's sound, so that the held
// chord stays heard under the part that cut it. Shorter rests of notes are
// not (they would only multiply the chords for the samples), nor notes of a
// part striking anew, which its new notes stand for.
KarPart harmony_part(const KarClock& clock, const std::vector<const ChannelNotes*>& sources,
                     int channel, int budget) {
    KarPart part;
    part.role = "chords";
    part.midi_channel = channel;
    struct Note {
        double start, end, gain;
        uint32_t tick;
        int program, key;
        size_t source;  // its part, by its place in sources
    };
    std::vector<Note> notes;
    for (size_t from = 0; from < sources.size(); ++from) {
        const ChannelNotes* ch = sources[from];
        part.instrument += std::string(part.instrument.empty() ? "" : " + ") +
                           midi_program_name(ch->program);
        for (size_t i = 0; i < ch->notes.size(); ++i) {
            const MidiNote& n = ch->notes[i];
            notes.push_back({kar_seconds(clock, n.start), kar_seconds(clock, n.end), ch->gains[i],
                             n.start, ch->program, n.key, from});
        }
    }
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note& a, const Note& b) { return a.start < b.start; });
    // A sound's notes as numbers: program and distance above the lowest.
    std::vector<Strike> strikes;
    std::vector<std::vector<int>> shapes;
    std::vector<double> weights;
    std::vector<int> roots;
    std::vector<size_t> held;  // notes struck before that may still be carried
    for (size_t i = 0, j = 0; i < notes.size(); i = j) {
        Strike s{notes[i].start, notes[i].start, 0, {}, notes[i].tick};
        std::vector<const Note*> chord;
        for (j = i; j < notes.size() && notes[j].start - s.start <= TOGETHER_SECONDS; ++j) {
            s.end = std::max(s.end, notes[j].end);
            s.gain = std::max(s.gain, notes[j].gain);
            bool again = std::any_of(chord.begin(), chord.end(), [&](const Note* n) {
                return n->program == notes[j].program && n->key == notes[j].key;
            });
            if (!again) chord.push_back(&notes[j]);
        }
        std::erase_if(held, [&](size_t k) { return notes[k].end - s.start < CARRIED_SECONDS; });
        for (size_t k : held) {
            bool striking = std::any_of(notes.begin() + long(i), notes.begin() + long(j),
                                        [&](const Note& n) { return n.source == notes[k].source; });
            bool again = std::any_of(chord.begin(), chord.end(), [&](const Note* n) {
                return n->program == notes[k].program && n->key == notes[k].key;
            });
            if (!striking && !again) chord.push_back(&notes[k]);
        }
        for (size_t k = i; k < j; ++k) held.push_back(k);
        // The loudest notes where there are more than a sound holds.
        std::stable_sort(chord.begin(), chord.end(),
                         [](const Note* a, const Note* b) { return a->gain > b->gain; });
        if (chord.size() > HARMONY_KEYS) chord.resize(HARMONY_KEYS);
        int root = 127;
        for (const Note* n : chord) root = std::min(root, n->key);
        std::vector<int> shape;
        for (const Note* n : chord)
            if (n->key - root <= HARMONY_SPAN) shape.push_back(n->program * 128 + n->key - root);
        std::sort(shape.begin(), shape.end());
        strikes.push_back(s);
        shapes.push_back(shape);
        weights.push_back(s.end - s.start);
        roots.push_back(root);
    }
    add_sounds(part, strikes, shapes, weights, roots, budget, [](const std::vector<int>& shape) {
        KarSound sound{false, shape.empty() ? 0 : shape.front() / 128, {}};
        for (int code : shape) {
            sound.keys.push_back(code % 128);
            sound.programs.push_back(code / 128);
        }
        return sound;
    });
    return part;
}

// Of drums struck together, the ones a single channel keeps: the kick and
// snare first, the hats and rides last.
int drum_rank(int key) {
    switch (key) {
        case 35:
        case 36:
            return 0;
        case 38:
        case 40:
        case 37:
        case 39:
            return 1;
        case 49:
        case 57:
        case 52:
        case 55:
            return 2;
        case 42:
        case 44:
        case 46:
        case 51:
        case 53:
        case 59:
            return 4;
        default:
            return 3;
    }
}

const char* drum_name(int key) {
    switch (key) {
        case 35:
        case 36:
            return "kick";
        case 37:
            return "side stick";
        case 38:
        case 40:
            return "snare";
        case 39:
            return "clap";
        case 42:
        case 44:
            return "closed hat";
        case 46:
            return "open hat";
        case 49:
        case 57:
            return "crash";
        case 51:
        case 59:
            return "ride";
        case 52:
            return "china";
        case 53:
            return "ride bell";
        case 54:
            return "tambourine";
        case 55:
            return "splash";
        case 56:
            return "cowbell";
        case 41:
        case 43:
        case 45:
        case 47:
        case 48:
        case 50:
            return "tom";
        default:
            return "percussion";
    }
}

KarPart drum_part(const KarClock& clock, const ChannelNotes& ch, int budget) {
    KarPart part;
    part.role = "drums";
    part.midi_channel = MIDI_DRUM_CHANNEL;
    part.ends_notes = false;
    std::vector<Strike> strikes = strikes_of(clock, ch, TOGETHER_SECONDS);
    std::vector<std::vector<int>> sets;
    std::vector<double> weights;
    for (Strike& s : strikes) {
        std::stable_sort(s.keys.begin(), s.keys.end(),
                         [](int a, int b) { return drum_rank(a) < drum_rank(b); });
        if (s.keys.size() > DRUM_KEYS) s.keys.resize(DRUM_KEYS);
        std::sort(s.keys.begin(), s.keys.end());
        sets.push_back(s.keys);
        weights.push_back(1);
    }
    std::vector<std::vector<int>> kept;
    std::vector<int> chosen = choose_sounds(sets, weights, budget, &kept);
    std::vector<std::string> names;
    for (const std::vector<int>& set : kept) {
        part.sounds.push_back({true, 0, set});
        for (int key : set)
            if (std::find(names.begin(), names.end(), drum_name(key)) == names.end())
                names.push_back(drum_name(key));
    }
    for (const std::string& n : names) part.instrument += (part.instrument.empty() ? "" : ", ") + n;
    for (size_t i = 0; i < strikes.size(); ++i) {
        part.events.push_back(event_of(strikes[i], chosen[i], strikes[i].keys.front()));
        part.events.back().note = KAR_RENDER_NOTE;
    }
    return part;
}

// A channel's notes but the highest of those starting together (the tune's
// own channel: what a single module channel leaves out of it).
ChannelNotes under_the_top(const ChannelNotes& ch) {
    ChannelNotes out;
    out.program = ch.program;
    for (size_t i = 0; i < ch.notes.size(); ++i) {
        bool top = true;
        for (size_t j = i + 1; j < ch.notes.size() && ch.notes[j].start == ch.notes[i].start; ++j)
            top = top && ch.notes[j].key <= ch.notes[i].key;
        for (size_t j = i; j-- > 0 && ch.notes[j].start == ch.notes[i].start;)
            top = top && ch.notes[j].key < ch.notes[i].key;
        if (top) continue;
        out.notes.push_back(ch.notes[i]);
        out.gains.push_back(ch.gains[i]);
    }
    return out;
}

// How much of the file's sound a channel's notes make: each note's energy
// as the SoundFont renders its instrument (at the nearest of every sixth
// key, at full velocity, held as long as the note; a drum rings out
// whatever its length, as FluidSynth plays it), times the square of its
// amplitude in the mix.
double loudness(KarSynth* synth, const KarClock& clock, const ChannelNotes& ch, bool drums) {
    std::vector<KarSound> by_key(128);
    double sum = 0;
    for (size_t i = 0; i < ch.notes.size(); ++i) {
        const MidiNote& n = ch.notes[i];
        double seconds = drums ? DRUM_RING_SECONDS
                               : kar_seconds(clock, n.end) - kar_seconds(clock, n.start);
        int key = drums ? n.key : std::clamp((n.key + 3) / 6 * 6, 0, 127);
        KarSound& sound = by_key[size_t(key)];
        if (sound.keys.empty()) sound = {drums, ch.program, {key}};
        sum += ch.gains[i] * ch.gains[i] * kar_synth_energy(synth, sound, seconds);
    }
    return sum;
}

bool is_bass_program(int program) {
    return program >= 32 && program <= 39;
}

}  // namespace

KarClock kar_clock_of(const MidiFile& midi) {
    KarClock clock;
    if (midi.ticks_per_quarter == 0) {
        double fps = midi.smpte_fps == 29 ? 29.97 : midi.smpte_fps;
        double per_second = std::max(1.0, fps * midi.ticks_per_frame);
        clock.ticks = {0};
        clock.seconds = {0};
        clock.seconds_per_tick = {1.0 / per_second};
        clock.quarter_ticks = per_second / 2;
        return clock;
    }
    clock.quarter_ticks = midi.ticks_per_quarter;
    double seconds = 0, last_tick = 0,
           per_tick = MIDI_DEFAULT_USEC_PER_QUARTER / 1e6 / midi.ticks_per_quarter;
    clock.ticks = {0};
    clock.seconds = {0};
    clock.seconds_per_tick = {per_tick};
    for (const MidiTempo& t : midi.tempos) {
        seconds += (t.tick - last_tick) * per_tick;
        last_tick = t.tick;
        per_tick = t.usec_per_quarter / 1e6 / midi.ticks_per_quarter;
        if (t.tick == clock.ticks.back()) {
            clock.seconds_per_tick.back() = per_tick;
            continue;
        }
        clock.ticks.push_back(t.tick);
        clock.seconds.push_back(seconds);
        clock.seconds_per_tick.push_back(per_tick);
    }
    return clock;
}

double kar_seconds(const KarClock& clock, double tick) {
    size_t i = std::upper_bound(clock.ticks.begin(), clock.ticks.end(), tick) - clock.ticks.begin();
    i = i == 0 ? 0 : i - 1;
    return clock.seconds[i] + (tick - clock.ticks[i]) * clock.seconds_per_tick[i];
}

std::vector<KarPart> kar_arrange(KarSynth* synth, const MidiFile& midi, int melody_channel,
                                 int sample_budget) {
    KarClock clock = kar_clock_of(midi);
    std::vector<ChannelNotes> channels = notes_by_channel(midi);
    std::vector<KarPart> parts(4);
    parts[3] =
        pitched_part(clock, channels[melody_channel], melody_channel, "tune", Voicing::HIGHEST, 1);
    int budget = sample_budget - 1;

    // The band's candidates: the other channels, the drums, and the notes
    // under the tune on its own channel (what a single module channel leaves
    // out of it). When there are more than the module's three band channels,
    // those that make the most of the file's sound get them.
    constexpr int UNDER = MIDI_CHANNELS;  // the notes under the tune
    std::vector<ChannelNotes> sources = channels;
    sources.push_back(under_the_top(channels[melody_channel]));
    std::vector<int> band;
    for (int c = 0; c <= UNDER; ++c)
        if (c != melody_channel && sources[c].notes.size() >= BAND_MIN_NOTES) band.push_back(c);
    if (melody_channel == MIDI_DRUM_CHANNEL) std::erase(band, int(MIDI_DRUM_CHANNEL));
    std::vector<double> share(MIDI_CHANNELS + 1);
    for (int c : band) share[c] = loudness(synth, clock, sources[c], c == MIDI_DRUM_CHANNEL);
    std::stable_sort(band.begin(), band.end(), [&](int a, int b) { return share[a] > share[b]; });
    // The pitched parts left without a channel join the harmony.
    std::vector<int> left;
    for (size_t i = 3; i < band.size(); ++i)
        if (band[i] != MIDI_DRUM_CHANNEL) left.push_back(band[i]);
    if (band.size() > 3) band.resize(3);

    int bass = -1;
    for (int c : band)
        if (c < UNDER && c != MIDI_DRUM_CHANNEL && is_bass_program(channels[c].program)) {
            bass = c;
            break;
        }
    // Else the lowest channel; one low enough plays nothing else, one
    // higher (a piano's left hand) gives its lowest notes and its chords.
    bool bass_shared = false;
    if (bass < 0) {
        int lowest = SHARED_BASS_HIGHEST_MEDIAN + 1;
        for (int c : band) {
            if (c == UNDER || c == MIDI_DRUM_CHANNEL) continue;
            std::vector<int> keys;
            for (const MidiNote& n : channels[c].notes) keys.push_back(n.key);
            if (median_of(keys) < lowest) lowest = median_of(keys), bass = c;
        }
        bass_shared = bass >= 0 && lowest > BASS_HIGHEST_MEDIAN;
    }
    if (bass >= 0) {
        parts[0] = pitched_part(clock, channels[bass], bass, "bass", Voicing::LOWEST, 1);
        --budget;
        std::erase(band, bass);
        if (bass_shared) band.push_back(bass);
    }
    // A bass line left over joins the bass channel's sounds rather than
    // open every chord of the harmony with its low note: two bass lines (a
    // low lead, a bass guitar) share the low register.
    std::vector<int> low_left;
    if (bass >= 0 && !bass_shared)
        for (int l : left)
            if (l < UNDER && is_bass_program(channels[l].program)) low_left.push_back(l);
    if (!low_left.empty()) {
        std::vector<const ChannelNotes*> basses = {&sources[bass]};
        for (int l : low_left) {
            basses.push_back(&sources[l]);
            std::erase(left, l);
        }
        budget += int(parts[0].sounds.size());
        parts[0] = harmony_part(clock, basses, bass, BASS_HARMONY_SOUNDS);
        parts[0].role = "bass";
        budget -= int(parts[0].sounds.size());
    }
    bool drums = std::find(band.begin(), band.end(), MIDI_DRUM_CHANNEL) != band.end();
    if (drums) {
        parts[1] = drum_part(clock, channels[MIDI_DRUM_CHANNEL], std::min(DRUM_BUDGET, budget / 2));
        budget -= int(parts[1].sounds.size());
        std::erase(band, int(MIDI_DRUM_CHANNEL));
    }
    // The notes under the tune come after the other channels.
    if (std::erase(band, UNDER)) band.push_back(UNDER);
    std::vector<int> free_channels = {2};
    if (!drums) free_channels.push_back(1);
    if (bass < 0) free_channels.push_back(0);
    size_t used = std::min(free_channels.size(), band.size());
    for (size_t i = 0; i < used; ++i) {
        int share_of_budget = budget / int(free_channels.size() - i);
        int c = band[i];
        int midi_channel = c == UNDER ? melody_channel : c;
        KarPart& p = parts[free_channels[i]];
        if (i + 1 == used && !left.empty()) {
            std::vector<const ChannelNotes*> harmony = {&sources[c]};
            for (int l : left) harmony.push_back(&sources[l]);
            p = harmony_part(clock, harmony, midi_channel, share_of_budget);
        } else {
            p = pitched_part(clock, sources[c], midi_channel, "chords", Voicing::CHORDS,
                             share_of_budget);
        }
        budget -= int(p.sounds.size());
    }
    return parts;
}
