// A MIDI file's music as a module: the arrangement, its sounds sampled, the
// volumes, the grid and patterns, and the check that libxmp plays channel 4
// as planned (stepped tick by tick as cantovo-time steps any song).
#include "kar_music.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kar_arrange.h"
#include "kar_module.h"
#include "kar_synth.h"
#include "onsets.h"
#include "tool_files.h"

namespace {

constexpr int TUNE = MOD_CHANNELS - 1;
constexpr size_t MOD_HEADER_BYTES = 1084, MOD_PATTERN_BYTES = 1024;
// The loudest events (but for a few) play at full volume.
constexpr double LOUD_SHARE = 0.9;
// The tune is the singer's guide: at least this loud.
constexpr double TUNE_LEAST_MEDIAN = 40;

std::string kib(size_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024.0);
    return text;
}

double percentile(std::vector<double> v, double share) {
    if (v.empty()) return 0;
    size_t at = std::min(v.size() - 1, static_cast<size_t>(share * v.size()));
    std::nth_element(v.begin(), v.begin() + at, v.end());
    return v[at];
}

struct Rendered {
    std::vector<std::vector<uint8_t>> sample_of;  // by part, by sound: sample number
    std::vector<std::vector<double>> peak_of;
};

// The sounds rendered; where together they would take more than the module
// has room for, the longest are rendered again shorter, to one length that
// fills the room.
Rendered render_sounds(KarSynth* synth, const std::vector<KarPart>& parts, size_t room,
                       ModSong* song) {
    Rendered r;
    std::vector<const KarSound*> sounds;
    for (const KarPart& part : parts) {
        r.sample_of.emplace_back();
        r.peak_of.emplace_back();
        for (const KarSound& sound : part.sounds) {
            KarSample s = kar_synth_render(synth, sound, room);
            s.sample.name = (part.role + " " + part.instrument).substr(0, 22);
            song->samples.push_back(s.sample);
            sounds.push_back(&sound);
            r.sample_of.back().push_back(static_cast<uint8_t>(song->samples.size()));
            r.peak_of.back().push_back(s.peak);
        }
    }
    std::vector<size_t> lengths;
    for (const ModSample& s : song->samples) lengths.push_back(s.data.size());
    std::sort(lengths.begin(), lengths.end());
    size_t used = 0, cap = SIZE_MAX;
    for (size_t i = 0; i < lengths.size(); ++i) {
        size_t left = lengths.size() - i;
        if (used + lengths[i] * left > room) {
            cap = (room - used) / left;
            break;
        }
        used += lengths[i];
    }
    for (size_t i = 0; i < song->samples.size() && cap != SIZE_MAX; ++i) {
        ModSample& s = song->samples[i];
        if (s.data.size() <= cap) continue;
        KarSample shorter = kar_synth_render(synth, *sounds[i], cap);
        shorter.sample.name = s.name;
        s = shorter.sample;
    }
    return r;
}

// Each event's volume from its amplitude in the MIDI mix, the loudest at
// 64; every sample's own volume is the one its events have most.
std::vector<KarChannel> channels_of(const std::vector<KarPart>& parts, const Rendered& r,
                                    ModSong* song) {
    std::vector<double> loudness;
    for (size_t p = 0; p < parts.size(); ++p)
        for (const KarEvent& e : parts[p].events)
            loudness.push_back(e.gain * r.peak_of[p][e.sound]);
    double scale = 64 / std::max(1e-9, percentile(loudness, LOUD_SHARE));
    std::vector<double> tune;
    for (const KarEvent& e : parts[TUNE].events)
        tune.push_back(e.gain * r.peak_of[TUNE][e.sound] * scale);
    double tune_boost = std::max(1.0, TUNE_LEAST_MEDIAN / std::max(1e-9, percentile(tune, 0.5)));

    std::vector<KarChannel> channels(MOD_CHANNELS);
    std::vector<std::vector<double>> volumes(song->samples.size());
    for (size_t p = 0; p < parts.size(); ++p) {
        channels[p].ends_notes = parts[p].ends_notes;
        double boost = p == TUNE ? tune_boost : 1;
        for (const KarEvent& e : parts[p].events) {
            KarVoice v;
            v.start = e.start;
            v.end = e.end;
            v.sample = r.sample_of[p][e.sound];
            v.note = e.note;
            double level = e.gain * r.peak_of[p][e.sound] * scale * boost;
            v.volume = static_cast<uint8_t>(std::clamp(std::lround(level), 1L, 64L));
            volumes[v.sample - 1].push_back(v.volume);
            channels[p].voices.push_back(v);
        }
    }
    for (size_t s = 0; s < song->samples.size(); ++s)
        song->samples[s].volume = static_cast<uint8_t>(std::lround(percentile(volumes[s], 0.5)));
    return channels;
}

// Steps the module through the player's binding and counts the tune's
// notes heard within one module tick of their MIDI time.
bool check_module(const MidiFile& midi, const KarClock& clock, const KarGrid& grid, KarMusic* out,
                  std::string* error) {
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/cantovo-kar-XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = "cannot make a temporary file to check the module in";
        return false;
    }
    bool written = write(fd, out->module.data(), out->module.size()) == ssize_t(out->module.size());
    close(fd);
    if (!written) {
        unlink(name.c_str());
        *error = "cannot write the module to check it";
        return false;
    }
    TimeScanRequest request;
    request.module_name = name;
    request.channel = TUNE;
    request.rate = static_cast<uint32_t>(KAR_FRAME_RATE);
    // The scan ends in lyt_fail where the player would refuse the module;
    // the file to check it in goes either way.
    TimeScan scan;
    bool scanned = lyt_try([&] { scan = time_scan(request); }, error);
    unlink(name.c_str());
    if (!scanned) return false;
    out->seconds = scan.song_end_frame / KAR_FRAME_RATE;

    std::vector<double> starts;
    for (const MidiNote& n : midi.notes)
        if (n.channel == out->parts[TUNE].midi_channel)
            starts.push_back(kar_seconds(clock, n.start));
    std::sort(starts.begin(), starts.end());
    out->tune_notes = starts.size() * size_t(grid.passes);
    size_t o = 0;
    double last = -1;
    for (int pass = 0; pass < grid.passes; ++pass)
        for (double t : starts) {
            double in_pass = t * KAR_FRAME_RATE;
            double frame = in_pass + double(pass) * double(out->pass_frames);
            size_t row =
                std::upper_bound(grid.row_frame.begin(), grid.row_frame.end() - 1, in_pass) -
                grid.row_frame.begin();
            double tick = static_cast<int>(
                KAR_FRAME_RATE * 2.5 / grid.bpm[std::clamp<size_t>(row, 1, grid.bpm.size()) - 1]);
            // Within a tick of the note before: one onset for both.
            bool together = last >= 0 && frame - last < tick;
            last = frame;
            if (together) {
                ++out->tune_notes_together;
                continue;
            }
            while (o < scan.onsets.size() && double(scan.onsets[o].frame) < frame - tick) ++o;
            if (o < scan.onsets.size() && std::fabs(double(scan.onsets[o].frame) - frame) <= tick) {
                ++out->tune_notes_on_time;
                ++o;
            }
        }
    return true;
}

}  // namespace

bool kar_make_music(KarSynth* synth, const MidiFile& midi, const KarMusicOptions& options,
                    KarMusic* out, std::string* error) {
    *out = KarMusic{};
    int melody = options.melody_channel;
    if (melody < 0 || melody >= MIDI_CHANNELS ||
        std::none_of(midi.notes.begin(), midi.notes.end(),
                     [&](const MidiNote& n) { return n.channel == melody; })) {
        *error = "no notes on the tune's channel " + std::to_string(melody + 1);
        return false;
    }
    KarClock clock = kar_clock_of(midi);
    double end_tick = midi.end_tick;
    for (const MidiNote& n : midi.notes) end_tick = std::max(end_tick, double(n.end));
    std::vector<KarPart> parts = kar_arrange(synth, midi, melody, MOD_SAMPLES);
    std::vector<std::vector<double>> channel_ticks;
    for (const KarPart& p : parts) {
        channel_ticks.emplace_back();
        for (const KarEvent& e : p.events) channel_ticks.back().push_back(e.tick);
    }
    KarGrid grid;
    if (!kar_grid_make(clock, end_tick, channel_ticks, options.passes, &grid, error)) return false;

    ModSong song;
    song.title = options.title.substr(0, 20);
    size_t patterns = (grid.bpm.size() + MOD_ROWS - 1) / MOD_ROWS;
    size_t frame = MOD_HEADER_BYTES + patterns * MOD_PATTERN_BYTES;
    if (frame >= options.module_bytes) {
        *error = "its " + std::to_string(patterns) + " patterns alone take " + kib(frame) +
                 ", and the module has " + kib(options.module_bytes);
        return false;
    }
    size_t room = options.module_bytes - frame;
    Rendered rendered = render_sounds(synth, parts, room, &song);
    std::vector<KarChannel> channels = channels_of(parts, rendered, &song);
    kar_module_fill(grid, channels, &song);
    out->module = mod_encode(song);
    // Samples keep a least length, below which they are no sound at all.
    if (out->module.size() > options.module_bytes) {
        *error = "its shortest samples make a module of " + kib(out->module.size()) +
                 ", and the module has " + kib(options.module_bytes);
        return false;
    }
    out->samples = static_cast<int>(song.samples.size());
    out->rows_per_quarter = grid.rows_per_quarter;
    out->speed = grid.speed;
    out->midi_seconds = kar_seconds(clock, end_tick);
    out->pass_frames = uint64_t(grid.row_frame.back());
    for (const KarEvent& e : parts[TUNE].events) out->tune_notes_folded += e.folded * grid.passes;
    for (int ch = 0; ch < MOD_CHANNELS; ++ch) {
        const KarPart& p = parts[ch];
        out->parts.push_back(
            {ch + 1, p.midi_channel, p.midi_channel < 0 ? "" : p.role, p.instrument});
    }
    return check_module(midi, clock, grid, out, error);
}
