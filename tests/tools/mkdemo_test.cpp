// The demo songs as the build makes them: modules that libxmp plays with the
// tune on the fourth channel, lyric stamps on the ticks of the tune's notes,
// a catalogue, lyric files and a configuration that the program's own
// readers take. The song sources in demo/ are read here by a small reader of
// the test's own, so that the demo maker is checked against the text rather
// than against itself.
#include <gtest/gtest.h>
#include <iconv.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "catalog/catalogue.h"
#include "config/output_config.h"
#include "lyrics/lyric_files.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

// ---- The song sources, as text ----

struct TuneNote {
    // C4 is 60 and A4 is 69, the usual MIDI numbering, which the frequency formula in the sound
    // test relies on.
    int midi;  // -1 for a rest
    int rows;
};

// A run of notes opened by a '>' or '~' line in the source. A '~' block carries no lyric, but its
// notes still take up rows, so the row sums must walk it too.
struct Block {
    bool lyric = false;
    std::string words;  // UTF-8
    std::vector<TuneNote> notes;
};

// practice is the tempo of the slow copy, with 0 meaning that the song has none. beat counts rows
// per beat, tail counts beats after the tune, and text names the encoding of the lyric files and
// title.
struct Song {
    std::string file, module, name, text;
    int tempo = 0, practice = 0, speed = 0, beat = 0, tail = 0;
    std::vector<Block> blocks;
};

// The carriage return is stripped as well, so a source saved with DOS line ends reads the same.
std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// A token is a letter, an optional # or b, a one-digit octave and an optional length in beats.
// With beat 4, "F#4:1.5" gives midi 12 x 5 + 6 = 66 and lround(1.5 x 4) = 6 rows. Without a colon
// the length is one beat, and "r" is a rest that keeps its length.
TuneNote read_note(const std::string& token, int beat) {
    std::string name = token.substr(0, token.find(':'));
    double beats = token.find(':') == std::string::npos ? 1.0 : std::stod(token.substr(token.find(':') + 1));
    TuneNote n{-1, static_cast<int>(std::lround(beats * beat))};
    if (name == "r") return n;
    static const std::map<char, int> LETTERS = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                                {'G', 7}, {'A', 9}, {'B', 11}};
    // at() throws on an unknown letter, so a misspelt note stops the test instead of being read as
    // some pitch.
    int pc = LETTERS.at(name[0]);
    size_t i = 1;
    if (name[i] == '#') ++pc, ++i;
    if (name[i] == 'b') --pc, ++i;
    n.midi = 12 * (name[i] - '0' + 1) + pc;
    return n;
}

// Lines before the first '>' or '~' are header keys with values, and later ones are notes or
// chords. Required numbers go through stoi, which throws when the key is absent.
Song read_song(const fs::path& path) {
    Song song;
    song.file = path.filename().string();
    std::ifstream in(path);
    std::map<std::string, std::string> header;
    for (std::string raw; std::getline(in, raw);) {
        std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '>' || line[0] == '~') {
            song.blocks.push_back({line[0] == '>', trimmed(line.substr(1)), {}});
        } else if (song.blocks.empty()) {
            // A header line needs a value after its key: with no gap, the second substr would be
            // given npos and throw.
            size_t gap = line.find_first_of(" \t");
            // trimmed() has already removed leading blanks, so the key starts at column 0 and the
            // value is whatever follows the first gap.
            header[line.substr(0, gap)] = trimmed(line.substr(gap));
        } else if (line[0] != '=') {
            // Chord lines, which start with '=', are skipped because these tests check only the
            // tune. Bar marks are dropped as separate words, so a '|' needs blanks around it.
            std::istringstream words(line);
            for (std::string t; words >> t;)
                if (t != "|") song.blocks.back().notes.push_back(read_note(t, std::stoi(header["beat"])));
        }
    }
    song.module = header["module"];
    song.name = header["name"];
    song.text = header["text"];
    song.tempo = std::stoi(header["tempo"]);
    // The slow copy is optional, so its absence becomes 0 where the other numbers would throw.
    song.practice = header.count("practice") ? std::stoi(header["practice"]) : 0;
    song.speed = std::stoi(header["speed"]);
    song.beat = std::stoi(header["beat"]);
    song.tail = std::stoi(header["tail"]);
    return song;
}

// The sources are parsed once, on the first call. Takes keep pointers into this vector, which is
// safe to do because it is static and const.
const std::vector<Song>& demo_songs() {
    static const std::vector<Song> songs = [] {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(std::string(CANTOVO_SOURCE_DIR) + "/demo"))
            if (e.path().extension() == ".song") files.push_back(e.path());
        // A directory iterator promises no order, so sorting keeps the test order and its traces
        // the same from run to run.
        std::sort(files.begin(), files.end());
        std::vector<Song> out;
        for (const fs::path& f : files) out.push_back(read_song(f));
        return out;
    }();
    return songs;
}

// One made module: the song at one of its tempos.
struct Take {
    const Song* song;
    std::string base;  // module file name without .mod
    int tempo;
};

// A song with a practice tempo gives two takes that share the same Song and differ in base name
// and tempo. Tests must therefore take the tempo from the Take, not from the Song.
std::vector<Take> demo_takes() {
    std::vector<Take> takes;
    for (const Song& s : demo_songs()) {
        takes.push_back({&s, s.module, s.tempo});
        if (s.practice) takes.push_back({&s, s.module + "-p", s.practice});
    }
    return takes;
}

std::string demo_file(const std::string& name) { return build_path("demo/" + name); }

// The rows at which the lyric blocks' first notes and the whole tune fall.
std::vector<int> lyric_rows(const Song& s) {
    std::vector<int> rows;
    // row is the sum of all note lengths so far, rests and '~' blocks included. An intro of 16
    // rows followed by lyric blocks of 16 rows each gives 16, 32, 48 and so on.
    int row = 0;
    for (const Block& b : s.blocks) {
        if (b.lyric) rows.push_back(row);
        for (const TuneNote& n : b.notes) row += n.rows;
    }
    return rows;
}

// The length of the tune alone: the tail is not counted, and callers add it in beats.
int tune_rows(const Song& s) {
    int row = 0;
    for (const Block& b : s.blocks)
        for (const TuneNote& n : b.notes) row += n.rows;
    return row;
}

// ---- Time ----

constexpr double TICK_SECONDS = 65536.0 / 1193182.0;

// The first timer tick at or after a row's start, found by stepping from a
// floating-point estimate and settled by an exact comparison: tick n is at
// n x 65536 / 1193182 s, the row at row x speed x 2.5 / tempo s.
uint64_t first_tick_at_or_after(int row, int speed, int tempo) {
    // A tracker frame lasts 2.5 / tempo seconds and a row lasts speed frames. Row 16 at speed 6
    // and tempo 100 starts at 2.4 s, which is 43.7 ticks, so n starts at 41 and the search ends at
    // 44.
    double estimate = row * speed * 2.5 / tempo / TICK_SECONDS;
    // Starting two ticks low leaves room for rounding, and the test for estimate > 2 keeps the
    // unsigned value from going below zero.
    uint64_t n = estimate > 2 ? static_cast<uint64_t>(estimate) - 2 : 0;
    auto at_or_after = [&](uint64_t t) {
        // t x 65536 / 1193182 >= row x speed x 5 / (2 x tempo)
        return t * 65536u * 2u * static_cast<uint64_t>(tempo) >=
               static_cast<uint64_t>(row) * speed * 5u * 1193182u;
    };
    while (!at_or_after(n)) ++n;
    while (n > 0 && at_or_after(n - 1)) --n;
    // Both loops work in whole numbers, so the result does not depend on how the estimate was
    // rounded: n satisfies the comparison and n - 1, if there is one, does not.
    return n;
}

// Integer division drops the half: tick 43 gives 236 and tick 44 gives 242. Successive ticks
// differ by 5 or 6, so two ticks never share a lyric time.
uint32_t lyric_time_of_tick(uint64_t ticks) { return static_cast<uint32_t>(ticks * 11 / 2); }

// ---- The module, through libxmp ----

struct Row {
    xmp_event ch[4];
};

struct LoadedModule {
    // The object owns ctx. mod points into data that ctx holds, so it is valid only while this
    // object lives.
    xmp_context ctx = nullptr;
    xmp_module* mod = nullptr;
    explicit LoadedModule(const std::string& path) {
        ctx = xmp_create_context();
        // A failed load leaves mod null, and that is how callers find out. They must check it
        // before rows(), which follows the pointer.
        if (xmp_load_module(ctx, path.c_str()) != 0) return;
        xmp_module_info mi;
        xmp_get_module_info(ctx, &mi);
        mod = mi.mod;
    }
    ~LoadedModule() {
        // Only a loaded module is released, while the context is freed in both cases, after the
        // module that belongs to it.
        if (mod) xmp_release_module(ctx);
        xmp_free_context(ctx);
    }
    // Every row in playing order, up to a pattern break.
    std::vector<Row> rows() const {
        std::vector<Row> out;
        for (int pos = 0; pos < mod->len; ++pos) {
            const xmp_pattern* p = mod->xxp[mod->xxo[pos]];
            for (int r = 0; r < p->rows; ++r) {
                Row row;
                bool brk = false;
                for (int c = 0; c < 4; ++c) {
                    // A libxmp pattern holds no events itself: index[c] names the track that
                    // channel c uses, and the track holds one event per row.
                    row.ch[c] = mod->xxt[p->index[c]]->event[r];
                    brk = brk || row.ch[c].fxt == 0x0D;
                }
                // The row is stored before leaving the pattern, because the row that carries the
                // break is still played.
                out.push_back(row);
                if (brk) break;
            }
        }
        return out;
    }
    // Plays it as the program does (Protracker timing, mono) and calls
    // frame(time in seconds at the frame's start, frame info) for every
    // frame until the end.
    template <typename F>
    void play(int rate, F frame, int mute_channel = -1) const {
        // A failed ASSERT here returns from play() alone. The caller goes on with a callback that
        // was never run, so its own counts then fail as well.
        ASSERT_EQ(xmp_start_player(ctx, rate, XMP_FORMAT_MONO), 0);
        xmp_set_player(ctx, XMP_PLAYER_MODE, XMP_MODE_PROTRACKER);
        if (mute_channel >= 0) xmp_channel_mute(ctx, mute_channel, 1);
        double t = 0;
        xmp_frame_info fi;
        while (xmp_play_frame(ctx) == 0) {
            xmp_get_frame_info(ctx, &fi);
            // libxmp starts a module over when it reaches the end, so the first frame of a second
            // pass is the signal to stop. It is left before the callback, which therefore sees one
            // pass.
            if (fi.loop_count > 0) break;
            frame(t, fi);
            // frame_time is in microseconds. t is advanced after the callback, so the callback
            // gets the start of the frame and must add frame_time itself to know its end.
            t += fi.frame_time / 1e6;
        }
        xmp_end_player(ctx);
    }
};

// ---- Text ----

std::string recode(const std::string& bytes, const char* from, const char* to) {
    // iconv_open takes the target encoding first, the reverse of this function's argument order.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return "<no converter>";
    std::string in = bytes;
    // Four output bytes per input byte are ample: a CP437 byte needs at most three in UTF-8, and
    // so does a two-byte GB2312 character.
    std::vector<char> out(in.size() * 4 + 8);
    char* src = in.data();
    char* dst = out.data();
    size_t left = in.size(), room = out.size();
    size_t r = iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    // Failures come back as readable text, so the comparison in the test fails and shows the
    // reason. Leftover input counts as a failure too.
    if (r == static_cast<size_t>(-1) || left) return "<not " + std::string(from) + ">";
    return std::string(out.data(), dst);
}

std::string to_utf8(const std::string& bytes, const std::string& text) {
    return recode(bytes, text == "gb2312" ? "GB2312" : "CP437", "UTF-8");
}

// Cells the console gives a string, or -1 when it would misread a byte:
// from 0xA0 a GB2312 pair, 0x80 a colour swap, below 0x20 a control.
int console_cells(const std::string& s) {
    int cells = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x20 || b == 0x80) return -1;
        // A pair is two bytes and two cells: the extra step of i and of cells here adds to the
        // ones made for a single byte. Four GB2312 characters give 8 cells, and "la" gives 2.
        if (b >= 0xA0) {
            if (i + 1 >= s.size()) return -1;
            auto t = static_cast<unsigned char>(s[i + 1]);
            // The lead byte 0xA0 enters this branch but starts no valid pair, so it is refused
            // here, as is a trail byte outside 0xA1 to 0xFE.
            if (b < 0xA1 || b > 0xF7 || t < 0xA1 || t > 0xFE) return -1;
            ++i;
            ++cells;
        }
        ++cells;
    }
    return cells;
}

bool has_gb2312(const std::string& s) {
    // The cast matters: where char is signed, bytes from 0x80 up are negative and would never
    // reach 0xA0.
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xA0; });
}

// ---- Modules ----

TEST(DemoModules, LoadAsFourChannelModulesOfTheExpectedLength) {
    ASSERT_GE(demo_songs().size(), 4u);
    for (const Take& t : demo_takes()) {
        SCOPED_TRACE(t.base);
        std::string path = demo_file(t.base + ".mod");
        std::string bytes = read_file(path);
        // The header of a 31-instrument module takes 20 + 31 x 30 + 2 + 128 + 4 = 1084 bytes, with
        // the signature in the last four. Anything longer has pattern data, and substr below
        // cannot run past the end.
        ASSERT_GT(bytes.size(), 1084u);
        EXPECT_EQ(bytes.substr(1080, 4), "M.K.");
        LoadedModule m(path);
        ASSERT_NE(m.mod, nullptr) << "libxmp does not load it";
        EXPECT_EQ(m.mod->chn, 4);
        EXPECT_EQ(m.mod->ins, 31);

        // The tune, the tail with its end marker, one beat of ringing.
        const Song& s = *t.song;
        // With tail 2 and beat 4 this adds 12 rows to the tune: 8 for the tail and 4 for the last
        // beat.
        int expected_rows = tune_rows(s) + (s.tail + 1) * s.beat;
        EXPECT_EQ(static_cast<int>(m.rows().size()), expected_rows);
        double played = 0;
        int rows_played = 0, speed = 0, bpm = 0;
        m.play(44000, [&](double at, const xmp_frame_info& fi) {
            played = at + fi.frame_time / 1e6;
            // Frame 0 opens a row, so counting those frames counts the rows played and checks
            // rows() against the player itself.
            if (fi.frame == 0) ++rows_played;
            speed = fi.speed;
            bpm = fi.bpm;
        });
        EXPECT_EQ(speed, s.speed);
        EXPECT_EQ(bpm, t.tempo);
        EXPECT_EQ(rows_played, expected_rows);
        EXPECT_NEAR(played, expected_rows * s.speed * 2.5 / t.tempo, 0.002);
    }
}

TEST(DemoModules, TheTuneIsOnTheFourthChannelAlone) {
    for (const Take& t : demo_takes()) {
        SCOPED_TRACE(t.base);
        LoadedModule m(demo_file(t.base + ".mod"));
        ASSERT_NE(m.mod, nullptr);
        std::vector<Row> rows = m.rows();
        std::vector<TuneNote> tune;
        for (const Block& b : t.song->blocks) tune.insert(tune.end(), b.notes.begin(), b.notes.end());
        ASSERT_FALSE(tune.empty());

        // Sounding notes of the source against the notes struck on channel 4.
        std::vector<std::pair<int, int>> written, struck;  // row, pitch
        // Rests strike nothing and are left out of written, but their length still moves row on.
        int row = 0;
        for (const TuneNote& n : tune) {
            if (n.midi >= 0) written.push_back({row, n.midi});
            row += n.rows;
        }
        int lead = 0;
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r].ch[3].note) {
                // The first instrument struck on channel 4 becomes the lead. libxmp numbers
                // instruments from 1 in events, so 0 can stand for "not found yet".
                if (!lead) lead = rows[r].ch[3].ins;
                EXPECT_EQ(rows[r].ch[3].ins, lead) << "channel 4 plays another instrument at row " << r;
                struck.push_back({static_cast<int>(r), rows[r].ch[3].note});
            }
        // The sizes must match before the loop, which uses one index for both lists. This also
        // catches a note struck during the tail.
        ASSERT_EQ(struck.size(), written.size());
        for (size_t i = 0; i < struck.size(); ++i) {
            EXPECT_EQ(struck[i].first, written[i].first) << "note " << i;
            // The same intervals as the written tune.
            EXPECT_EQ(struck[i].second - struck[0].second, written[i].second - written[0].second)
                << "note " << i;
        }
        for (size_t r = 0; r < rows.size(); ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NE(rows[r].ch[c].ins, lead) << "the tune's instrument on channel " << c + 1;
    }
}

// The Goertzel filter: it measures one frequency over count samples without a full transform. A
// steady sine of amplitude A at hz gives about A / 2, so levels from windows of equal length can
// be compared.
double tone_level(const std::vector<int16_t>& pcm, size_t from, size_t count, double hz, int rate) {
    double k = 2 * std::cos(2 * std::numbers::pi * hz / rate), s1 = 0, s2 = 0;
    for (size_t i = from; i < from + count && i < pcm.size(); ++i) {
        double s0 = pcm[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Rounding can push the power of a near-silent window slightly below zero, and max() keeps
    // sqrt from returning NaN.
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / static_cast<double>(count);
}

std::vector<int16_t> render(const LoadedModule& m, int rate, int mute_channel) {
    std::vector<int16_t> pcm;
    m.play(rate, [&](double, const xmp_frame_info& fi) {
        const auto* p = static_cast<const int16_t*>(fi.buffer);
        // buffer_size is in bytes and the samples are 16-bit mono, so half of it is the sample
        // count. The data is copied before the next frame is played.
        pcm.insert(pcm.end(), p, p + fi.buffer_size / 2);
    }, mute_channel);
    return pcm;
}

TEST(DemoModules, SoundNeitherSilentNorClippedAndMutingTheFourthChannelTakesTheTune) {
    const int rate = 44000;
    for (const Song& s : demo_songs()) {
        SCOPED_TRACE(s.module);
        LoadedModule m(demo_file(s.module + ".mod"));
        ASSERT_NE(m.mod, nullptr);
        std::vector<int16_t> full = render(m, rate, -1);
        std::vector<int16_t> muted = render(m, rate, 3);
        // Muting must not change the timing, because the same sample offsets are used below in
        // both recordings.
        ASSERT_EQ(full.size(), muted.size());
        double sum = 0;
        int peak = 0;
        size_t at_limit = 0;
        for (int16_t v : full) {
            sum += static_cast<double>(v) * v;
            peak = std::max(peak, std::abs(static_cast<int>(v)));
            // The comparison adds 0 or 1, so this counts samples sitting at either end of the
            // 16-bit range.
            at_limit += v >= 32767 || v <= -32768;
        }
        double rms = std::sqrt(sum / static_cast<double>(full.size()));
        EXPECT_GT(rms, 1000.0) << "too quiet";
        EXPECT_EQ(at_limit, 0u) << "clipped; peak " << peak;

        // The first note of every lyric line, heard 50 ms in for 80 ms.
        int line = 0;
        for (int row : lyric_rows(s)) {
            const TuneNote* first = nullptr;
            int r = 0;
            for (const Block& b : s.blocks)
                for (const TuneNote& n : b.notes) {
                    // Notes are walked with a running row until one starts at the line's row. The
                    // check on first keeps the earliest match, should a note of zero rows share
                    // that row.
                    if (r == row && !first) first = &n;
                    r += n.rows;
                }
            ASSERT_NE(first, nullptr);
            double hz = 440.0 * std::pow(2.0, (first->midi - 69) / 12.0);
            // For row 16 at speed 6 and tempo 100 the window opens at 2.45 s, sample 107800, and
            // runs for 3520 samples. Starting 50 ms in skips the attack of the note.
            size_t from = static_cast<size_t>((row * s.speed * 2.5 / s.tempo + 0.05) * rate);
            size_t count = static_cast<size_t>(0.08 * rate);
            double with_tune = tone_level(full, from, count, hz, rate);
            double without = tone_level(muted, from, count, hz, rate);
            // The chords share the tune's notes now and then, so some of
            // its pitch stays; the tune itself must be most of it.
            EXPECT_GT(with_tune, 3 * without) << "line " << line << " at " << hz << " Hz";
            ++line;
        }
    }
}

// ---- Lyrics ----

class DemoFilesTest : public MachineTest {
protected:
    void SetUp() override {
        // The base class sets up first. Then the program's global lists and state are put back to
        // defaults, so that nothing loaded by an earlier test is seen by the next.
        MachineTest::SetUp();
        lyric_list = LyricList{};
        catalogue = Catalogue{};
        app_state = AppState{};
    }
    void copy_in(const std::string& name) {
        // The target is a bare name, so the copy lands in the current directory, where the
        // program's readers look for their files.
        fs::copy_file(demo_file(name), name, fs::copy_options::overwrite_existing);
    }
};

TEST_F(DemoFilesTest, StampsFallOnTheFirstTickOfEachLinesFirstNote) {
    for (const Take& t : demo_takes()) {
        SCOPED_TRACE(t.base);
        copy_in(t.base + ".lyr");
        lyr_load_timed((t.base + ".mod").c_str());
        const Song& s = *t.song;
        std::vector<int> rows = lyric_rows(s);
        // The marker comes after the tail but before the last beat of the module, so its row still
        // exists in the playback measured below.
        rows.push_back(tune_rows(s) + s.tail * s.beat);  // the end marker
        ASSERT_EQ(lyric_list.line_count, static_cast<int16_t>(rows.size()));
        std::vector<uint64_t> ticks;
        for (size_t i = 0; i < rows.size(); ++i) {
            ticks.push_back(first_tick_at_or_after(rows[i], s.speed, t.tempo));
            EXPECT_EQ(lyric_list.stamps[i], lyric_time_of_tick(ticks[i])) << "line " << i;
            // The play loop advances at the first tick whose lyric time
            // reaches the stamp: that tick and not the one before.
            EXPECT_LT(lyric_time_of_tick(ticks[i] - 1), lyric_list.stamps[i]) << "line " << i;
        }

        // The rows' start times as libxmp plays them: each stamp's tick is
        // at or after its row, by less than one tick.
        LoadedModule m(demo_file(t.base + ".mod"));
        ASSERT_NE(m.mod, nullptr);
        std::vector<double> row_start;
        m.play(44000, [&](double at, const xmp_frame_info& fi) {
            if (fi.frame == 0) row_start.push_back(at);
        });
        for (size_t i = 0; i < rows.size(); ++i) {
            ASSERT_LT(static_cast<size_t>(rows[i]), row_start.size());
            double tick_at = static_cast<double>(ticks[i]) * TICK_SECONDS;
            // Summing frame times given in whole microseconds drifts a little from the exact row
            // time, so a tick may seem up to 0.1 ms early without failing.
            EXPECT_GE(tick_at + 1e-4, row_start[rows[i]]) << "line " << i << " lights up early";
            EXPECT_LT(tick_at, row_start[rows[i]] + TICK_SECONDS) << "line " << i << " lights up late";
        }
        // Each take loads its own list, so this one is released before the next load.
        lyr_free();
    }
}

TEST_F(DemoFilesTest, LyricFilesReadBackAsTheSourceWordsWithAnEndMarker) {
    int chinese = 0, latin = 0;
    for (const Take& t : demo_takes()) {
        SCOPED_TRACE(t.base);
        const Song& s = *t.song;
        std::vector<std::string> words;
        // Blocks without a lyric have no line in the files. The list should hold these words in
        // order plus the end marker, hence words.size() + 1 below.
        for (const Block& b : s.blocks)
            if (b.lyric) words.push_back(b.words);
        ASSERT_FALSE(words.empty());

        copy_in(t.base + ".lyr");
        copy_in(t.base + ".rly");
        std::string timed_bytes = read_file(t.base + ".lyr");
        EXPECT_EQ(timed_bytes.substr(timed_bytes.size() - 2), "\r\n") << "DOS text lines";
        for (bool timed : {true, false}) {
            SCOPED_TRACE(timed ? "timed" : "untimed");
            if (timed)
                lyr_load_timed((t.base + ".mod").c_str());
            else
                lyr_load_raw((t.base + ".mod").c_str());
            ASSERT_EQ(lyric_list.line_count, static_cast<int16_t>(words.size() + 1));
            for (size_t i = 0; i < words.size(); ++i) {
                std::string line = lyric_list.lines[i];
                EXPECT_EQ(to_utf8(line, s.text), words[i]);
                // A lyric that read as an end marker would end the song's text early, so the
                // marker must be the last line alone.
                EXPECT_FALSE(lyr_is_end_marker(line.c_str()));
                EXPECT_LE(line.size(), 74u) << words[i];
                int cells = console_cells(line);
                EXPECT_GE(cells, 0) << "the console would misread " << words[i];
                EXPECT_LE(cells, 76) << words[i];
                EXPECT_EQ(has_gb2312(line), s.text == "gb2312") << words[i];
            }
            EXPECT_TRUE(lyr_is_end_marker(lyric_list.lines[words.size()]));
            // An untimed list has no stamps of its own.
            if (!timed) lyric_list.stamps = nullptr;
            lyr_free();
        }
        (s.text == "gb2312" ? chinese : latin) += t.base == s.module;
    }
    EXPECT_GE(chinese, 2);
    EXPECT_GE(latin, 2);
}

TEST_F(DemoFilesTest, CatalogueListsEverySongAndCopyWithItsFiles) {
    copy_in("Cantovo.CAT");
    cat_load();
    // More than the ten rows the song list shows, so that it scrolls.
    ASSERT_GE(catalogue.entry_count, 14);
    std::vector<std::string> names;
    int gb_titles = 0, latin_titles = 0;
    // file_names and titles run in parallel: the same index gives one song's file and title, and
    // the title lookup by position further down depends on it.
    for (int16_t i = 0; i < catalogue.entry_count; ++i) {
        std::string file = catalogue.file_names[i], title = catalogue.titles[i];
        SCOPED_TRACE(file);
        names.push_back(file);
        EXPECT_TRUE(file_exists(demo_file(file)));
        char lyr[128], rly[128];
        ASSERT_TRUE(lyr_derive_name(file.c_str(), "lyr", lyr));
        ASSERT_TRUE(lyr_derive_name(file.c_str(), "rly", rly));
        EXPECT_TRUE(file_exists(demo_file(lyr)));
        EXPECT_TRUE(file_exists(demo_file(rly)));
        int cells = console_cells(title);
        // One check covers two failures: an empty title gives 0 cells and a misread one gives -1.
        EXPECT_GE(cells, 1) << "empty, or misread by the console";
        EXPECT_LE(cells, 48) << "wider than the song list";
        (has_gb2312(title) ? gb_titles : latin_titles)++;
    }
    EXPECT_GE(gb_titles, 2);
    EXPECT_GE(latin_titles, 2);
    for (const Take& t : demo_takes()) {
        SCOPED_TRACE(t.base);
        auto at = std::find(names.begin(), names.end(), t.base + ".mod");
        ASSERT_NE(at, names.end()) << "not in the catalogue";
        std::string title = catalogue.titles[at - names.begin()];
        // The practice copy is recognised by its base name, which differs from the song's module
        // name by the "-p" suffix.
        std::string expected = t.song->name + (t.base == t.song->module ? "" : " (slow practice copy)");
        EXPECT_EQ(to_utf8(title, t.song->text), expected);
    }
}

TEST_F(DemoFilesTest, ConfigurationSelectsADeviceAndTheRateWithoutAsking) {
    EXPECT_EQ(read_file(demo_file("Cantovo.CFG")), "7,44000");
    copy_in("Cantovo.CFG");
    output_config = OutputConfig{};
    cfg_load_or_ask();
    EXPECT_EQ(output_config.device_code, 7);
    EXPECT_EQ(output_config.playback_rate, 44000);
    // Having neither cleared the screen nor printed anything shows that the values came from the
    // file and no question was put to the user.
    EXPECT_EQ(headless_clear_count(), 0);
    EXPECT_EQ(headless_stdout(), "");
}

// ---- The demo maker itself ----

struct ToolRun {
    // The exit code, or -1 when the tool could not be started or did not exit normally, for
    // example when a signal ended it.
    int status;
    std::string output;
};

ToolRun run_mkdemo(const std::string& source, const std::string& out, const std::string& list = "") {
    std::string command = "'" + build_path("cantovo-mkdemo") + "' '" + source + "' '" + out + "'" +
                          (list.empty() ? "" : " '" + list + "'") + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ToolRun run{-1, ""};
    if (!p) return run;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) run.output.append(buf, n);
    int st = pclose(p);
    run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return run;
}

class MkdemoTest : public MachineTest {};

TEST_F(MkdemoTest, MakesTheSameFilesAgainAndKeepsAnExistingConfiguration) {
    fs::create_directory("out");
    write_file("out/Cantovo.CFG", "0,22050");
    write_file("out/Cantovo.SCO", "a player's scores\r\n");
    ToolRun run = run_mkdemo(std::string(CANTOVO_SOURCE_DIR) + "/demo", "out", "demo.files");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(read_file("out/Cantovo.CFG"), "0,22050") << "the user's answers are kept";
    // The list names what the maker made there, the player's file aside.
    std::set<std::string> listed, made;
    std::istringstream list(read_file("demo.files"));
    for (std::string name; std::getline(list, name);) listed.insert(name);
    size_t compared = 0;
    for (const auto& e : fs::directory_iterator("out")) {
        std::string name = e.path().filename().string();
        if (name == "Cantovo.SCO") continue;
        made.insert(name);
        if (name == "Cantovo.CFG") continue;
        EXPECT_EQ(read_file(e.path().string()), read_file(demo_file(name))) << name;
        ++compared;
    }
    EXPECT_EQ(compared, 1 + 3 * demo_takes().size()) << "catalogue and three files per module";
    EXPECT_EQ(listed, made);
}

TEST_F(MkdemoTest, RefusesASourceItCannotMakeAndNamesTheLine) {
    const std::string header =
        "title Test\nname Test song\nmodule test\ntempo 100\nspeed 6\nbeat 4\nbar 4\n"
        "drums K---S---K---S---\nbass 1---5---1---5---\narp 1-3-5-3-8-5-3-5-\ntail 2\n";
    const struct {
        const char* what;
        std::string text_key;
        std::string body;
        // A part of the expected output, not all of it. The pitch case carries no line number: C2
        // is 12 x 3 = 36.
        std::string message;
    } cases[] = {
        {"a line too long for the lyric window", "cp437",
         "> " + std::string(75, 'a') + "\nC4 D4 E4 F4\n= C\n", "song.song:14: longer than"},
        {"a Chinese line in a Latin song", "cp437", "> 两只老虎\nC4 D4 E4 F4\n= C\n",
         "song.song:14: "},
        {"a character outside GB2312", "gb2312", "> 两只老虎 \xF0\x9F\x90\xAF\nC4 D4 E4 F4\n= C\n",
         "song.song:14: "},
        {"a byte the console reads as a Chinese pair", "cp437", "> caf\xC3\xA1\nC4 D4 E4 F4\n= C\n",
         "song.song:14: "},
        {"a note out of the lead's range", "cp437", "> la\nC2 D4 E4 F4\n= C\n", "song.song: pitch 36 out of the"},
        {"chords shorter than the notes", "cp437", "> la\nC4 D4 E4 F4 G4\n= C\n",
         "song.song:14: the chords"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both directories are cleared so that neither a source nor a catalogue from the previous
        // case can affect this one.
        fs::remove_all("src");
        fs::remove_all("out");
        fs::create_directory("src");
        write_file("src/song.song", header + "text " + c.text_key + "\n\n" + c.body);
        ToolRun run = run_mkdemo("src", "out");
        // Exactly 1 is expected, so a crash, which run_mkdemo reports as a different status, does
        // not pass for a refusal.
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_FALSE(file_exists("out/Cantovo.CAT")) << "no catalogue from a failed run";
    }
}

}  // namespace
