// cantovo-time, run as the user runs it: the demo songs' timed files moved
// off their notes and snapped back, a tap delay measured and taken out, the
// songs timed from their melodies alone, the rate the player mixes at,
// modules that loop, failures, and a song recorded late, snapped and played.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lyric_clock.h"
#include "mod_writer.h"
#include "support/program_runs.h"
#include "support/test_machine.h"
#include "support/tool_run.h"

namespace fs = std::filesystem;

namespace {

// One tick of the PC timer, whose 1193182 Hz clock is divided by 65536: about 54.93 ms. The tests
// use it to turn milliseconds into whole ticks and back, so 3 ticks come out as 165 ms.
const double TICK_MS = 65536.0 * 1000.0 / 1193182.0;
// The text that marks the end of the song in timed and untimed files alike. marker_index finds it
// by exact comparison, so a record whose text differs in one byte counts as a lyric line.
const std::string END = "@ END-SONG @";

ToolRun run_time(const std::vector<std::string>& args) {
    return run_tool("cantovo-time", args);
}

struct Record {
    // In lyric time units, 11 for every two ticks. stamp_at makes one from a tick and due turns it
    // back into the tick on which it plays.
    uint32_t stamp;
    std::string text;
    // Compares stamp and text together, so one EXPECT_EQ on a record shows both that the line was
    // timed right and that its bytes came through unchanged.
    bool operator==(const Record&) const = default;
};

// A timed file's records, read by the test itself: "stamp CR LF text CR LF".
std::vector<Record> read_records(const std::string& name) {
    std::string bytes = read_file(name);
    std::vector<std::string> lines;
    size_t start = 0;
    // Each pass takes the text up to the next CR LF and steps over both bytes. Bytes after the
    // last CR LF are not collected; start then stops short of the size, which is what the check
    // below the loop reports.
    for (size_t p; (p = bytes.find("\r\n", start)) != std::string::npos; start = p + 2)
        lines.push_back(bytes.substr(start, p - start));
    EXPECT_EQ(start, bytes.size()) << name << " does not end in CR LF";
    std::vector<Record> records;
    // Lines are taken in pairs, stamp then text. The bound i + 1 keeps the text's index in range,
    // and a stamp that is no number makes std::stoul throw, which fails the test.
    for (size_t i = 0; i + 1 < lines.size(); i += 2)
        records.push_back({static_cast<uint32_t>(std::stoul(lines[i])), lines[i + 1]});
    return records;
}

std::string bytes_of(const std::vector<Record>& records) {
    std::string bytes;
    for (const Record& r : records) bytes += std::to_string(r.stamp) + "\r\n" + r.text + "\r\n";
    return bytes;
}

// The tick on which the player makes a stamp current, from its definition:
// the first n with n x 11 / 2 (truncated) at or past the stamp.
uint32_t due(uint32_t stamp) {
    // Counts up from 0, so stamp 0 is due on tick 0. Stamp 12 is due on tick 3: tick 2 reaches 11,
    // which is short of it, and tick 3 reaches 16 (16.5 truncated).
    uint32_t n = 0;
    while (static_cast<uint64_t>(n) * 11 / 2 < stamp) ++n;
    return n;
}

uint32_t stamp_at(uint32_t tick) {
    // The 11ull makes the product 64 bits wide before it is halved. Neighbouring ticks give stamps
    // 5 or 6 apart (tick 3 gives 16, tick 4 gives 22), so due(stamp_at(t)) is t again. The other
    // way round holds just for stamps made from a tick: 12 goes to tick 3 and comes back as 16.
    return static_cast<uint32_t>(tick * 11ull / 2);
}

size_t marker_index(const std::vector<Record>& records) {
    // The index found is also the number of lyric lines before the marker, and the tests use it as
    // both. Without a marker the result is the record count, so all records count as lines and
    // indexing with it would run past the end.
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].text == END) return i;
    return records.size();
}

std::vector<std::string> demo_songs() {
    std::vector<std::string> songs;
    for (const auto& entry : fs::directory_iterator(build_path("demo")))
        if (entry.path().extension() == ".mod") songs.push_back(entry.path().stem().string());
    // A directory iterator gives entries in no set order; sorting keeps the order of runs and of
    // the printed figures the same everywhere.
    std::sort(songs.begin(), songs.end());
    return songs;
}

void copy_demo_here() {
    // The tests overwrite these copies in the working folder. Those that go through all the songs
    // read the exact stamps from the build folder again, so a rewritten copy cannot spoil what is
    // expected.
    for (const auto& entry : fs::directory_iterator(build_path("demo")))
        fs::copy_file(entry.path(), entry.path().filename(), fs::copy_options::overwrite_existing);
}

std::string last_line(const std::string& text) {
    size_t end = text.size() && text.back() == '\n' ? text.size() - 1 : text.size();
    // The search starts before a closing newline, so "a\nb\n" gives "b": end is 3, the newline
    // found is at 1, and one character is taken from 2. When the text is a single line, start is
    // npos and end - start - 1 wraps round to end, which is the whole line.
    size_t start = text.rfind('\n', end ? end - 1 : 0);
    return text.substr(start == std::string::npos || end == 0 ? 0 : start + 1, end - start - 1);
}

// Each line of the demo's exact file moved by moves[i % size] ticks; the
// end marker by marker_move.
std::vector<Record> moved(const std::vector<Record>& exact, const std::vector<int>& moves,
                          int marker_move) {
    // The move is made in ticks, not in stamps, so each result is again the lyric time of a tick:
    // stamp 440 is tick 80, and moved by -3 it becomes tick 77, stamp 423. The sum is done in int
    // because moves may be negative; a line must lie at least as many ticks in as it is moved
    // back.
    std::vector<Record> out = exact;
    size_t lines = marker_index(exact);
    for (size_t i = 0; i < out.size(); ++i) {
        int by = i < lines ? moves[i % moves.size()] : marker_move;
        out[i].stamp = stamp_at(static_cast<uint32_t>(static_cast<int>(due(exact[i].stamp)) + by));
    }
    return out;
}

// Each line's stamp moved by moves[i % size] lyric time units (1/100 s),
// between ticks as hand-made and tapped stamps are; the end marker stays.
std::vector<Record> moved_cs(const std::vector<Record>& exact, const std::vector<int>& moves) {
    // Works on the stamp itself, so 440 moved by -20 is 420, which lies between the stamps of
    // ticks 76 and 77 (418 and 423). The sum is held at 0 because a negative one would turn into a
    // huge unsigned stamp.
    std::vector<Record> out = exact;
    size_t lines = marker_index(exact);
    for (size_t i = 0; i < lines; ++i)
        out[i].stamp = static_cast<uint32_t>(
            std::max(0, static_cast<int>(exact[i].stamp) + moves[i % moves.size()]));
    return out;
}

class TimeToolTest : public MachineTest {};

TEST_F(TimeToolTest, EveryDemoSongSnapsBackFromStampsMovedUpTo200ms) {
    copy_demo_here();
    // Whole ticks, up to 3 (165 ms) either way; then 200 ms (20 units)
    // early, and late and early in turn, off the ticks.
    const std::vector<std::vector<int>> tick_patterns = {
        {3}, {-3}, {2}, {-2}, {3, -3, 1, -2, 0, 2, -1}, {-3, 2, 3, -1, -2, 1, 0, 3}};
    const std::vector<std::vector<int>> cs_patterns = {{-20}, {20, -20}, {13, -7, -20, 4, 17}};
    for (const std::string& song : demo_songs()) {
        std::vector<Record> exact = read_records(build_path("demo/" + song + ".lyr"));
        size_t lines = marker_index(exact);
        // The marker must be there before the loop reads back[lines] and start[lines]; without it
        // both would be one past the end.
        ASSERT_LT(lines, exact.size()) << song;
        // One index runs through both lists, the whole-tick patterns first and then the patterns
        // in lyric units. Each round writes the timed file anew from the exact records, so no
        // round builds on what the tool wrote in the one before.
        for (size_t p = 0; p < tick_patterns.size() + cs_patterns.size(); ++p) {
            SCOPED_TRACE(song + ", moves " + std::to_string(p));
            std::vector<Record> start =
                p < tick_patterns.size() ? moved(exact, tick_patterns[p], 2)
                                         : moved_cs(exact, cs_patterns[p - tick_patterns.size()]);
            write_file(song + ".lyr", bytes_of(start));
            ToolRun run = run_time({"snap", song + ".mod"});
            ASSERT_EQ(run.code, 0) << run.err;
            EXPECT_EQ(run.err, "");
            std::vector<Record> back = read_records(song + ".lyr");
            ASSERT_EQ(back.size(), exact.size());
            for (size_t i = 0; i < lines; ++i) EXPECT_EQ(back[i], exact[i]) << "line " << i + 1;
            // The end of the song is shifted (here by nothing), never snapped.
            EXPECT_EQ(back[lines], start[lines]);
            // Some patterns hold a move of 0, and the full count is expected there too: a line
            // that already stood on its note counts as snapped.
            EXPECT_EQ(last_line(run.out),
                      std::to_string(lines) + " of " + std::to_string(lines) + " lines snapped");
        }
    }
}

// The tap delay printed by snap --shift auto, in ms.
double printed_delay(const std::string& out) {
    // 11 is the length of the label, so std::stod starts at the number and stops by itself at
    // whatever follows it. If the label is missing the result is NAN, which lies near nothing, so
    // the caller's EXPECT_NEAR fails and prints the output.
    size_t at = out.find("tap delay: ");
    if (at == std::string::npos) return NAN;
    return std::stod(out.substr(at + 11));
}

TEST_F(TimeToolTest, ShiftAutoFindsATapDelayOf150To250msAndSnapsBack) {
    copy_demo_here();
    // Uneven taps: a pattern of jitter around the constant delay.
    const std::vector<double> jitter_ms = {0, 30, -30, 15, -15, 40, -40};
    for (const std::string& song : demo_songs()) {
        std::vector<Record> exact = read_records(build_path("demo/" + song + ".lyr"));
        size_t lines = marker_index(exact);
        for (double delay_ms : {150.0, 200.0, 250.0}) {
            SCOPED_TRACE(song + ", " + std::to_string(static_cast<int>(delay_ms)) + " ms late");
            // Delay and jitter are added before rounding to ticks, so the taps stay uneven. For
            // 150 ms the moves are 3, 3, 2, 3, 2, 3, 2 and for 250 ms they are 5, 5, 4, 5, 4, 5,
            // 4; the marker moves by the rounded delay alone, 3 and 5 ticks.
            std::vector<int> moves;
            for (double j : jitter_ms)
                moves.push_back(static_cast<int>(std::lround((delay_ms + j) / TICK_MS)));
            int marker_move = static_cast<int>(std::lround(delay_ms / TICK_MS));
            std::vector<Record> late = moved(exact, moves, marker_move);
            write_file(song + ".lyr", bytes_of(late));
            ToolRun run = run_time({"snap", song + ".mod", "--shift", "auto"});
            ASSERT_EQ(run.code, 0) << run.err;
            double found = printed_delay(run.out);
            // A whole tick of tolerance is needed because the file holds whole ticks: a delay of
            // 150 ms is written as moves of 2 and 3 ticks, so a median of 3 ticks is 164.8 ms, not
            // 150.
            EXPECT_NEAR(found, delay_ms, TICK_MS) << run.out;
            std::vector<Record> back = read_records(song + ".lyr");
            ASSERT_EQ(back.size(), exact.size());
            for (size_t i = 0; i < lines; ++i) EXPECT_EQ(back[i], exact[i]) << "line " << i + 1;
            // The end moves back by the delay found, within a tick of where it was.
            int end_error = static_cast<int>(due(back[lines].stamp)) -
                            static_cast<int>(due(exact[lines].stamp));
            EXPECT_LE(std::abs(end_error), 1);
        }
    }
}

TEST_F(TimeToolTest, AutoTimesEveryDemoSongFromItsMelody) {
    copy_demo_here();
    size_t within = 0, total = 0;
    for (const std::string& song : demo_songs()) {
        SCOPED_TRACE(song);
        std::vector<Record> exact = read_records(build_path("demo/" + song + ".lyr"));
        // With the demo's timed file gone, the records read after the run can only be the ones
        // this run wrote.
        fs::remove(song + ".lyr");
        ToolRun run = run_time({"auto", song + ".mod"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.find("a first draft"), std::string::npos);
        std::vector<Record> timed = read_records(song + ".lyr");
        // One record per untimed line, the text as it was, in order.
        ASSERT_EQ(timed.size(), exact.size());
        size_t lines = marker_index(exact);
        size_t song_within = 0;
        for (size_t i = 0; i < timed.size(); ++i) {
            EXPECT_EQ(timed[i].text, exact[i].text);
            // Every stamp is the lyric time of a tick: the note's.
            EXPECT_EQ(timed[i].stamp, stamp_at(due(timed[i].stamp)));
            // Strictly later, not just in order: two lines must not share a note, and the end
            // marker must come after the last line.
            if (i > 0) {
                EXPECT_GT(timed[i].stamp, timed[i - 1].stamp);
            }
            // Both ticks are made int before the subtraction, since a line timed too early would
            // wrap round in unsigned arithmetic. The end marker is checked for text and order but
            // kept out of the count by i < lines.
            int off = static_cast<int>(due(timed[i].stamp)) - static_cast<int>(due(exact[i].stamp));
            if (i < lines && std::abs(off) <= 1) ++song_within;
        }
        // The demo ends two beats after its last note; auto where it stops.
        EXPECT_LT(timed[lines].stamp, exact[lines].stamp);
        std::printf("%-10s %2zu of %2zu lines within one tick of the demo's stamps\n", song.c_str(),
                    song_within, lines);
        // The counts are summed over all songs because the limit at the end is on the total: at
        // least three lines in four, compared in whole numbers. One song may fall below that if
        // others make up for it.
        within += song_within;
        total += lines;
    }
    std::printf("auto: %zu of %zu lines within one tick (%.1f%%)\n", within, total,
                100.0 * static_cast<double>(within) / static_cast<double>(total));
    // A floor against a worse choice creeping in, not the figure itself.
    EXPECT_GE(within * 4, total * 3);
}

// A module of one channel-4 note every 16 rows at tempo 110, speed 6: rows
// whose ticks libxmp makes a whole number of frames long, truncated.
ModSong spaced_notes(int notes, int rows_apart = 16) {
    ModSong song;
    song.title = "spaced";
    ModSample s;
    s.name = "blip";
    for (int i = 0; i < 64; ++i) s.data.push_back(i % 8 < 4 ? 90 : -90);
    song.samples.push_back(s);
    int rows = notes * rows_apart;
    // Rounds up to whole patterns of 64 rows: 24 notes 16 rows apart need 384 rows and get 6
    // patterns, 4 notes get exactly one.
    song.patterns.resize(static_cast<size_t>((rows + 63) / 64));
    for (int n = 0; n < notes; ++n) {
        // The first note is on row 8, not row 0, so a line's time depends on the length of the
        // rows before it. rows_apart must be more than 8, or the last note could land past the
        // last pattern.
        int row = n * rows_apart + 8;
        song.patterns[static_cast<size_t>(row / 64)].rows[row % 64][3] = ModNote{1, 428, 0, 0};
    }
    // Effect F with a value of 32 or more sets the tempo. It sits on channel 1, row 0, before the
    // first note, and the speed stays at the format's default of 6 ticks a row. At 44000 Hz this
    // makes a tick exactly 1000 frames; at 11025 Hz it is 250.57 and is cut to 250.
    song.patterns[0].rows[0][0] = ModNote{0, 0, 0xF, 110};
    for (size_t p = 0; p < song.patterns.size(); ++p)
        song.orders.push_back(static_cast<uint8_t>(p));
    return song;
}

std::string untimed(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "line " + std::to_string(i + 1) + "\r\n";
    // The marker comes on top of the lines asked for: untimed(24) becomes 25 records once timed,
    // and untimed(3) is still reported as 3 lines.
    return text + END + "\r\n";
}

TEST_F(TimeToolTest, NotesAreTimedAtTheRateThePlayerMixesAt) {
    const int notes = 24;
    const struct {
        const char* name;
        const char* config;  // nullptr: no Cantovo.CFG
        int rate;
        const char* said;
    } cases[] = {
        {"no configuration", nullptr, 44000, "44000 Hz (no Cantovo.CFG beside the module)"},
        {"the demo songs' configuration", "7,44000", 44000, "44000 Hz (songs/Cantovo.CFG)"},
        {"a low rate", "7,11025", 11025, "11025 Hz (songs/Cantovo.CFG)"},
        {"above the range", "10,50000", 44000,
         "44000 Hz (songs/Cantovo.CFG asks 50000 Hz; the player mixes at 44000 Hz)"},
        {"below the range", "0,3000", 5000,
         "5000 Hz (songs/Cantovo.CFG asks 3000 Hz; the player mixes at 5000 Hz)"},
        {"no rate given", "7", 5000,
         "5000 Hz (songs/Cantovo.CFG asks 0 Hz; the player mixes at 5000 Hz)"},
    };
    // A configuration where the tool runs, not beside the module, is not the player's.
    write_file("Cantovo.CFG", "7,8000");
    fs::create_directory("songs");
    ASSERT_TRUE(mod_write_file("songs/SONG.MOD", spaced_notes(notes)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the configuration of the case before, so that a case with nullptr runs without
        // one. On the first round there is nothing to remove, which fs::remove does not treat as
        // an error.
        fs::remove("songs/Cantovo.CFG");
        if (c.config) write_file("songs/Cantovo.CFG", c.config);
        write_file("songs/SONG.rly", untimed(notes));
        ToolRun run = run_time({"auto", "songs/SONG.MOD"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.find("channel 4 at " + std::string(c.said)), std::string::npos)
            << run.out;
        // libxmp makes a tick (int)(rate x 2.5 / 110) frames long; a line is
        // due on the first timer tick at or after its note.
        uint64_t frames_per_row = 6 * static_cast<uint64_t>(c.rate * 2.5 / 110);
        std::vector<Record> timed = read_records("songs/SONG.lyr");
        ASSERT_EQ(timed.size(), static_cast<size_t>(notes + 1));
        for (int n = 0; n < notes; ++n) {
            uint64_t frame = (static_cast<uint64_t>(n) * 16 + 8) * frames_per_row;
            // Finds the first tick with tick x 65536 / 1193182 >= frame / rate, multiplied out so
            // that no division rounds. It is worked out here without the lyric clock's own
            // function. At 44000 Hz the first note is at frame 48000, 1.09 s, which is 19.86
            // ticks, so the line is due on tick 20 with stamp 110.
            uint32_t tick = 0;
            while (static_cast<uint64_t>(tick) * 65536 * c.rate < frame * 1193182) ++tick;
            EXPECT_EQ(timed[n].stamp, stamp_at(tick)) << "line " << n + 1;
        }
    }
}

TEST_F(TimeToolTest, ALoopingModuleIsScannedOnPastTheLastStamp) {
    // One pattern of four notes that jumps back to its start for ever.
    ModSong song = spaced_notes(4);
    // Effect B with value 0 jumps to the first entry of the order list. On the last row it lets
    // the whole pattern play first, so every time round is 64 rows long.
    song.patterns[0].rows[63][0] = ModNote{0, 0, 0xB, 0};
    ASSERT_TRUE(mod_write_file("LOOP.MOD", song));
    uint64_t frames_per_row = 6 * 1000;  // 44000 x 2.5 / 110 frames a tick
    // Lines on the notes of the third and fifth time round, two ticks late.
    std::vector<Record> exact, late;
    // Passes count from 0, so these are the third and the fifth. The first line belongs to row 2 x
    // 64 + 8 = 136, far beyond the module's 64 rows, so the scan has to follow the repeats to find
    // its note. No end marker is written here, and all eight records are lines.
    for (int pass : {2, 4}) {
        for (int n = 0; n < 4; ++n) {
            uint64_t frame = (static_cast<uint64_t>(pass) * 64 + n * 16 + 8) * frames_per_row;
            uint32_t tick = lyt_tick_at_or_after_frame(frame, 44000);
            exact.push_back({stamp_at(tick), "pass " + std::to_string(pass)});
            late.push_back({stamp_at(tick + 2), "pass " + std::to_string(pass)});
        }
    }
    write_file("LOOP.lyr", bytes_of(late));
    ToolRun run = run_time({"snap", "LOOP.MOD"});
    ASSERT_EQ(run.code, 0) << run.err;
    // It plays again after its 64 rows.
    uint64_t pass_cs = 64 * frames_per_row * 100 / 44000;
    char again[64];
    // One time round is 384000 frames, 8.727 s, cut to 872 hundredths and printed as 00:08.72. The
    // minutes can be fixed text because a pass is shorter than a minute.
    std::snprintf(again, sizeof again,
                  "it plays again from the start of a repeat at 00:%02llu.%02llu",
                  static_cast<unsigned long long>(pass_cs / 100),
                  static_cast<unsigned long long>(pass_cs % 100));
    EXPECT_NE(run.out.find(again), std::string::npos) << run.out;
    EXPECT_EQ(read_records("LOOP.lyr"), exact);
    EXPECT_EQ(last_line(run.out), "8 of 8 lines snapped");
}

TEST_F(TimeToolTest, StampsAreReadAsThePlayerReadsThemAndWrittenInOrder) {
    copy_demo_here();
    std::vector<Record> exact = read_records("tigers.lyr");
    // A stamp below the one before plays at once after it; a stamp that is
    // no tick's lyric time still plays on the tick it reaches.
    std::vector<Record> hand = exact;
    // Far below the first line's stamp, so taken as written it would come first; the expected file
    // has this line at the first line's stamp instead.
    hand[1].stamp = 12;
    hand[2].stamp = exact[2].stamp - 4;
    // Guards the set-up: stamps of neighbouring ticks are at least 5 apart, so 4 less still falls
    // on the same tick. If it did not, the case would be about a moved line rather than an odd
    // stamp.
    ASSERT_EQ(due(hand[2].stamp), due(exact[2].stamp));
    write_file("tigers.lyr", bytes_of(hand));
    ToolRun run = run_time({"snap", "tigers.mod"});
    ASSERT_EQ(run.code, 0) << run.err;
    std::vector<Record> expected = exact;
    // Line 2 plays with line 1, whose note it may not take; the next note
    // is out of reach, so it stays with line 1.
    expected[1].stamp = exact[0].stamp;
    // Already due on its note's tick, it still takes the note's own stamp.
    EXPECT_EQ(read_file("tigers.lyr"), bytes_of(expected));
    EXPECT_EQ(last_line(run.out), "7 of 8 lines snapped");
    // Both columns show 04.39 though the file said 12, because the table gives the time at which
    // the line becomes current. That is tick 80, 4.394 s in real time, whose stamp is 440.
    EXPECT_NE(
        run.out.find("   2  00:04.39  00:04.39       0  跑得快，跑得快，  <- no note in reach\n"),
        std::string::npos)
        << run.out;
}

TEST_F(TimeToolTest, TheTablesShowEachLine) {
    copy_demo_here();
    std::vector<Record> exact = read_records("jacques.lyr");
    std::vector<Record> late = moved(exact, {2, 3}, 2);
    write_file("jacques.lyr", bytes_of(late));
    // The tables show real time worked out from the tick, not the stamp, and the two drift apart:
    // tick 80 is stamp 440 but 00:04.39. Hundredths are cut off, not rounded.
    auto clock = [](uint32_t tick) {
        uint64_t cs = static_cast<uint64_t>(tick) * 65536 * 100 / 1193182;
        char text[16];
        std::snprintf(text, sizeof text, "%02llu:%02llu.%02llu", cs / 6000ull, cs / 100 % 60ull,
                      cs % 100ull);
        return std::string(text);
    };
    // Adds a plus sign for a late line, while a negative number brings its own sign and zero has
    // none. Three ticks give +165 and two ticks early give -110.
    auto ms = [](int ticks) {
        long v = std::lround(ticks * TICK_MS);
        return v ? (v > 0 ? "+" : "") + std::to_string(v) : std::string("0");
    };
    // The text must not be longer than width: the subtraction is unsigned and would ask for an
    // enormous run of spaces.
    auto pad = [](std::string s, size_t width) { return std::string(width - s.size(), ' ') + s; };
    std::string show = "line  time      note          ms  text\n";
    std::string snap = "line  old       new         move  text\n";
    for (size_t i = 0; i < exact.size(); ++i) {
        char number[24];
        std::snprintf(number, sizeof number, "%4zu", i + 1);
        uint32_t on = due(exact[i].stamp), at = due(late[i].stamp);
        // The demo's French is code page 437: è is byte 0x8A.
        std::string text;
        for (char b : exact[i].text) text += b == '\x8A' ? std::string("è") : std::string(1, b);
        // Relies on the marker being the last record. Each line before it was moved by 2 or 3
        // ticks, so at is later than on: show gives that distance as positive and snap gives the
        // same move as negative.
        if (i + 1 < exact.size()) {
            show += number + ("  " + clock(at) + "  " + clock(on) + "  " +
                              pad(ms(static_cast<int>(at - on)), 6) + "  " + text + "\n");
            snap += number +
                    ("  " + clock(at) + "  " + clock(on) + "  " +
                     pad(ms(static_cast<int>(on) - static_cast<int>(at)), 6) + "  " + text + "\n");
        } else {
            show += number +
                    ("  " + clock(at) + "                    " + text + "  <- end of the song\n");
            // Old and new time are the same because no --shift is given, so the marker's shift is
            // 0.
            snap += number + ("  " + clock(at) + "  " + clock(at) + "       0  " + text +
                              "  <- end of the song: shifted\n");
        }
    }
    // After the first line, which tells what was scanned.
    auto table = [](const std::string& out) { return out.substr(out.find('\n') + 1); };
    const std::string scanned = "jacques.mod, channel 4 at 44000 Hz (Cantovo.CFG): ";
    ToolRun shown = run_time({"show", "jacques.mod"});
    EXPECT_EQ(shown.code, 0);
    // rfind with position 0 asks whether the output starts with this text. The rest of the first
    // line is left unchecked, and table cuts the whole line off before the rows are compared.
    EXPECT_EQ(shown.out.rfind(scanned, 0), 0u) << shown.out;
    EXPECT_EQ(table(shown.out), show + "0 of 8 lines on the tick of a note\n");
    ToolRun dry = run_time({"snap", "jacques.mod", "--dry-run"});
    EXPECT_EQ(dry.code, 0);
    EXPECT_EQ(dry.out.rfind(scanned, 0), 0u) << dry.out;
    EXPECT_EQ(table(dry.out),
              snap + "dry run: jacques.lyr is left as it was\n" + "8 of 8 lines snapped\n");
    // The summary still says 8 of 8 lines snapped after a dry run, so the unchanged file is the
    // proof that nothing was written.
    EXPECT_EQ(read_file("jacques.lyr"), bytes_of(late));
}

TEST_F(TimeToolTest, SnapLeavesAnExactFileByteForByte) {
    copy_demo_here();
    std::string before = read_file("twinkle.lyr");
    ToolRun run = run_time({"snap", "twinkle.mod"});
    ASSERT_EQ(run.code, 0) << run.err;
    // Compares raw bytes rather than records, so a change in the line ends or in how a stamp is
    // written would show as well.
    EXPECT_EQ(read_file("twinkle.lyr"), before);
    ToolRun shown = run_time({"show", "twinkle.mod"});
    EXPECT_EQ(last_line(shown.out), "12 of 12 lines on the tick of a note");
}

struct FailureCase {
    const char* name;
    std::vector<std::string> args;
    std::string error;  // the one line on standard error
};

TEST_F(TimeToolTest, FailuresGiveOneLineAndWriteNothing) {
    copy_demo_here();
    write_file("TEXT.MOD", "this is no module, only some text that is long enough");
    write_file("TEXT.lyr", "1\r\nx\r\n");
    std::vector<uint8_t> eight = mod_encode(spaced_notes(2));
    // A MOD file keeps its four-letter format tag at byte 1080. Changing that alone turns a module
    // the tool accepts into one that claims eight channels.
    std::copy_n("8CHN", 4, eight.begin() + 1080);
    write_file("EIGHT.MOD", std::string(eight.begin(), eight.end()));
    // The lyrics have to exist, or the run would stop at the missing timed file before it looked
    // at the module. The same goes for the other small .lyr files here.
    write_file("EIGHT.lyr", "1\r\nx\r\n");
    fs::create_directory("FOLDER.MOD");
    write_file("FOLDER.lyr", "1\r\nx\r\n");
    write_file("EMPTY.lyr", "");
    fs::copy_file("tigers.mod", "EMPTY.mod");
    fs::copy_file("tigers.mod", "NOLYR.mod");
    fs::copy_file("tigers.mod", "BUSY.mod");
    write_file("BUSY.rly", "a\r\n");
    fs::create_directory("BUSY.lyr");  // a folder where the timed file goes
    fs::copy_file("tigers.mod", "EARLY.mod");
    // The two lines are due on ticks 0 and 10, within the first 0.55 s of the song, and the case
    // expects no note within 300 ms of either.
    write_file("EARLY.lyr", "0\r\nx\r\n50\r\ny\r\n");
    write_file("NONE.lyr", "1\r\nx\r\n");
    fs::create_directory("bad");
    fs::copy_file("tigers.mod", "bad/SONG.MOD");
    fs::copy_file("tigers.lyr", "bad/SONG.lyr");
    // The rate is one the player accepts, which leaves the device code as the reason for the
    // failure.
    write_file("bad/Cantovo.CFG", "6,44000");
    ASSERT_TRUE(mod_write_file("FEW.MOD", spaced_notes(2)));
    write_file("FEW.rly", untimed(3));
    // Mistakes in the arguments end with the hint to try --help; failures to do with files do not.
    // A missing module with no lyrics either is reported as a missing .lyr, because the lyrics are
    // read first, so NONE.lyr is there to bring out the module's own message.
    const std::vector<FailureCase> cases = {
        {"no command", {}, "cantovo-time: no command given (try 'cantovo-time --help')"},
        {"unknown command",
         {"fix", "tigers.mod"},
         "cantovo-time: unknown command fix (try 'cantovo-time --help')"},
        {"no module", {"snap"}, "cantovo-time: snap needs one MODULE (try 'cantovo-time --help')"},
        {"two modules",
         {"show", "tigers.mod", "jacques.mod"},
         "cantovo-time: show needs one MODULE (try 'cantovo-time --help')"},
        {"channel 0",
         {"show", "tigers.mod", "--channel", "0"},
         "cantovo-time: --channel: not a channel 1..4: 0 (try 'cantovo-time --help')"},
        {"channel 5",
         {"snap", "tigers.mod", "--channel", "5"},
         "cantovo-time: --channel: not a channel 1..4: 5 (try 'cantovo-time --help')"},
        {"channel not a number",
         {"auto", "tigers.mod", "--channel", "four"},
         "cantovo-time: --channel: not a channel 1..4: four (try 'cantovo-time --help')"},
        {"channel without a value",
         {"show", "tigers.mod", "--channel"},
         "cantovo-time: --channel needs a value (try 'cantovo-time --help')"},
        {"window 0",
         {"snap", "tigers.mod", "--window", "0"},
         "cantovo-time: --window: not a number of milliseconds 1..10000: 0 (try 'cantovo-time "
         "--help')"},
        {"window in seconds",
         {"snap", "tigers.mod", "--window", "0.3"},
         "cantovo-time: --window: not a number of milliseconds 1..10000: 0.3 (try "
         "'cantovo-time --help')"},
        {"shift not a number",
         {"snap", "tigers.mod", "--shift", "late"},
         "cantovo-time: --shift: not auto nor milliseconds -60000..60000: late (try "
         "'cantovo-time --help')"},
        {"shift beyond a minute",
         {"snap", "tigers.mod", "--shift", "-60001"},
         "cantovo-time: --shift: not auto nor milliseconds -60000..60000: -60001 (try "
         "'cantovo-time --help')"},
        {"shift for auto",
         {"auto", "tigers.mod", "--shift", "100"},
         "cantovo-time: unknown option for auto: --shift (try 'cantovo-time --help')"},
        {"window for show",
         {"show", "tigers.mod", "--window", "100"},
         "cantovo-time: unknown option for show: --window (try 'cantovo-time --help')"},
        {"dry run for show",
         {"show", "tigers.mod", "--dry-run"},
         "cantovo-time: unknown option for show: --dry-run (try 'cantovo-time --help')"},
        {"an option twice",
         {"snap", "tigers.mod", "--shift", "auto", "--shift", "-200"},
         "cantovo-time: --shift given twice (try 'cantovo-time --help')"},
        {"missing timed file",
         {"snap", "NOLYR.mod"},
         "cantovo-time: cannot read NOLYR.lyr: No such file or directory"},
        {"missing untimed file",
         {"auto", "NOLYR.mod"},
         "cantovo-time: cannot read NOLYR.rly: No such file or directory"},
        {"empty timed file", {"show", "EMPTY.mod"}, "cantovo-time: EMPTY.lyr is empty"},
        {"missing module",
         {"snap", "MISSING.mod"},
         "cantovo-time: cannot read MISSING.lyr: No such file or directory"},
        {"module missing beside its lyrics",
         {"show", "NONE.MOD"},
         "cantovo-time: cannot read NONE.MOD: No such file or directory"},
        {"module is a folder",
         {"snap", "FOLDER.MOD"},
         "cantovo-time: cannot read FOLDER.MOD: Is a directory"},
        {"not a module",
         {"snap", "TEXT.MOD"},
         "cantovo-time: TEXT.MOD: not a module the player plays (4-channel MOD)"},
        {"eight channels",
         {"show", "EIGHT.MOD"},
         "cantovo-time: EIGHT.MOD: not a module the player plays (4-channel MOD)"},
        {"a device the player refuses",
         {"show", "bad/SONG.MOD"},
         "cantovo-time: bad/Cantovo.CFG: a device code the player refuses"},
        {"a channel without notes",
         {"auto", "FEW.MOD", "--channel", "2"},
         "cantovo-time: FEW.MOD has no note on channel 2"},
        {"more lines than notes",
         {"auto", "FEW.MOD"},
         "cantovo-time: FEW.MOD has 2 notes on channel 4, fewer than the 3 lines of FEW.rly"},
        {"no line near a note to measure",
         {"snap", "EARLY.mod", "--shift", "auto"},
         "cantovo-time: no line of EARLY.lyr is within 300 ms of a note; --shift auto cannot "
         "measure the delay"},
        {"timed file cannot be replaced",
         {"auto", "BUSY.mod"},
         "cantovo-time: cannot write BUSY.lyr: Is a directory"},
    };
    // Names and contents are recorded before the first run. All cases share one folder, so a case
    // that wrote something would show up at once, and folders such as BUSY.lyr are listed by name
    // without contents.
    std::vector<std::string> present;
    for (const auto& entry : fs::directory_iterator("."))
        present.push_back(entry.path().filename().string());
    std::vector<std::pair<std::string, std::string>> contents;
    for (const std::string& name : present)
        if (fs::is_regular_file(name)) contents.push_back({name, read_file(name)});
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun run = run_time(c.args);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, c.error + "\n");
        EXPECT_EQ(run.out, "");
        for (const auto& [name, bytes] : contents) EXPECT_EQ(read_file(name), bytes) << name;
        EXPECT_EQ(other_files(present), std::vector<std::string>{});
    }
}

TEST_F(TimeToolTest, HelpShowsTheThreeCommands) {
    ToolRun run = run_time({"--help"});
    EXPECT_EQ(run.code, 0);
    // Position 0 makes this a test that the help begins with the usage lines; what follows may
    // change freely as long as it still mentions 44000 Hz.
    EXPECT_EQ(run.out.rfind(
                  "Usage: cantovo-time snap MODULE [--channel N] [--window MS] [--shift MS|auto] "
                  "[--dry-run]\n"
                  "       cantovo-time auto MODULE [--channel N] [--dry-run]\n"
                  "       cantovo-time show MODULE [--channel N]\n",
                  0),
              0u);
    EXPECT_NE(run.out.find("44000 Hz"), std::string::npos);
    EXPECT_EQ(run.err, "");
}

TEST_F(TimeToolTest, ASongRecordedLateSnapsToPlayEachLineOnItsNote) {
    copy_demo_here();
    // Catalogue entry 0, selected at start-up, is tigers.mod.
    std::vector<Record> exact = read_records("tigers.lyr");
    size_t lines = marker_index(exact);
    fs::remove("tigers.lyr");
    // The space bar about 220 ms (4 ticks) after each line's note, a tick
    // more or less now and then; the end as the demo has it, as late.
    const int jitter[] = {0, 1, -1, 0, 1, 0, -1, 0};
    std::vector<uint32_t> presses;
    // There is one press for each record, the end marker included, which gets the plain 4 ticks.
    // The jitter has as many early taps as late ones, so the median delay stays at 4 ticks, and
    // the latest tap, 5 ticks or 275 ms after its note, is still inside the 300 ms window.
    for (size_t i = 0; i < exact.size(); ++i)
        presses.push_back(due(exact[i].stamp) + 4 + (i < lines ? jitter[i % 8] : 0));
    ASSERT_EQ(record_song("tigers.mod", presses), 0);
    std::vector<Record> recorded = read_records("tigers.lyr");
    ASSERT_EQ(recorded.size(), exact.size());
    // Shows that the recording really is late on every line; if it were not, snapping back to the
    // exact stamps would prove little.
    for (size_t i = 0; i < lines; ++i) EXPECT_GT(recorded[i].stamp, exact[i].stamp);

    ToolRun run = run_time({"snap", "tigers.mod", "--shift", "auto"});
    ASSERT_EQ(run.code, 0) << run.err;
    std::vector<Record> snapped = read_records("tigers.lyr");
    for (size_t i = 0; i < lines; ++i) EXPECT_EQ(snapped[i], exact[i]) << "line " << i + 1;

    // Plays the snapped file and compares ticks, not stamps: what counts in the end is that each
    // line becomes current on the tick of its note. The last argument reaches 40 ticks, about 2.2
    // s, past the demo's end of the song.
    std::vector<uint32_t> current = play_selected_song(lines, 5, due(exact[lines].stamp) + 40);
    for (size_t i = 0; i < lines; ++i)
        EXPECT_EQ(current[i], due(exact[i].stamp)) << "line " << i + 1 << " not on its note";
}

}  // namespace
