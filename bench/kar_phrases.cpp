// cantovo-kar's lines and verses on real tunes: each MIDI file of
// bench/kar_files (none has words) given a syllable "la " on each onset of
// the channel the tool ranks first as the tune, without line marks. For
// each: the lines the phrase rule makes (how many, how many cut at the
// player's 74 bytes, their bytes), against the same words with one line mark
// at their end, which leaves the rule out (lines of 74 bytes and the 4 s
// pause, as before it). With --verses the files get two verses stacked
// ("la " and "lo " on each onset) and become songs: the module's length
// against two passes of the file, and how many lines are due on the player
// tick where the module plays their first syllable's note in their pass
// (within one tick).
//
//   bench_kar_phrases [--verses]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kar_song.h"
#include "lyric_clock.h"
#include "onsets.h"
#include "support/kar_fixture.h"
#include "support/smf_fixture.h"
#include "tool_files.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint32_t> onsets_of(const MidiFile& midi, int channel) {
    std::vector<uint32_t> ticks;
    for (const MidiNote& note : midi.notes)
        if (note.channel == channel && (ticks.empty() || ticks.back() != note.start))
            ticks.push_back(note.start);
    return ticks;
}

struct Lines {
    size_t count = 0, at_width = 0, shortest = 0, median = 0;
};

Lines lines_of(const KarWords& words) {
    Lines l;
    std::vector<size_t> bytes;
    for (size_t i = 0; i < words.lines.size(); ++i) {
        bytes.push_back(words.lines[i].text.size());
        // A line the 74 bytes cut: the one before filled them, but a word.
        if (i > 0 && words.lines[i - 1].text.size() + 3 > KAR_LINE_BYTES) l.at_width += 1;
    }
    l.count = bytes.size();
    std::sort(bytes.begin(), bytes.end());
    if (!bytes.empty()) l.shortest = bytes.front(), l.median = bytes[bytes.size() / 2];
    return l;
}

void phrases(const std::string& path, const std::string& name) {
    std::string bytes = read_all(path);
    MidiFile midi;
    std::string error;
    if (!midi_read(bytes, &midi, &error)) return;
    int channel = kar_choose_tune(midi, KarWords{}, -1).channel;
    std::vector<uint32_t> ticks = onsets_of(midi, channel);
    KarSongOptions options;
    options.melody_channel = channel;
    KarSong now, before;
    SmfTrack marked;
    for (uint32_t tick : ticks)
        marked.push_back(smf_meta(tick, 0x05, tick == ticks.back() ? "la/" : "la "));
    if (!kar_read_song(kar_fixture_on_tune(bytes, ticks, {"la "}), options, &now, &error) ||
        !kar_read_song(smf_with_track(bytes, marked), options, &before, &error)) {
        std::printf("%-28s failed: %s\n", name.c_str(), error.c_str());
        return;
    }
    Lines a = lines_of(before.words), b = lines_of(now.words);
    std::printf("%-28s %3d %6zu   %5zu %6zu %6zu   %5zu %6zu %6zu %6zu\n", name.c_str(),
                channel + 1, ticks.size(), a.count, a.at_width, a.median, b.count, b.at_width,
                b.shortest, b.median);
}

void verses(KarSynth* synth, const std::string& path, const std::string& name) {
    std::string bytes = read_all(path);
    MidiFile midi;
    std::string error;
    if (!midi_read(bytes, &midi, &error)) return;
    int channel = kar_choose_tune(midi, KarWords{}, -1).channel;
    KarSongOptions options;
    options.melody_channel = channel;
    KarSong song;
    std::string file = kar_fixture_on_tune(bytes, onsets_of(midi, channel), {"la ", "lo "});
    if (!kar_read_song(file, options, &song, &error) ||
        !kar_make_song_music(synth, KAR_MODULE_BYTES, &song, &error)) {
        std::printf("%-28s failed: %s\n", name.c_str(), error.c_str());
        return;
    }
    // The module's tune as the player plays it; each line against the
    // onset nearest its syllable's time in its own pass.
    std::string module = (fs::temp_directory_path() / "bench-kar-phrases.mod").string();
    std::ofstream(module, std::ios::binary)
        .write(reinterpret_cast<const char*>(song.music.module.data()),
               std::streamsize(song.music.module.size()));
    TimeScanRequest request;
    request.module_name = module;
    request.rate = 44000;
    TimeScan scan;
    bool scanned = lyt_try([&] { scan = time_scan(request); }, &error);
    fs::remove(module);
    if (!scanned) {
        std::printf("%-28s failed: %s\n", name.c_str(), error.c_str());
        return;
    }
    double pass = double(song.music.pass_frames);
    size_t on = 0;
    for (const KarLine& line : song.words.lines) {
        double frame = midi_seconds_at(song.midi, line.midi_tick) * 44000 + line.pass * pass;
        const TimeOnset* nearest = nullptr;
        for (const TimeOnset& o : scan.onsets)
            if (!nearest ||
                std::fabs(double(o.frame) - frame) < std::fabs(double(nearest->frame) - frame))
                nearest = &o;
        on += nearest && std::abs(int64_t(line.player_tick) - int64_t(nearest->tick)) <= 1;
    }
    std::printf("%-28s %3d %6zu %5zu %9.2f %9.2f %7zu/%zu\n", name.c_str(), channel + 1,
                song.words.passes, song.words.lines.size(), song.music.seconds,
                2 * song.music.midi_seconds, on, song.words.lines.size());
}

}  // namespace

int main(int argc, char** argv) {
    bool with_verses = argc == 2 && std::string(argv[1]) == "--verses";
    std::vector<std::string> files;
    for (const auto& entry :
         fs::directory_iterator(std::string(CANTOVO_SOURCE_DIR) + "/bench/kar_files"))
        if (entry.path().extension() == ".mid") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    if (!with_verses) {
        std::printf("%-28s %3s %6s   %5s %6s %6s   %5s %6s %6s %6s\n", "file", "ch", "syll",
                    "lines", "at-74", "median", "lines", "at-74", "least", "median");
        std::printf("%-28s %3s %6s   %-19s   %s\n", "", "", "", "one mark (no rule)",
                    "no mark: phrase rule");
        for (const std::string& f : files) phrases(f, fs::path(f).filename().string());
        return 0;
    }
    std::string error;
    KarSynth* synth = kar_synth_open(CANTOVO_SOUNDFONT, &error);
    if (!synth) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    std::printf("%-28s %3s %6s %5s %9s %9s %9s\n", "file", "ch", "passes", "lines", "module-s",
                "2x-midi-s", "on-note");
    for (const std::string& f : files) verses(synth, f, fs::path(f).filename().string());
    kar_synth_close(synth);
    return 0;
}
