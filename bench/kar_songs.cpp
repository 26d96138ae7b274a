// cantovo-kar on a set of MIDI files: small karaoke files written here, one
// per case of the words and the tune, and real MIDI files (bench/kar_files,
// with their sources and licences) that have no words of their own, given a
// syllable on each note of their tune's channel. For each file: words (share
// of the file's line starts whose line is stamped on them, and lines made
// against lines in the file), tune (share of its notes on channel 4 within a
// tick, notes moved by octaves beyond the one shift), length (module against
// MIDI), and the time to make the song; then the SoundFont's load time.
//
//   bench_kar_songs [--write DIR [COPIES]]
//   bench_kar_songs --big FILE
//   bench_kar_songs --leads
// --write also saves the files there; with COPIES it only writes that many
// karaoke files of distinct titles (for the folder bench) and measures nothing.
// --big only writes one file of 100,000 tempo changes and 200,000 notes.
// --leads only prints, for each real file, the channels most like a sung
// melody with their figures (the first gets the words).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "kar_song.h"
#include "lyric_clock.h"
#include "support/smf_fixture.h"

namespace fs = std::filesystem;

namespace {

struct Case {
    std::string name;
    std::string bytes;
    std::vector<uint32_t> line_starts;  // MIDI ticks of the syllables that start lines
    int tune_channel = -1;              // the tune's channel, when the case knows it
};

constexpr uint32_t Q = 480;
constexpr int TUNE[16] = {60, 62, 64, 65, 67, 67, 69, 67, 65, 64, 62, 64, 60, 62, 60, 59};

// A song of bars x 4 quarters: the tune on channel tune_channel (a note a
// beat, a syllable on each, a line every 4 syllables), a piano on channel
// 1 with chords on each beat, a bass on 2 and drums; extra events through
// the hook.
struct SongShape {
    int bars = 16;
    int tune_channel = 3;
    uint8_t text_type = MIDI_META_LYRIC;
    std::vector<std::string> syllables = {"la ", "la ", "la ", "la"};
    bool break_at_end = false;     // "la/" instead of "/la"
    const char* break_text = "/";  // or "\\", "\r", ...
    bool piano_doubles = false;    // the piano plays the tune too
    bool second_verse = false;     // a verse on a track of its own at the same times
    uint16_t division = Q;
    std::vector<SmfEvent> tempos = {smf_tempo(0, 500000)};
};

Case make_case(const std::string& name, const SongShape& s) {
    Case c;
    c.name = name;
    c.tune_channel = s.tune_channel;
    SmfTrack conductor = s.tempos;
    conductor.push_back(smf_meta(0, MIDI_META_TRACK_NAME, name));
    SmfTrack words = {smf_meta(0, MIDI_META_TRACK_NAME, "Words")};
    SmfTrack verse2 = {smf_meta(0, MIDI_META_TRACK_NAME, "Verse 2")};
    SmfTrack tune = {smf_program(0, s.tune_channel, 73)}, piano, bass, drums;
    int beats = s.bars * 4;
    for (int b = 0; b < beats; ++b) {
        uint32_t t = uint32_t(Q + b * Q);
        int key = TUNE[b % 16] + 12;
        std::string syllable = s.syllables[size_t(b) % s.syllables.size()];
        bool starts = b % 4 == 0;
        if (starts) c.line_starts.push_back(t);
        if (s.second_verse && starts) c.line_starts.push_back(t);
        std::string text = syllable;
        if (starts && b > 0 && !s.break_at_end) text = s.break_text + text;
        if (b % 4 == 3 && s.break_at_end) text += s.break_text;
        words.push_back(smf_meta(t, s.text_type, text));
        if (s.second_verse)
            verse2.push_back(
                smf_meta(t, s.text_type, (starts && b ? "/" : "") + std::string("lo ")));
        smf_note(tune, t, Q - 30, s.tune_channel, key, 110);
        smf_note(piano, t, Q - 30, 0, key - 12 - 5, 60);
        smf_note(piano, t, Q - 30, 0, key - 12 - 8, 60);
        if (s.piano_doubles) smf_note(piano, t, Q - 30, 0, key, 70);
        smf_note(piano, t + Q / 2, Q / 2 - 30, 0, key - 12, 50);
        if (b % 2 == 0) smf_note(bass, t, 2 * Q - 30, 1, 36 + TUNE[b % 16] % 12, 100);
        smf_note(drums, t, Q / 4, 9, b % 2 ? 38 : 36, 100);
        smf_note(drums, t + Q / 2, Q / 4, 9, 42, 70);
    }
    std::vector<SmfTrack> tracks = {conductor, words, tune, piano, bass, drums};
    if (s.second_verse) tracks.push_back(verse2);
    c.bytes = smf_file(tracks, s.division);
    // The division scales the ticks; the cases written in SMPTE keep the
    // same numbers of ticks.
    return c;
}

std::vector<Case> written_cases() {
    std::vector<Case> cases;
    SongShape s;
    cases.push_back(make_case("lyric-events", s));
    s.text_type = MIDI_META_TEXT;
    s.break_text = "\\";
    cases.push_back(make_case("text-events", s));
    s = SongShape{};
    s.break_at_end = true;
    s.break_text = "\r";
    cases.push_back(make_case("breaks-at-end-cr", s));
    s.break_text = "\n";
    s.break_at_end = false;
    cases.push_back(make_case("breaks-lf-first", s));
    s = SongShape{};
    s.second_verse = true;
    cases.push_back(make_case("stacked-verses", s));
    s = SongShape{};
    s.syllables = {"a long syllable of words and more ", "that goes on and on and on ",
                   "and on past the ", "width of the screen"};
    cases.push_back(make_case("long-lines", s));
    s = SongShape{};
    s.syllables = {"\x82\xB3", "\x82\xAD", "\x82\xE7 ", "\x8D\xF7"};  // さくら桜
    cases.push_back(make_case("shift-jis", s));
    s.syllables = {"\xD4\xC2", "\xC1\xC1", "\xB4\xFA ", "\xB1\xED"};  // 月亮代表
    cases.push_back(make_case("gbk", s));
    s = SongShape{};
    s.piano_doubles = true;
    s.tune_channel = 6;
    cases.push_back(make_case("piano-doubles-voice", s));
    s = SongShape{};
    s.tempos.clear();
    for (int b = 0; b < 70; ++b)
        s.tempos.push_back(smf_tempo(uint32_t(b * Q), uint32_t(600000 - b * 4000)));
    cases.push_back(make_case("tempo-every-beat", s));
    s = SongShape{};
    s.division = 0xE728;  // 25 frames of 40 ticks a second: 480 ticks are 0.48 s
    cases.push_back(make_case("smpte-25", s));
    return cases;
}

// How much a channel is like a sung melody, 0..1, the product of: the share
// of its onsets that are one pitch (an octave doubling is still one line);
// how well its middle key sits in a singer's range (the tune's choice's
// measure); the share of the file's top line it plays (at each of its
// onsets no other pitched channel sounds a higher key struck in the last
// second: a melody is heard above its band); and the share of the song's
// 4-second stretches it plays in (a melody carries the song, a few fills
// do not). The drums and the bass programs are no melody.
struct Melody {
    int channel = -1;
    double line = 0, range = 0, top_line = 0, presence = 0, likeness = 0;
};

std::vector<Melody> melody_likeness(const MidiFile& midi, const KarTuneChoice& ranked) {
    constexpr double STRETCH_SECONDS = 4;
    // A note held longer than this (a pad's chord) is the band's background
    // by then, not a line heard above the melody.
    constexpr double HEARD_SECONDS = 1;
    uint32_t end = midi.end_tick;
    for (const MidiNote& note : midi.notes) end = std::max(end, note.end);
    size_t stretches = size_t(midi_seconds_at(midi, end) / STRETCH_SECONDS) + 1;
    struct Figures {
        int onsets = 0, one_pitch = 0, on_top = 0;
        std::set<size_t> stretches;
    };
    std::vector<Figures> of(MIDI_CHANNELS);
    std::vector<int> program(MIDI_CHANNELS, -1);
    for (const MidiProgram& p : midi.programs)
        if (program[p.channel] < 0) program[p.channel] = p.program;
    // The notes by start (midi_read's order); those sounding at each tick
    // that starts one.
    std::vector<const MidiNote*> sounding;
    for (size_t i = 0; i < midi.notes.size();) {
        uint32_t tick = midi.notes[i].start;
        double seconds = midi_seconds_at(midi, tick);
        size_t j = i;
        while (j < midi.notes.size() && midi.notes[j].start == tick) ++j;
        std::erase_if(sounding, [&](const MidiNote* n) { return n->end <= tick; });
        for (size_t k = i; k < j; ++k)
            if (midi.notes[k].channel != MIDI_DRUM_CHANNEL) sounding.push_back(&midi.notes[k]);
        for (int c = 0; c < MIDI_CHANNELS; ++c) {
            int highest = -1, others = -1;
            std::set<int> pitches;
            for (size_t k = i; k < j; ++k)
                if (midi.notes[k].channel == c) {
                    highest = std::max(highest, int(midi.notes[k].key));
                    pitches.insert(midi.notes[k].key % 12);
                }
            if (highest < 0 || c == MIDI_DRUM_CHANNEL) continue;
            for (const MidiNote* n : sounding)
                if (n->channel != c && seconds - midi_seconds_at(midi, n->start) < HEARD_SECONDS)
                    others = std::max(others, int(n->key));
            Figures& f = of[size_t(c)];
            f.onsets += 1;
            f.one_pitch += pitches.size() == 1;
            f.on_top += highest >= others;
            f.stretches.insert(size_t(seconds / STRETCH_SECONDS));
        }
        i = j;
    }
    int top_line = 0;
    for (const Figures& f : of) top_line += f.on_top;
    std::vector<Melody> out;
    for (const KarChannelFigures& r : ranked.channels) {
        const Figures& f = of[size_t(r.channel)];
        bool bass = program[r.channel] >= 32 && program[r.channel] <= 39;
        if (r.channel == MIDI_DRUM_CHANNEL || bass || f.onsets == 0) continue;
        Melody m;
        m.channel = r.channel;
        m.line = double(f.one_pitch) / f.onsets;
        m.range = r.range_fit;
        m.top_line = top_line ? double(f.on_top) / top_line : 0;
        m.presence = double(f.stretches.size()) / double(stretches);
        m.likeness = m.line * m.range * m.top_line * m.presence;
        out.push_back(m);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Melody& a, const Melody& b) { return a.likeness > b.likeness; });
    return out;
}

// The channels most like a melody in a real file, with their figures.
void print_leads(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MidiFile midi;
    std::string error;
    if (!midi_read(bytes, &midi, &error)) return;
    std::vector<Melody> melodies = melody_likeness(midi, kar_choose_tune(midi, KarWords{}, -1));
    std::printf("%-28s", fs::path(path).filename().string().c_str());
    for (size_t i = 0; i < melodies.size() && i < 3; ++i) {
        const Melody& m = melodies[i];
        std::printf("%s ch %d %.3f (line %.2f range %.1f top line %.2f presence %.2f)",
                    i ? ";" : "", m.channel + 1, m.likeness, m.line, m.range, m.top_line,
                    m.presence);
    }
    std::printf("\n");
}

// A real file with a syllable on each onset of its most melody-like channel,
// a line every 8, in a track added to the file.
Case with_words(const std::string& path) {
    Case c;
    c.name = fs::path(path).filename().string();
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MidiFile midi;
    std::string error;
    if (!midi_read(bytes, &midi, &error)) return c;
    // A karaoke file's words sit on its melody: the channel most like a
    // sung one; a file without any (only drums and bass) on the one the
    // tune's choice ranks first.
    KarTuneChoice tune = kar_choose_tune(midi, KarWords{}, -1);
    std::vector<Melody> melodies = melody_likeness(midi, tune);
    c.tune_channel = melodies.empty() ? tune.channel : melodies.front().channel;
    SmfTrack words;
    int n = 0;
    uint32_t last = UINT32_MAX;
    for (const MidiNote& note : midi.notes) {
        if (note.channel != c.tune_channel || note.start == last) continue;
        last = note.start;
        bool starts = n % 8 == 0;
        if (starts) c.line_starts.push_back(note.start);
        words.push_back(
            smf_meta(note.start, MIDI_META_LYRIC, (starts && n ? "/" : "") + std::string("la ")));
        n += 1;
    }
    c.bytes = smf_with_track(bytes, words);
    return c;
}

// The file with a track name put first on its first track: the title.
std::string with_title(const std::string& bytes, const std::string& title) {
    size_t track = 8 + (uint8_t(bytes[4]) << 24 | uint8_t(bytes[5]) << 16 | uint8_t(bytes[6]) << 8 |
                        uint8_t(bytes[7]));
    std::string name = std::string("\x00\xFF\x03", 3) + smf_varlen(uint32_t(title.size())) + title;
    uint32_t length = (uint8_t(bytes[track + 4]) << 24 | uint8_t(bytes[track + 5]) << 16 |
                       uint8_t(bytes[track + 6]) << 8 | uint8_t(bytes[track + 7])) +
                      uint32_t(name.size());
    std::string out = bytes.substr(0, track + 4);
    for (int i = 3; i >= 0; --i) out += char(length >> (8 * i) & 0xFF);
    return out + name + bytes.substr(track + 8);
}

// A file far denser than karaoke files come: 100,000 tempo changes (one
// every 5 ticks, a slow drift) and 200,000 notes in ten minutes, a tune
// note and a syllable on each beat, chords of seven, a bass, two drums and
// a flurry of short notes under it.
std::string big_file() {
    constexpr uint32_t BEATS = 1200, TEMPO_TICKS = 5;
    SmfTrack conductor = {smf_meta(0, MIDI_META_TRACK_NAME, "Big File")};
    for (uint32_t t = 0, i = 0; i < 100000; t += TEMPO_TICKS, ++i)
        conductor.push_back(smf_tempo(t, 480000 + (i * 37) % 40000));
    SmfTrack words = {smf_meta(0, MIDI_META_TRACK_NAME, "Words")}, tune, band;
    size_t notes = 0;
    for (uint32_t b = 0; b < BEATS; ++b) {
        uint32_t t = b * Q;
        words.push_back(
            smf_meta(t, MIDI_META_LYRIC, (b % 4 == 0 && b ? "/" : "") + std::string("la ")));
        smf_note(tune, t, Q - 30, 3, TUNE[b % 16] + 12, 110);
        for (int k = 0; k < 7; ++k) smf_note(band, t, Q - 30, 0, 48 + (int(b) + 3 * k) % 24, 60);
        smf_note(band, t, Q - 30, 1, 36 + TUNE[b % 16] % 12, 100);
        smf_note(band, t, Q / 4, 9, b % 2 ? 38 : 36, 100);
        smf_note(band, t + Q / 2, Q / 4, 9, 42, 70);
        notes += 11;
    }
    for (uint32_t b = 0; notes < 200000; ++b, ++notes) {
        uint32_t round = b / BEATS;
        smf_note(band, (b % BEATS) * Q + (round % 8) * (Q / 8), Q / 8 - 5, 2,
                 48 + int(round % 36), 50);
    }
    return smf_file({conductor, words, tune, band});
}

struct Row {
    bool ok = false;
    uint64_t starts = 0, on = 0, tune_notes = 0, tune_on = 0;
    double ms = 0;
};

// Makes one song and prints its row of the table.
Row measure(KarSynth* synth, const Case& c) {
    Row row;
    std::string error;
    KarSong song;
    auto t0 = std::chrono::steady_clock::now();
    // The tool's own steps, as import takes them for a folder with room
    // for the largest module.
    bool ok = kar_read_song(c.bytes, {}, &song, &error) &&
              kar_make_song_music(synth, KAR_MODULE_BYTES, &song, &error);
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!ok) {
        std::printf("%-28s failed: %s\n", c.name.c_str(), error.c_str());
        std::fflush(stdout);
        return row;
    }
    std::multiset<uint32_t> stamps;
    for (const LytRecord& r : song.records) stamps.insert(r.stamp);
    int on = 0;
    std::multiset<uint32_t> used;
    for (uint32_t tick : c.line_starts) {
        uint32_t stamp = lyt_stamp_of_tick(kar_player_tick(song.midi, tick));
        if (stamps.count(stamp) > used.count(stamp)) {
            on += 1;
            used.insert(stamp);
        }
    }
    char words_on[32], tune_on[32], tune_ch[16];
    std::snprintf(words_on, sizeof words_on, "%d/%zu", on, c.line_starts.size());
    std::snprintf(tune_on, sizeof tune_on, "%llu/%llu",
                  (unsigned long long)song.music.tune_notes_on_time,
                  (unsigned long long)song.music.tune_notes);
    std::snprintf(tune_ch, sizeof tune_ch, "%d%s", song.tune.channel + 1,
                  c.tune_channel < 0 || c.tune_channel == song.tune.channel ? "" : "!");
    std::printf("%-28s %6zu %5zu %12s %8s %12s %7llu %9.2f %9.2f %8.1f\n", c.name.c_str(),
                song.words.syllables.size(), song.words.lines.size(), words_on, tune_ch, tune_on,
                (unsigned long long)song.music.tune_notes_folded, song.music.seconds,
                song.music.midi_seconds, ms);
    std::fflush(stdout);
    row = {true,
           c.line_starts.size(),
           uint64_t(on),
           song.music.tune_notes,
           song.music.tune_notes_on_time,
           ms};
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--big") {
        std::ofstream(argv[2], std::ios::binary) << big_file();
        return 0;
    }
    std::string write_dir;
    int copies = 0;
    if (argc >= 3 && std::string(argv[1]) == "--write") write_dir = argv[2];
    if (argc == 4) copies = std::atoi(argv[3]);
    auto start = std::chrono::steady_clock::now();
    std::string error;
    KarSynth* synth = kar_synth_open(CANTOVO_SOUNDFONT, &error);
    double load_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!synth) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    std::vector<Case> cases = written_cases();
    std::vector<std::string> real;
    for (const auto& entry :
         fs::directory_iterator(std::string(CANTOVO_SOURCE_DIR) + "/bench/kar_files"))
        if (entry.path().extension() == ".mid") real.push_back(entry.path().string());
    std::sort(real.begin(), real.end());
    if (argc == 2 && std::string(argv[1]) == "--leads") {
        for (const std::string& path : real) print_leads(path);
        kar_synth_close(synth);
        return 0;
    }
    for (const std::string& path : real) cases.push_back(with_words(path));

    if (!write_dir.empty()) {
        fs::create_directories(write_dir);
        for (const Case& c : cases) {
            if (copies > 0) break;
            bool mid = c.name.size() > 4 && c.name.substr(c.name.size() - 4) == ".mid";
            std::ofstream(fs::path(write_dir) / (mid ? c.name : c.name + ".kar"), std::ios::binary)
                << c.bytes;
        }
    }
    if (copies > 0) {
        // A folder of files with titles of their own, from every case.
        for (int i = 0; i < copies; ++i) {
            const Case& c = cases[size_t(i) % cases.size()];
            std::string name = "song" + std::to_string(i + 1);
            std::ofstream(fs::path(write_dir) / (name + ".kar"), std::ios::binary)
                << with_title(c.bytes, "Song " + std::to_string(i + 1) + " " + c.name);
        }
        return 0;
    }
    std::printf("%-28s %6s %5s %12s %8s %12s %7s %9s %9s %8s\n", "file", "syll", "lines",
                "words-on", "tune-ch", "tune-on-tick", "folded", "module-s", "midi-s", "ms");
    uint64_t all_starts = 0, all_on = 0, all_notes = 0, all_notes_on = 0;
    double total_ms = 0;
    for (const Case& c : cases) {
        // Each song in a process of its own: a file the tool ends on is a
        // row of the table, not the end of the bench.
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return 2;
        std::fflush(stdout);
        pid_t pid = fork();
        if (pid == 0) {
            close(pipe_fds[0]);
            Row row = measure(synth, c);
            ssize_t n = write(pipe_fds[1], &row, sizeof row);
            _exit(n == sizeof row ? 0 : 3);
        }
        close(pipe_fds[1]);
        Row row;
        bool got = read(pipe_fds[0], &row, sizeof row) == sizeof row;
        close(pipe_fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!got) {
            std::printf("%-28s failed: the tool ended (above)\n", c.name.c_str());
            continue;
        }
        if (!row.ok) continue;
        total_ms += row.ms;
        all_starts += row.starts;
        all_on += row.on;
        all_notes += row.tune_notes;
        all_notes_on += row.tune_on;
    }
    kar_synth_close(synth);
    std::printf(
        "all: line starts stamped on their syllable %llu/%llu, tune notes within a tick "
        "%llu/%llu; songs made in %.0f ms; SoundFont opened in %.0f ms\n",
        (unsigned long long)all_on, (unsigned long long)all_starts,
        (unsigned long long)all_notes_on, (unsigned long long)all_notes, total_ms, load_ms);
    return 0;
}
