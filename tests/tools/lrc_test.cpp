// cantovo-lrc, run as the user runs it: LRC files in, the player's lyric
// files out (checked byte for byte and through the player's own reader and
// clock), and back.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "player/mod_render.h"
#include "app/tick_clock.h"
#include "lyrics/lyric_files.h"
#include "platform/farheap.h"
#include "platform/vga.h"
#include "support/cells.h"
#include "support/program_runs.h"
#include "support/program_state.h"
#include "support/test_machine.h"
#include "support/tool_run.h"

namespace {

using LrcRun = ToolRun;

// Runs the cantovo-lrc program on files in the test's folder and compares its output files,
// messages and exit code with exact expected ones. Import turns an .lrc file into a timed .lyr and
// an untimed .rly file named after the module, and export turns the .lyr back into .lrc. Several
// tests then load the result with the player's own code, and one plays it. That code works on
// globals: each load refills lyric_list, and lyric_time_at sets tick_count, so a test that needs
// earlier values copies them first.
LrcRun run_lrc(const std::vector<std::string>& args) { return run_tool("cantovo-lrc", args); }

// The first tick at or after ms, from its definition: the smallest n with
// n x 65536 / 1193182 s >= ms / 1000 s.
uint32_t first_tick_at_or_after(uint64_t ms) {
    // Both sides are multiplied out to whole numbers, so no rounding can move the answer. For 1000
    // ms, 18 ticks give 1179648000, below 1193182000, and 19 give 1245184000, so the result is 19.
    // The products pass 32 bits after a few seconds, hence the 64-bit n.
    uint64_t n = 0;
    while (n * 65536 * 1000 < ms * 1193182) n += 1;
    return static_cast<uint32_t>(n);
}

// The player's lyric time at a tick, from the player's clock itself.
uint32_t lyric_time_at(uint32_t tick) {
    // The count is global and stays at this value afterwards. Tests use the returned time, not the
    // clock's state after the call.
    tick_count.store(tick);
    return tick_lyric_time();
}

// Three decimals keep the millisecond, so a time written to an LRC file is exactly the one the
// test works with. Minutes are not carried into hours: 5940000 ms gives 99:00.000.
std::string lrc_time(uint64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu.%03llu",
                  static_cast<unsigned long long>(ms / 60000),
                  static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

// UTF-16 bytes, byte-order mark first.
std::string utf16(std::u16string_view text, bool little_endian) {
    std::string bytes;
    // The mark is put in front of the text and goes through the same byte swap, so it comes out as
    // FF FE for little-endian and FE FF for big-endian. A character outside the basic plane is two
    // units here, each swapped on its own.
    for (char16_t unit : std::u16string(1, u'\uFEFF') + std::u16string(text)) {
        char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
        bytes += little_endian ? std::string{lo, hi} : std::string{hi, lo};
    }
    return bytes;
}

const std::string CHINESE_HELLO = "\xC4\xE3\xBA\xC3";  // 你好 in GB2312 (and GBK)
const std::string END = "@ END-SONG @\r\n";

// The timed and untimed texts are the whole contents of the .lyr and .rly files. The options
// follow the two file names on the command line.
struct ImportCase {
    const char* name;
    std::string lrc;
    std::vector<std::string> options;
    std::string timed;
    std::string untimed;
    std::string errors;  // standard error, exactly
};

class LrcToolTest : public MachineTest {};

TEST_F(LrcToolTest, ImportsEachKindOfLrcFileToTheExactLyricFiles) {
    // A player line holds 74 bytes, so these 200 bytes split into 74, 74 and 52.
    const std::string digits = "0123456789";
    std::string ascii_200;
    for (int i = 0; i < 20; ++i) ascii_200 += digits;
    // With one byte in front, 36 characters bring the first line to 1 + 72 = 73 bytes, and another
    // would make 75. The second part takes 37 characters, 74 bytes, and the third the last 27, 54
    // bytes. The table cuts the string at 72 and 146 for that reason.
    std::string wide_100;
    for (int i = 0; i < 100; ++i) wide_100 += "\xD6\xD0";  // 中
    std::string wide_100_utf8;
    for (int i = 0; i < 100; ++i) wide_100_utf8 += "中";

    // An offset is taken off the time wherever it stands in the file: +500 moves 1.00 s to 0.50 s,
    // tick 10, stamp 55, and +2000 stops at 0 instead of going below it. In the case of the split
    // line close before the next, the third part falls on tick 184, stamp 1012, while the line
    // after it keeps tick 183, stamp 1006, so stamps in a file can step back.
    const std::vector<ImportCase> cases = {
        {"UTF-8", "[00:01.00]你好 hello\n[00:02.50]World\n", {},
         "104\r\n" + CHINESE_HELLO + " hello\r\n253\r\nWorld\r\n753\r\n" + END,
         CHINESE_HELLO + " hello\r\nWorld\r\n" + END, ""},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF[00:01.00]你好 hello\n[00:02.50]World\n",
         {}, "104\r\n" + CHINESE_HELLO + " hello\r\n253\r\nWorld\r\n753\r\n" + END,
         CHINESE_HELLO + " hello\r\nWorld\r\n" + END, ""},
        {"UTF-16, little-endian", utf16(u"[00:01.00]你好 hello\r\n[00:02.50]𝄞 World\r\n", true),
         {}, "104\r\n" + CHINESE_HELLO + " hello\r\n253\r\n? World\r\n753\r\n" + END,
         CHINESE_HELLO + " hello\r\n? World\r\n" + END,
         "cantovo-lrc: song.lrc:2: '𝄞' (U+1D11E) is not in GB2312, written as ?\n"},
        {"UTF-16, big-endian", utf16(u"[00:01.00]你好 hello\n[00:02.50]World\n", false), {},
         "104\r\n" + CHINESE_HELLO + " hello\r\n253\r\nWorld\r\n753\r\n" + END,
         CHINESE_HELLO + " hello\r\nWorld\r\n" + END, ""},
        {"GBK", "[00:01.00]" + CHINESE_HELLO + " hello\n[00:02.50]World\n", {},
         "104\r\n" + CHINESE_HELLO + " hello\r\n253\r\nWorld\r\n753\r\n" + END,
         CHINESE_HELLO + " hello\r\nWorld\r\n" + END, ""},
        // 0x81 0x5B is one GBK character whose second byte is '[': no tag.
        {"GBK with a tag bracket inside a character", "[00:01.00]\x81\x5B" "00:02.00]x\n", {},
         "104\r\n?00:02.00]x\r\n605\r\n" + END, "?00:02.00]x\r\n" + END,
         "cantovo-lrc: song.lrc:1: '乕' (U+4E55) is not in GB2312, written as ?\n"},
        {"repeated time tags, out of order", "[00:30.00][00:10.00]chorus\n[00:20.00]verse\n", {},
         "1006\r\nchorus\r\n2007\r\nverse\r\n3008\r\nchorus\r\n3509\r\n" + END,
         "chorus\r\nverse\r\nchorus\r\n" + END, ""},
        {"positive offset: earlier", "[offset:+500]\n[00:01.00]a\n", {},
         "55\r\na\r\n555\r\n" + END, "a\r\n" + END, ""},
        {"negative offset: later", "[offset:-500]\n[00:01.00]a\n", {},
         "154\r\na\r\n654\r\n" + END, "a\r\n" + END, ""},
        {"offset past the start, given last", "[00:01.00]a\n[offset:+2000]\n", {},
         "0\r\na\r\n506\r\n" + END, "a\r\n" + END, ""},
        {"enhanced word tags", "[00:01.00]<00:01.00>Hel<00:01.20>lo <00:01.50>you <b>\n", {},
         "104\r\nHello you <b>\r\n605\r\n" + END, "Hello you <b>\r\n" + END, ""},
        {"metadata skipped", "[ti:Title]\n[ar:Artist]\n[al:Album]\n[by:Me]\n[00:01.00]a\n", {},
         "104\r\na\r\n605\r\n" + END, "a\r\n" + END, ""},
        {"CR LF", "[00:01.00]a\r\n[00:02.50]b\r\n", {}, "104\r\na\r\n253\r\nb\r\n753\r\n" + END,
         "a\r\nb\r\n" + END, ""},
        {"bare CR", "[00:01.00]a\r[00:02.50]b\r", {}, "104\r\na\r\n253\r\nb\r\n753\r\n" + END,
         "a\r\nb\r\n" + END, ""},
        {"a 200-byte line", "[00:05.00]" + ascii_200 + "\n", {},
         "506\r\n" + ascii_200.substr(0, 74) + "\r\n506\r\n" + ascii_200.substr(74, 74) +
             "\r\n506\r\n" + ascii_200.substr(148) + "\r\n1006\r\n" + END,
         ascii_200.substr(0, 74) + "\r\n" + ascii_200.substr(74, 74) + "\r\n" +
             ascii_200.substr(148) + "\r\n" + END,
         ""},
        // The split parts run past the next line, and the end follows the last part.
        {"a split line close before the next", "[00:10.035]" + ascii_200 + "\n[00:10.04]b\n", {},
         "1006\r\n" + ascii_200.substr(0, 74) + "\r\n1006\r\n" + ascii_200.substr(74, 74) +
             "\r\n1012\r\n" + ascii_200.substr(148) + "\r\n1006\r\nb\r\n1512\r\n" + END,
         ascii_200.substr(0, 74) + "\r\n" + ascii_200.substr(74, 74) + "\r\n" +
             ascii_200.substr(148) + "\r\nb\r\n" + END,
         ""},
        // One byte ahead of 100 wide characters: no cut through a character.
        {"a long line of wide characters", "[00:01.00]x" + wide_100_utf8 + "\n", {},
         "104\r\nx" + wide_100.substr(0, 72) + "\r\n104\r\n" + wide_100.substr(72, 74) +
             "\r\n104\r\n" + wide_100.substr(146) + "\r\n605\r\n" + END,
         "x" + wide_100.substr(0, 72) + "\r\n" + wide_100.substr(72, 74) + "\r\n" +
             wide_100.substr(146) + "\r\n" + END,
         ""},
        // The single-byte font's Latin letters stay one cell; pinyin ā is GB2312.
        {"Latin letters", "[00:01.00]Frère, ça, ā\n", {},
         "104\r\nFr\x8Are, \x87" "a, \xA8\xA1\r\n605\r\n" + END,
         "Fr\x8Are, \x87" "a, \xA8\xA1\r\n" + END, ""},
        {"characters outside the fonts", "[00:01.00]é ß\n[00:02.50]𝄞 ü\n", {},
         "104\r\n\x82 ?\r\n253\r\n? \x81\r\n753\r\n" + END,
         "\x82 ?\r\n? \x81\r\n" + END,
         "cantovo-lrc: song.lrc:1: 'ß' (U+00DF) is not in GB2312, written as ?\n"
         "cantovo-lrc: song.lrc:2: '𝄞' (U+1D11E) is not in GB2312, written as ?\n"},
        {"end at [length:]", "[length:01:00]\n[00:01.00]a\n", {}, "104\r\na\r\n6011\r\n" + END,
         "a\r\n" + END, ""},
        {"--end before [length:]", "[length:01:00]\n[00:01.00]a\n", {"--end", "0:45"},
         "104\r\na\r\n4510\r\n" + END, "a\r\n" + END, ""},
        {"[length:] too short", "[length:00:00.50]\n[00:01.00]a\n", {},
         "104\r\na\r\n605\r\n" + END, "a\r\n" + END,
         "cantovo-lrc: song.lrc: [length:00:00.50] is not after the last line (00:01.00); the "
         "song ends 5 s after it\n"},
        {"lines without a time tag", "intro\n\n[00:01.00]a\n[1:75.00]b\n[00:03.00]\n", {},
         "104\r\na\r\n302\r\n\r\n803\r\n" + END, "a\r\n\r\n" + END,
         "cantovo-lrc: song.lrc:1: no time tag, line skipped\n"
         "cantovo-lrc: song.lrc:4: no valid time tag, line skipped\n"},
        {"tabs and control characters", "[00:01.00]\ta\tb\x1A" "c \n", {},
         "104\r\na b c\r\n605\r\n" + END, "a b c\r\n" + END, ""},
    };
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder and the same names, so each run must replace the files of the
        // one before.
        write_file("song.lrc", c.lrc);
        std::vector<std::string> args{"import", "song.lrc", "SONG.MOD"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        LrcRun run = run_lrc(args);
        // Lost characters and skipped lines are reported on standard error, but the import still
        // succeeds with code 0.
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(read_file("SONG.lyr"), c.timed);
        EXPECT_EQ(read_file("SONG.rly"), c.untimed);
        EXPECT_EQ(run.err, c.errors);
        // No module is ever written here, so this also shows that import uses SONG.MOD just for
        // its name.
        EXPECT_EQ(other_files({"song.lrc", "SONG.lyr", "SONG.rly"}), std::vector<std::string>{});
    }
}

TEST_F(LrcToolTest, ImportedFilesReadBackThroughThePlayersReaders) {
    write_file("song.lrc", "[00:02.00]第一 one\n[00:04.00]二 two\n");
    ASSERT_EQ(run_lrc({"import", "song.lrc", "demo.mod"}).code, 0);
    lyr_load_timed("demo.mod");
    // Two lines and the end marker, which the reader counts as a line.
    ASSERT_EQ(lyric_list.line_count, 3);
    EXPECT_STREQ(lyric_list.lines[0], "\xB5\xDA\xD2\xBB one");
    EXPECT_STREQ(lyric_list.lines[1], "\xB6\xFE two");
    EXPECT_TRUE(lyr_is_end_marker(lyric_list.lines[2]));
    // The strings are copied because the next load refills lyric_list, and both files must give
    // the same lines in the same order.
    std::vector<std::string> timed(lyric_list.lines, lyric_list.lines + 3);
    lyr_load_raw("demo.mod");
    ASSERT_EQ(lyric_list.line_count, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(timed[i], lyric_list.lines[i]);
}

TEST_F(LrcToolTest, EveryLineBecomesDueAtTheFirstTickAtOrAfterItsTime) {
    // Just short of ticks and just past them, times across a song, and
    // 2:05.23, where a clock of exactly 18.2065 ticks a second would be one
    // tick early: the timer runs at 1193182/65536 Hz.
    const std::vector<uint64_t> times_ms = {0,      1,      10,      54,      55,      60,
                                            999,    1000,   1099,    59990,   60000,   61234,
                                            99990,  125230, 600000,  1999999, 2000000, 2000001,
                                            3599990};
    std::string lrc;
    // Each text carries its own time, so a line that lands at the wrong index shows up by its
    // words as well as by its stamp.
    for (uint64_t ms : times_ms) lrc += "[" + lrc_time(ms) + "]at " + std::to_string(ms) + "\n";
    write_file("song.lrc", lrc);
    // The end must come after the last line, which is at 3599990 ms; 99:00 is 5940000 ms. The loop
    // below checks it as one more time, without a text.
    ASSERT_EQ(run_lrc({"import", "song.lrc", "SONG.MOD", "--end", "99:00"}).code, 0);
    lyr_load_timed("SONG.MOD");
    ASSERT_EQ(lyric_list.line_count, static_cast<int16_t>(times_ms.size() + 1));
    std::vector<uint32_t> stamps(lyric_list.stamps, lyric_list.stamps + lyric_list.line_count);
    std::vector<uint64_t> due_ms = times_ms;
    due_ms.push_back(99 * 60000);
    for (size_t i = 0; i < due_ms.size(); ++i) {
        SCOPED_TRACE(lrc_time(due_ms[i]));
        if (i < times_ms.size()) {
            EXPECT_EQ(lyric_list.lines[i], "at " + std::to_string(due_ms[i]));
        }
        // Time 0 has no tick before it. Without this branch tick - 1 and frames - 1 would both
        // wrap round to huge unsigned values.
        if (due_ms[i] == 0) {
            EXPECT_EQ(stamps[i], 0u) << "due at the start";
            continue;
        }
        // Due exactly at the first tick at or after the line's time.
        uint32_t tick = first_tick_at_or_after(due_ms[i]);
        // The two checks pin the stamp from both sides. A larger one would fail here and a smaller
        // one on the next line, though any value between the lyric times of the two ticks passes.
        EXPECT_GE(lyric_time_at(tick), stamps[i]) << "not due at its tick";
        EXPECT_LT(lyric_time_at(tick - 1), stamps[i]) << "due one tick early";
        // And, as the player counts ticks off the sound heard, not yet due
        // one sample before the line's time at any rate.
        for (int rate : {8000, 22000, 44100, 48000}) {
            SCOPED_TRACE(rate);
            // Rounds up to the first frame at or after the line's time: 1 ms at 44100 is 44.1
            // frames, so 45. One frame fewer is then the last count still before that time.
            uint64_t frames = (due_ms[i] * static_cast<uint64_t>(rate) + 999) / 1000;
            uint32_t heard = static_cast<uint32_t>(mod_ticks_for_frames(frames - 1, rate));
            EXPECT_LT(lyric_time_at(heard), stamps[i]) << "due before it is heard";
        }
    }
}

// A timed file as record mode leaves it: every stamp a lyric time of a tick.
std::string recorded_timed_file(const std::vector<uint32_t>& ticks,
                                const std::vector<std::string>& lines) {
    // Each entry is two lines of the file, the stamp and then the text. There must be at least as
    // many ticks as lines, since ticks is indexed without a check.
    std::string bytes;
    for (size_t i = 0; i < lines.size(); ++i)
        bytes += std::to_string(lyric_time_at(ticks[i])) + "\r\n" + lines[i] + "\r\n";
    return bytes;
}

// The round trip holds because export rounds a time down to 1/100 s, which is shorter than a tick.
// Stamp 104 is tick 19 at 1.0436 s, written as 01.04; tick 18 ends at 0.9887 s, so the first tick
// at or after 1.04 s is 19 again. Rounding up could pass the tick and come back one later.
TEST_F(LrcToolTest, ExportThenImportGivesBackTheRecordedStampsAndText) {
    std::vector<uint32_t> ticks;
    std::vector<std::string> lines;
    // Every tick of the first few seconds, then ticks spread over an hour:
    // each rounds to 1/100 s differently.
    for (uint32_t t = 0; t < 120; ++t) ticks.push_back(t);
    for (uint32_t t = 120; t < 66000; t += 997) ticks.push_back(t);
    // The texts take turns between plain ASCII, GB2312 characters and a single-byte accented
    // letter, so each has to survive the way to UTF-8 and back.
    for (size_t i = 0; i < ticks.size(); ++i)
        lines.push_back(i % 3 == 0   ? "line " + std::to_string(i)
                        : i % 3 == 1 ? CHINESE_HELLO + std::to_string(i)
                                     : "Fr\x8Are " + std::to_string(i));
    // The marker and its tick are added after the loop, which keeps the two lists the same length.
    // Tick 66100 lies past the last line's, 65922.
    lines.push_back("@ END-SONG @");
    ticks.push_back(66100);
    std::string timed = recorded_timed_file(ticks, lines);
    write_file("REC.lyr", timed);

    LrcRun out = run_lrc({"export", "REC.MOD", "-o", "rec.lrc"});
    ASSERT_EQ(out.code, 0) << out.err;
    // No --end is given: the end marker comes back from the [length:] tag that export wrote, or it
    // would land 5 s after the last line.
    LrcRun in = run_lrc({"import", "rec.lrc", "BACK.MOD"});
    ASSERT_EQ(in.code, 0) << in.err;
    // The whole file is compared, so stamps, text, line ends and the end marker must all match.
    EXPECT_EQ(read_file("BACK.lyr"), timed);
}

TEST_F(LrcToolTest, AnyStampComesBackDueAtTheSameTick) {
    // Hand-edited stamps need not be lyric times of a tick; they still come
    // back due at the tick at which they were due.
    std::string timed;
    // Stamps 6 and 7 lie between tick 1, lyric time 5, and tick 2, lyric time 11. Both fall due at
    // tick 2, so they may come back as another number, and the test compares the tick at which
    // they fall due instead of the stamp.
    const std::vector<uint32_t> stamps = {0, 1, 5, 6, 7, 100, 101, 999, 1000, 12345, 360000};
    for (uint32_t s : stamps) timed += std::to_string(s) + "\r\nx\r\n";
    write_file("HAND.lyr", timed);
    ASSERT_EQ(run_lrc({"export", "HAND.MOD"}).code, 0);
    ASSERT_EQ(run_lrc({"import", "HAND.lrc", "BACK.MOD", "--end", "99:00"}).code, 0);
    lyr_load_timed("BACK.MOD");
    ASSERT_EQ(lyric_list.line_count, static_cast<int16_t>(stamps.size() + 1));
    // Takes one stamp fewer than the list holds, leaving out the end marker that --end added.
    std::vector<uint32_t> back(lyric_list.stamps, lyric_list.stamps + stamps.size());
    for (size_t i = 0; i < stamps.size(); ++i) {
        SCOPED_TRACE(stamps[i]);
        uint32_t due = 0;
        while (lyric_time_at(due) < stamps[i]) ++due;
        // The same tick must be the first at which the new stamp is due: reached at due and not
        // yet at the tick before. A stamp due at tick 0 has no tick before it to check.
        EXPECT_GE(lyric_time_at(due), back[i]);
        if (due > 0) {
            EXPECT_LT(lyric_time_at(due - 1), back[i]);
        }
    }
}

struct ExportCase {
    const char* name;
    std::string timed;
    std::string lrc;
    std::string errors;
};

TEST_F(LrcToolTest, ExportsTimedFilesToTheExactLrcBytes) {
    const std::vector<ExportCase> cases = {
        // Tick 19 is at 1.0436 s, tick 2 at 0.1099 s: both rounded down.
        {"lines and an end marker", "104\r\n" + CHINESE_HELLO + " hello\r\n11\r\nb\r\n753\r\n" + END,
         "[re:cantovo-lrc]\n[length:00:07.52]\n[00:01.04]你好 hello\n[00:00.10]b\n", ""},
        {"no end marker", "0\r\na\r\n", "[re:cantovo-lrc]\n[00:00.00]a\n", ""},
        {"the other end marker, lines after it", "5\r\na\r\n11\r\n\xFE END-SONG \xFE\r\n16\r\nz\r\n",
         "[re:cantovo-lrc]\n[length:00:00.10]\n[00:00.05]a\n",
         "cantovo-lrc: SONG.lyr: 1 line after the end marker never plays; left out\n"},
        {"past an hour", "360492\r\nlate\r\n", "[re:cantovo-lrc]\n[60:00.03]late\n", ""},
        {"colour swaps, code page 437 letters, broken pairs",
         "0\r\n\x80" "a\x80\x81\x82\r\n0\r\n\xA0\xA1x\xD6\r\n",
         "[re:cantovo-lrc]\n[00:00.00]aüé\n[00:00.00]?x?\n",
         "cantovo-lrc: SONG.lyr:4: byte 0xA0 shows no character, written as ?\n"
         "cantovo-lrc: SONG.lyr:4: byte 0xD6 shows no character, written as ?\n"},
    };
    for (const ExportCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("SONG.lyr", c.timed);
        LrcRun run = run_lrc({"export", "SONG.MOD"});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(read_file("SONG.lrc"), c.lrc);
        EXPECT_EQ(run.err, c.errors);
        // An output name of "-" sends the same bytes to standard output. The check of the folder
        // after it also shows that no file called "-" is made.
        LrcRun piped = run_lrc({"export", "SONG.MOD", "-o", "-"});
        EXPECT_EQ(piped.out, c.lrc);
        EXPECT_EQ(other_files({"SONG.lyr", "SONG.lrc"}), std::vector<std::string>{});
    }
}

struct FailureCase {
    const char* name;
    std::vector<std::string> args;
    std::string error;  // the one line on standard error
};

TEST_F(LrcToolTest, FailuresGiveOneLineNamingTheFileAndLeaveOldFilesAlone) {
    // These files serve all the cases, so whatever one failing run damages or leaves behind also
    // shows in the cases after it.
    write_file("empty.lrc", "");
    write_file("meta.lrc", "[ti:Only]\n[ar:Metadata]\n");
    write_file("good.lrc", "[00:01.00]new\n");
    write_file("OLD.lyr", "1\r\nold\r\n");
    write_file("OLD.rly", "old\r\n");
    write_file("EMPTY.lyr", "");
    std::filesystem::create_directory("BUSY.lyr");  // a folder where the timed file goes
    // "./OLD.lyr" names the input in another spelling, so the program must see through the path
    // text to refuse it. "0.5" is a valid time in plain seconds that comes too early, while "1:99"
    // is no time at all because its seconds pass 59, and the two give different messages.
    const std::vector<FailureCase> cases = {
        {"missing input", {"import", "none.lrc", "OLD.MOD"},
         "cantovo-lrc: cannot read none.lrc: No such file or directory\n"},
        {"input is a folder", {"import", "BUSY.lyr", "OLD.MOD"},
         "cantovo-lrc: cannot read BUSY.lyr: Is a directory\n"},
        {"empty input", {"import", "empty.lrc", "OLD.MOD"}, "cantovo-lrc: empty.lrc is empty\n"},
        {"metadata only", {"import", "meta.lrc", "OLD.MOD"},
         "cantovo-lrc: meta.lrc has no time tag\n"},
        {"end before the last line", {"import", "good.lrc", "OLD.MOD", "--end", "0.5"},
         "cantovo-lrc: --end 00:00.50 is not after the last line of good.lrc (00:01.00)\n"},
        {"output folder missing", {"import", "good.lrc", "nowhere/OLD.MOD"},
         "cantovo-lrc: cannot write nowhere/OLD.rly: No such file or directory\n"},
        {"timed file cannot be replaced", {"import", "good.lrc", "BUSY.MOD"},
         "cantovo-lrc: cannot write BUSY.lyr: Is a directory\n"},
        {"export without a timed file", {"export", "NONE.MOD"},
         "cantovo-lrc: cannot read NONE.lyr: No such file or directory\n"},
        {"export of an empty timed file", {"export", "EMPTY.MOD"},
         "cantovo-lrc: EMPTY.lyr is empty\n"},
        {"export over its own timed file", {"export", "OLD.MOD", "-o", "./OLD.lyr"},
         "cantovo-lrc: ./OLD.lyr is the timed lyric file itself; choose another output\n"},
        {"export to a missing folder", {"export", "OLD.MOD", "-o", "nowhere/x.lrc"},
         "cantovo-lrc: cannot write nowhere/x.lrc: No such file or directory\n"},
        {"bad --end", {"import", "good.lrc", "OLD.MOD", "--end", "1:99"},
         "cantovo-lrc: --end: not a time: 1:99 (try 'cantovo-lrc --help')\n"},
        {"unknown command", {"convert", "good.lrc"},
         "cantovo-lrc: unknown command convert (try 'cantovo-lrc --help')\n"},
        {"missing module", {"import", "good.lrc"},
         "cantovo-lrc: import needs SONG.lrc and MODULE (try 'cantovo-lrc --help')\n"},
        {"no command", {}, "cantovo-lrc: no command given (try 'cantovo-lrc --help')\n"},
    };
    // BUSY.rly is not in this list, so an import that cannot replace the timed file must not leave
    // the untimed one behind either.
    const std::vector<std::string> present = {"empty.lrc", "meta.lrc",  "good.lrc", "OLD.lyr",
                                              "OLD.rly",   "EMPTY.lyr", "BUSY.lyr"};
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        LrcRun run = run_lrc(c.args);
        // Wrong arguments and unreadable or unwritable files all end with the same code, 1, so the
        // message is what tells them apart.
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, c.error);
        EXPECT_EQ(run.out, "");
        // The old pair is read again after each case, because a failed import to OLD.MOD must
        // leave both files as they were, not just one.
        EXPECT_EQ(read_file("OLD.lyr"), "1\r\nold\r\n");
        EXPECT_EQ(read_file("OLD.rly"), "old\r\n");
        EXPECT_EQ(other_files(present), std::vector<std::string>{});
    }
}

TEST_F(LrcToolTest, ImportedSongPlaysWithEachLineCurrentAtItsLrcTime) {
    // The player's code runs inside the test process, so its globals are put back before the song
    // is set up.
    reset_program_state();
    for (const auto& entry : std::filesystem::directory_iterator(build_path("demo")))
        std::filesystem::copy_file(entry.path(), entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    // Catalogue entry 0, selected at start-up, is tigers.mod. Lines at 1, 3,
    // 5 and 7 s once the offset has moved them 0.2 s earlier.
    write_file("tigers.lrc",
               "[ti:Two Tigers]\n[offset:+200]\n"
               "[00:01.20]两只老虎 Two tigers\n"
               "[00:03.20][00:07.20]跑得快 Run fast\n"
               "[00:05.20]一只没有耳朵 One has no ears\n");
    // The offset moves the tagged lines but not a time given with --end: 1.20 s becomes 1.00 s,
    // while the end stays at 9 s.
    ASSERT_EQ(run_lrc({"import", "tigers.lrc", "tigers.mod", "--end", "9"}).code, 0);
    // The fifth time is the end marker's. It has no entry in first_glyph, so its tick is checked
    // but no bar is looked for.
    const std::vector<uint64_t> line_ms = {1000, 3000, 5000, 7000, 9000};
    // First characters, as the console draws them: 两 跑 一 跑.
    const std::vector<uint16_t> first_glyph = {0xC1BD, 0xC5DC, 0xD2BB, 0xC5DC};

    std::vector<bool> bar_shown(first_glyph.size(), false);
    // Plays the song while the callback looks at the screen for each line it is given. The glyph
    // is looked for at a row of 15 plus the line's index, in colours 15 on 1. The result holds the
    // first tick of each line, in line order.
    std::vector<uint32_t> first_tick =
        play_selected_song(line_ms.size(), 5, 400, [&bar_shown, &first_glyph](int16_t line) {
            if (line < static_cast<int16_t>(first_glyph.size()))
                bar_shown[line] = cell_shows(vga_frame(), build_fonts(), 2, 15 + line,
                                             first_glyph[line], 15, 1);
        });
    for (size_t i = 0; i < line_ms.size(); ++i) {
        SCOPED_TRACE(lrc_time(line_ms[i]));
        // The wanted tick comes from the LRC time itself, not from the stamps in the file, so an
        // error in import and one in the player cannot hide behind the same number: 1000 ms must
        // give tick 19.
        EXPECT_EQ(first_tick[i], first_tick_at_or_after(line_ms[i]));
        if (i < first_glyph.size()) {
            EXPECT_TRUE(bar_shown[i]);
        }
    }
}

TEST_F(LrcToolTest, ImportKeepsWithinTheLinesThePlayerHolds) {
    // One line with a time tag per player line but the end marker's: exactly
    // as many lines as the player reads; one tag more is refused.
    std::string tags;
    // The end marker takes one of the lines, so 16349 tags fill the player's 16350. One tag more
    // makes 16351, the number in the error message.
    for (int i = 0; i < LYRIC_MAX_LINES - 1; ++i) tags += "[00:01.00]";
    write_file("full.lrc", tags + "x\n");
    write_file("over.lrc", tags + "[00:01.00]x\n");
    LrcRun full = run_lrc({"import", "full.lrc", "FULL.MOD"});
    EXPECT_EQ(full.code, 0) << full.err;
    // So many lines outgrow the player's far heap; the count is what matters here.
    farheap_set_capacity(16u << 20);
    lyr_load_timed("FULL.MOD");
    // The list is full to its last place, and that place holds the end marker, so no line was
    // dropped to make room.
    EXPECT_EQ(lyric_list.line_count, LYRIC_MAX_LINES);
    EXPECT_TRUE(lyr_is_end_marker(lyric_list.lines[LYRIC_MAX_LINES - 1]));
    LrcRun over = run_lrc({"import", "over.lrc", "OVER.MOD"});
    EXPECT_EQ(over.code, 1);
    EXPECT_EQ(over.err, "cantovo-lrc: over.lrc gives 16351 lines; the player holds at most 16350\n");
    // The count is refused without leaving either output file, so no half of a song stays behind.
    EXPECT_FALSE(file_exists("OVER.lyr"));
    EXPECT_FALSE(file_exists("OVER.rly"));
}

TEST_F(LrcToolTest, HelpShowsBothCommands) {
    LrcRun run = run_lrc({"--help"});
    EXPECT_EQ(run.code, 0);
    // rfind with position 0 looks for a match at the very start and nowhere else, so this tests
    // how the text begins and leaves the rest of the help free to change.
    EXPECT_EQ(run.out.rfind("Usage: cantovo-lrc import SONG.lrc MODULE [--end TIME]\n"
                            "       cantovo-lrc export MODULE [-o SONG.lrc]\n",
                            0),
              0u);
    // Help that was asked for goes to standard output with code 0, unlike a run with no command,
    // which reports on standard error and ends with 1.
    EXPECT_EQ(run.err, "");
}

}  // namespace
