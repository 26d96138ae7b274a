#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "lyrics/lyric_fixture.h"
#include "platform/farheap.h"
#include "platform/pit.h"
#include "platform/vga.h"

namespace fs = std::filesystem;

namespace {

// Adds nothing to the plain LyricTest set-up, which opens no console; a test that wants to see the
// shutdown work sets graphics mode and hooks the timer itself.
class LyricFilesTest : public LyricTest {};

// The file name stands between "Cannot open " and this tail, so the two ends of the message can be
// checked apart when the name is not compared in full.
const std::string OPEN_TAIL = " !!\nPlease make sure that the file is in the current directory.\n";

// The derived name, from a heap copy of exactly the name's size so that the
// address sanitizer sees any byte read before or after it.
std::string derive(const std::string& module, const char* extension) {
    auto copy = std::make_unique<char[]>(module.size() + 1);
    std::memcpy(copy.get(), module.c_str(), module.size() + 1);
    char out[128];
    // With the array full of 'Z', a result that lacks its terminator comes back with trailing Zs
    // and fails the comparison, and strnlen still stops at 128 bytes.
    std::memset(out, 'Z', sizeof out);
    EXPECT_TRUE(lyr_derive_name(copy.get(), extension, out)) << module;
    EXPECT_EQ(std::string(copy.get()), module) << "the caller's name is left alone";
    return std::string(out, strnlen(out, sizeof out));
}

// The expected names follow one rule: if a dot is among the last three characters, the name is
// kept through that dot; otherwise the last three characters are dropped, whatever they are.
// "SONG.MOD" loses "MOD" and keeps its dot, "SONG" loses "ONG" and becomes "Slyr", and "SONG.MODX"
// loses "ODX" and becomes "SONG.Mlyr".
TEST_F(LyricFilesTest, DerivedNamesFollowTheBackwardDotSearch) {
    const struct {
        const char* module;
        const char* timed;
        const char* untimed;
    } cases[] = {
        {"SONG.MOD", "SONG.lyr", "SONG.rly"},
        {"SONG.MO", "SONG.lyr", "SONG.rly"},
        {"SONG.", "SONG.lyr", "SONG.rly"},
        {"A.B.MOD", "A.B.lyr", "A.B.rly"},
        {"SONG", "Slyr", "Srly"},
        {"SONG.MODX", "SONG.Mlyr", "SONG.Mrly"},
        {"X.Y", "X.lyr", "X.rly"},
        {"song.mod", "song.lyr", "song.rly"},
        {"music/Song.Mod", "music/Song.lyr", "music/Song.rly"},
        {"ABC", "lyr", "rly"},  // the search ends on the first character
        // Too short for the search: the name is kept whole and gets a dot.
        {"A", "A.lyr", "A.rly"},
        {"AB", "AB.lyr", "AB.rly"},
        {"", ".lyr", ".rly"},
        {"A.", "A.lyr", "A.rly"},
        {".M", ".lyr", ".rly"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(derive(c.module, "lyr"), c.timed) << c.module;
        EXPECT_EQ(derive(c.module, "rly"), c.untimed) << c.module;
    }
}

// The result has to fit 128 bytes with its terminator, so 127 characters is the limit. 127 letters
// lose three and gain three, 124 + 3 = 127, and fit; 128 letters give 125 + 3 = 128 and are
// refused.
TEST_F(LyricFilesTest, DerivedNamesMustFitTheWorkBuffer) {
    const struct {
        std::string module;
        bool fits;
        std::string timed;
    } cases[] = {
        {std::string(127, 'a'), true, std::string(124, 'a') + "lyr"},
        {std::string(123, 'a') + ".M", true, std::string(123, 'a') + ".lyr"},
        {std::string(123, 'a') + ".", true, std::string(123, 'a') + ".lyr"},
        {std::string(128, 'a'), false, ""},
        {std::string(124, 'a') + ".", false, ""},  // 128 characters with the extension
        {std::string(200, 'a') + ".MOD", false, ""},
    };
    for (const auto& c : cases) {
        char out[128] = {};
        EXPECT_EQ(lyr_derive_name(c.module.c_str(), "lyr", out), c.fits) << c.module.size();
        // On a refusal the test looks at the return value alone and expects nothing of the
        // buffer's contents.
        if (c.fits) {
            EXPECT_EQ(std::string(out), c.timed) << c.module.size();
        }
    }
}

TEST_F(LyricFilesTest, AModuleNameTooLongIsRefusedNotCut) {
    // The cut name would exist and read fine; it must not be read instead.
    std::string module = std::string(124, 'a') + ".";
    // 124 letters, the dot and "ly" make 127 characters, which is what a 128-byte buffer could
    // hold of the 128-character timed name.
    write_file(std::string(124, 'a') + ".ly", "5\nwrong song\n");
    for (auto load : {&lyr_load_timed, &lyr_load_raw}) {
        // Both loaders run in one test, so the first one's message is cleared before the second
        // one prints.
        headless_clear_stdout();
        EXPECT_EQ(exit_code_of([&] { load(module.c_str()); }), 255);
        const std::string& out = headless_stdout();
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // test of the message's beginning.
        EXPECT_EQ(out.rfind("Cannot open " + std::string(124, 'a'), 0), 0u) << out;
        EXPECT_NE(out.find(OPEN_TAIL), std::string::npos) << out;
    }
}

// Neither resets nor frees lyric_list, so a caller with several cases must assign a fresh list
// before each call.
std::vector<StampedLine> read_timed(const std::string& bytes) {
    write_file("SONG.lyr", bytes);
    lyr_load_timed("SONG.MOD");
    return list_stamped();
}

// A record is a stamp line followed by a text line, and a stamp with no text after it gives no
// entry. Stamps are taken modulo 2^32: 4294967301 - 4294967296 = 5, and -5 becomes 4294967291. An
// overlong line puts the pairing out of step from there on: after a 75-byte text the leftover line
// feed is stamp 0, "2" becomes its text, and "B" is a stamp without a text and is dropped.
TEST_F(LyricFilesTest, TimedFilesReadByTheTwoLineRule) {
    const std::string a74(74, 'a');
    const std::string a75(75, 'a');
    // Literals such as "AB\x1A" "CD" are written in two pieces because a hex escape takes in every
    // hex digit that follows, so C and D would become part of it.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<StampedLine> lines;
    } cases[] = {
        {"empty file", "", {}},
        {"two records", "212\nfirst\n598\nsecond\n", {{212, "first"}, {598, "second"}}},
        {"odd line count drops the last stamp", "10\nA\n20\n", {{10, "A"}}},
        {"digits after spaces, letters ignored", "  120abc\nX\n", {{120, "X"}}},
        {"blank stamp", "\nX\n", {{0, "X"}}},
        {"plus sign", "+7\nX\n", {{7, "X"}}},
        {"minus sign wraps", "-5\nX\n", {{4294967291u, "X"}}},
        {"digits past 32 bits wrap", "4294967301\nX\n", {{5, "X"}}},
        {"largest stamp", "4294967295\nX\n", {{4294967295u, "X"}}},
        {"13-character stamp is whole", "1234567890123\nA\n",
         {{static_cast<uint32_t>(1234567890123ull), "A"}}},
        // 14 bytes are read, the last one dropped as if it were the line
        // feed; the rest of the physical line is the text, and so on.
        {"14-character stamp shifts the records", "12345678901234\nA\n5\nB\n",
         {{static_cast<uint32_t>(1234567890123ull), ""}, {0, "5"}}},
        {"74-byte text is whole", "1\n" + a74 + "\n2\nB\n", {{1, a74}, {2, "B"}}},
        // 75 bytes fill the buffer; the line feed left over is read as a stamp.
        {"75-byte text shifts the records", "1\n" + a75 + "\n2\nB\n", {{1, a75}, {0, "2"}}},
        {"blank text line", "3\n\n4\nB\n", {{3, ""}, {4, "B"}}},
        {"CR LF reads as LF", "10\r\nA\r\n20\r\nB\r\n", {{10, "A"}, {20, "B"}}},
        {"CR dropped anywhere", "1\r2\nA\rB\r\n", {{12, "AB"}}},
        {"CR not counted in the buffer", "1\n" + std::string(40, 'b') + "\r" + std::string(34, 'b') +
                                             "\n2\nC\n",
         {{1, std::string(74, 'b')}, {2, "C"}}},
        {"Ctrl-Z mid-line ends the file", "10\nAB\x1A" "CD\n20\nE\n", {{10, "AB"}}},
        {"Ctrl-Z in a stamp drops it", "10\nA\n2\x1A" "0\nB\n", {{10, "A"}}},
        {"last line without a line feed", "10\nA\n20\nB", {{10, "A"}, {20, "B"}}},
        {"markers are ordinary lines",
         "1\n@ END-SONG @\n2\n\xFE END-SONG \xFE\n",
         {{1, MARKER_ATS}, {2, MARKER_BLOCKS}}},
        {"GB2312 and swap bytes kept", "9\n\xC4\xE3\xBA\xC3\x80x\n", {{9, "\xC4\xE3\xBA\xC3\x80x"}}},
    };
    for (const auto& c : cases) {
        lyric_list = LyricList{};
        EXPECT_EQ(read_timed(c.bytes), c.lines) << c.what;
        // The scroll position starts at the line count, capped at 7: an empty file gives 0 and two
        // records give 2. The cases here are too short to reach the cap.
        int16_t first = static_cast<int16_t>(std::min<size_t>(c.lines.size(), 7));
        EXPECT_EQ(lyric_list.scroll_base, first) << c.what;
        EXPECT_EQ(lyric_list.scroll_index, first) << c.what;
        EXPECT_EQ(lyric_list.current, -1) << c.what;
    }
}

std::vector<std::string> read_untimed(const std::string& bytes) {
    write_file("SONG.rly", bytes);
    lyr_load_raw("SONG.MOD");
    return list_texts();
}

// Here each read makes one entry, with no pairing, so an overlong line adds entries but leaves the
// later lines intact. A read takes up to 75 bytes: 160 bytes come out as 75 + 75 + 10, while
// exactly 75 leave the line feed behind, which the next read returns as an empty line.
TEST_F(LyricFilesTest, UntimedFilesReadOneLinePerRead) {
    const std::string a74(74, 'a');
    const std::string a75(75, 'a');
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"empty file", "", {}},
        {"three lines", "A\nB\nC\n", {"A", "B", "C"}},
        {"blank lines kept", "A\n\nB\n", {"A", "", "B"}},
        {"74 bytes are one line", a74 + "\nB\n", {a74, "B"}},
        {"75 bytes give an extra empty line", a75 + "\nB\n", {a75, "", "B"}},
        {"76 bytes split", a75 + "b\n", {a75, "b"}},
        {"160 bytes split twice", a75 + a75 + "0123456789\n", {a75, a75, "0123456789"}},
        {"CR LF reads as LF", "A\r\nB\r\n", {"A", "B"}},
        {"Ctrl-Z mid-line ends the file", "A\nB\x1A" "C\nD\n", {"A", "B"}},
        {"Ctrl-Z at a line start", "A\n\x1A" "B\n", {"A"}},
        {"last line without a line feed", "A\nB", {"A", "B"}},
        {"marker read like any line", "A\n@ END-SONG @\n", {"A", MARKER_ATS}},
    };
    for (const auto& c : cases) {
        lyric_list = LyricList{};
        EXPECT_EQ(read_untimed(c.bytes), c.lines) << c.what;
        int16_t first = static_cast<int16_t>(std::min<size_t>(c.lines.size(), 7));
        EXPECT_EQ(lyric_list.scroll_base, first) << c.what;
        EXPECT_EQ(lyric_list.scroll_index, first) << c.what;
        EXPECT_EQ(lyric_list.current, -1) << c.what;
        EXPECT_EQ(lyric_list.stamps, nullptr) << "the untimed reader leaves the stamps alone";
    }
}

// Record i has the stamp 10 * i, so record 50 begins with "500"; the out-of-memory test relies on
// that to cut the file after 50 records.
std::string numbered_records(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += std::to_string(i * 10) + "\n" + numbered_line(i) + "\n";
    return bytes;
}

TEST_F(LyricFilesTest, ArraysGrowByFiftyAsLinesArrive) {
    const struct {
        int lines;
        int16_t capacity;
    } cases[] = {{0, 50}, {50, 50}, {51, 100}, {100, 100}, {101, 150}, {230, 250}};
    for (const auto& c : cases) {
        lyric_list = LyricList{};
        write_file("SONG.lyr", numbered_records(c.lines));
        lyr_load_timed("SONG.MOD");
        // This has to be an ASSERT: the loop below indexes the arrays up to c.lines and would run
        // past their filled part if fewer lines had been read.
        ASSERT_EQ(lyric_list.line_count, c.lines);
        EXPECT_EQ(lyric_list.capacity, c.capacity) << c.lines;
        // Entries past each growth hold what was read (stamps grew as well).
        for (int i = 0; i < c.lines; ++i) {
            EXPECT_EQ(lyric_list.stamps[i], static_cast<uint32_t>(i * 10));
            EXPECT_EQ(std::string(lyric_list.lines[i]), numbered_line(i));
        }
        // The blocks must go back before the list is assigned anew, since that assignment discards
        // the pointers to them.
        lyr_free();

        lyric_list = LyricList{};
        write_file("SONG.rly", numbered_lines(c.lines));
        lyr_load_raw("SONG.MOD");
        ASSERT_EQ(lyric_list.line_count, c.lines);
        EXPECT_EQ(lyric_list.capacity, c.capacity) << c.lines;
        for (int i = 0; i < c.lines; ++i)
            EXPECT_EQ(std::string(lyric_list.lines[i]), numbered_line(i));
    }
}

// The last size that fits is 16,350 x 4 = 65,400 bytes, below the 65,536 where a 16-bit size
// wraps. Reading past the limit is no error: the load returns normally with the list full and the
// remaining lines left out.
TEST_F(LyricFilesTest, ListStopsAtTheLargestArrayThatFitsSixteenBits) {
    // One more growth step would ask for 16,400 x 4 bytes, which wraps to 64
    // in 16 bits; the list keeps its 16,350 lines instead.
    farheap_set_capacity(4u * 1024u * 1024u);
    write_file("SONG.rly", numbered_lines(LYRIC_MAX_LINES + 60));
    lyr_load_raw("SONG.MOD");
    EXPECT_EQ(lyric_list.line_count, LYRIC_MAX_LINES);
    EXPECT_EQ(lyric_list.capacity, LYRIC_MAX_LINES);
    EXPECT_EQ(std::string(lyric_list.lines[LYRIC_MAX_LINES - 1]),
              numbered_line(LYRIC_MAX_LINES - 1));

    lyric_list = LyricList{};
    // A single record too many is enough here, because the list is already full when it arrives.
    write_file("SONG.lyr", numbered_records(LYRIC_MAX_LINES + 1));
    lyr_load_timed("SONG.MOD");
    EXPECT_EQ(lyric_list.line_count, LYRIC_MAX_LINES);
    EXPECT_EQ(lyric_list.stamps[LYRIC_MAX_LINES - 1], (LYRIC_MAX_LINES - 1) * 10u);
}

// 120 lines make the arrays grow twice, to 100 and then 150 entries, so the final balance also
// covers the smaller arrays that growth replaced.
TEST_F(LyricFilesTest, FreeGivesBackEveryBlockOfTheList) {
    uint32_t before = farheap_free_bytes();
    write_file("SONG.lyr", numbered_records(120));
    lyr_load_timed("SONG.MOD");
    // Shows that the load did take far heap memory; without this the equality below would hold
    // even if nothing had been allocated.
    EXPECT_LT(farheap_free_bytes(), before);
    lyr_free();
    EXPECT_EQ(farheap_free_bytes(), before);
}

// The two messages differ by one exclamation mark, which tells the failure of the first array from
// a failure to grow. 51 lines is the smallest file that needs growth.
TEST_F(LyricFilesTest, MemoryRunningOutWhileReadingEndsTheProgram) {
    write_file("SONG.lyr", numbered_records(51));
    write_file("SONG.rly", numbered_lines(51));
    for (auto load : {&lyr_load_timed, &lyr_load_raw}) {
        // What a list of the first 50 lines takes: all that is left below.
        const char* name = load == &lyr_load_timed ? "SONG.lyr" : "SONG.rly";
        std::string fifty = read_file(name);
        // Cuts at the start of entry 50, counting from 0: at its stamp "500" in the timed file, at
        // its text in the untimed one. Entries 0 to 49 remain.
        fifty.resize(fifty.find(load == &lyr_load_timed ? "500\n" : "Line 50"));
        // The same bytes go under both names, since load picks the extension itself and reads one
        // of the two.
        write_file("FIFTY.lyr", fifty);
        write_file("FIFTY.rly", fifty);
        lyric_list = LyricList{};
        uint32_t before = farheap_free_bytes();
        load("FIFTY.MOD");
        ASSERT_EQ(lyric_list.line_count, 50);
        // Measured rather than computed, so it covers the arrays and the texts, along with
        // whatever the heap adds to each block.
        uint32_t fifty_lines = before - farheap_free_bytes();
        lyr_free();

        const struct {
            uint32_t left;
            const char* message;
        } cases[] = {
            {0, "Out of memory error !!\n"},            // the first array
            {fifty_lines, "Out of memory error !\n"},   // growing for line 51
        };
        for (const auto& c : cases) {
            headless_reset();
            lyric_list = LyricList{};
            ASSERT_EQ(vga_set_mode(VGA_MODE_GRAPHICS), 0);
            tick_install();
            uint32_t taken = farheap_free_bytes() - c.left;
            ASSERT_TRUE(farheap_claim(taken));
            EXPECT_EQ(exit_code_of([&] { load("SONG.MOD"); }), 255) << name << " " << c.left;
            EXPECT_EQ(headless_stdout(), c.message) << name;
            EXPECT_EQ(vga_get_mode(), VGA_MODE_TEXT);
            farheap_set_capacity(FARHEAP_DEFAULT_CAPACITY);
        }
    }
}

// The check a party makes before it starts a song: the same list as the
// loader's in the same blocks, and where the loader would end the program,
// a refusal with nothing held.
TEST_F(LyricFilesTest, ATrialReadsWhatTheLoaderReadsOrHoldsNothing) {
    for (int records : {1, 50, 51, 120}) {
        write_file("SONG.lyr", numbered_records(records));
        uint32_t before = farheap_free_bytes();
        lyr_load_timed("SONG.MOD");
        std::vector<StampedLine> loaded = list_stamped();
        uint32_t cost = before - farheap_free_bytes();
        lyr_free();
        for (uint32_t left : {cost, cost - 1}) {
            ASSERT_TRUE(farheap_claim(farheap_free_bytes() - left));
            LyricList trial;
            LyricTrial got = lyr_try_load_timed("SONG.MOD", &trial);
            EXPECT_EQ(got, left == cost ? LYRIC_TRIAL_OK : LYRIC_TRIAL_NO_MEMORY) << records << " " << left;
            if (got == LYRIC_TRIAL_OK) {
                std::swap(trial, lyric_list);
                EXPECT_EQ(list_stamped(), loaded) << records;
                EXPECT_EQ(farheap_free_bytes(), 0u) << "the loader's blocks, no more";
                std::swap(trial, lyric_list);
                lyr_free_list(&trial);
            }
            EXPECT_EQ(farheap_free_bytes(), left) << records << ": nothing held after the trial";
            farheap_unclaim(before - left);
        }
    }
    uint32_t before = farheap_free_bytes();
    LyricList trial;
    EXPECT_EQ(lyr_try_load_timed("NONE.MOD", &trial), LYRIC_TRIAL_NO_FILE);
    EXPECT_EQ(lyr_try_load_timed(std::string(200, 'x').c_str(), &trial), LYRIC_TRIAL_NO_FILE)
        << "a name that does not fit";
    EXPECT_EQ(farheap_free_bytes(), before);
    EXPECT_EQ(headless_stdout(), "") << "no message, no exit";
}

// The third case uses a name too short for the dot search, so the message must show the derived
// "A.lyr" and not the module name.
TEST_F(LyricFilesTest, MissingLyricFileEndsTheProgramAfterShutdown) {
    const struct {
        void (*load)(const char*);
        const char* module;
        const char* file;
    } cases[] = {
        {&lyr_load_timed, "SONG.MOD", "SONG.lyr"},
        {&lyr_load_raw, "SONG.MOD", "SONG.rly"},
        {&lyr_load_timed, "A", "A.lyr"},
    };
    for (const auto& c : cases) {
        headless_reset();
        // Graphics mode and the hooked timer give the shutdown something to undo; otherwise the
        // checks for text mode and the system handler would prove nothing.
        ASSERT_EQ(vga_set_mode(VGA_MODE_GRAPHICS), 0);
        tick_install();
        EXPECT_EQ(exit_code_of([&] { c.load(c.module); }), 255) << c.file;
        EXPECT_EQ(headless_stdout(), "Cannot open " + std::string(c.file) + OPEN_TAIL);
        EXPECT_EQ(vga_get_mode(), VGA_MODE_TEXT) << "shut down before the message";
        EXPECT_EQ(pit_get_vector(), &pit_system_handler);
    }
}

// Fills the list by hand, as record mode leaves it.
void make_list(const std::vector<StampedLine>& lines) {
    // The count and the capacity are both set to the exact number of lines. The scroll fields and
    // the current line are not touched.
    auto count = static_cast<int16_t>(lines.size());
    lyric_list.line_count = count;
    lyric_list.capacity = count;
    // The extra byte keeps the request above zero when the list is empty.
    lyric_list.lines = static_cast<char**>(farheap_alloc(count * sizeof(char*) + 1));
    lyric_list.stamps = static_cast<uint32_t*>(farheap_alloc(count * 4u + 1));
    for (int16_t i = 0; i < count; ++i) {
        lyric_list.stamps[i] = lines[i].stamp;
        lyric_list.lines[i] = static_cast<char*>(farheap_alloc(lines[i].text.size() + 1));
        std::memcpy(lyric_list.lines[i], lines[i].text.c_str(), lines[i].text.size() + 1);
    }
}

TEST_F(LyricFilesTest, SavedFileHasCrLfLinesAndUnsignedStamps) {
    // Longer than the new contents, so any old bytes left behind the new ones would show up in the
    // comparison.
    write_file("SONG.lyr", "an older recording that is much longer than the new one\n");
    // The stamp 4294967295 would come out as -1 if printed as signed. It stands before 940, so the
    // test also shows that lines are written in list order and not sorted by stamp.
    make_list({{0, "first"}, {212, ""}, {4294967295u, "\xC4\xE3\x80x"}, {940, MARKER_ATS}});
    lyr_save_timed("SONG.MOD");
    EXPECT_EQ(read_file("SONG.lyr"),
              "0\r\nfirst\r\n212\r\n\r\n4294967295\r\n\xC4\xE3\x80x\r\n940\r\n@ END-SONG @\r\n");
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"SONG.lyr"}) << "no temporary file left";
}

// A new file gets 0666 less the umask: 0644 under 022 and 0600 under 077. A replaced file keeps
// its own mode whatever the umask: 0604 survives 077, which would have removed the last 4 from a
// newly created file.
TEST_F(LyricFilesTest, SavedFileKeepsThePermissionsOfTheOneItReplaces) {
    const struct {
        int old_mode;  // -1: no earlier file
        mode_t umask_bits;
        mode_t expected;
    } cases[] = {{-1, 022, 0644}, {-1, 077, 0600}, {0640, 022, 0640}, {0604, 077, 0604}};
    for (const auto& c : cases) {
        std::error_code ec;
        fs::remove("SONG.lyr", ec);
        if (c.old_mode >= 0) {
            write_file("SONG.lyr", "1\nold\n");
            // chmod sets the bits exactly, whereas the mode given at creation would pass through
            // the umask.
            ASSERT_EQ(chmod("SONG.lyr", static_cast<mode_t>(c.old_mode)), 0);
        }
        lyric_list = LyricList{};
        make_list({{1, "a"}});
        // The umask belongs to the whole process, so it is changed for the save alone and put back
        // before anything is checked.
        mode_t old_mask = umask(c.umask_bits);
        lyr_save_timed("SONG.MOD");
        umask(old_mask);
        struct stat st{};
        ASSERT_EQ(stat("SONG.lyr", &st), 0);
        // The mask leaves out the file type bits that st_mode also carries.
        EXPECT_EQ(st.st_mode & 07777, c.expected) << std::oct << c.old_mode << " " << c.umask_bits;
        EXPECT_EQ(read_file("SONG.lyr"), "1\r\na\r\n");
    }
}

// The texts stay within 74 bytes, the longest that the timed reader takes in together with its
// line feed.
TEST_F(LyricFilesTest, SavedListReadsBackTheSame) {
    const std::vector<std::vector<StampedLine>> lists = {
        {{55, "Line 00"}, {165, "Line 01"}, {275, ""}, {401, MARKER_ATS}},
        {{0, std::string(74, 'x')}, {4294967295u, "\xB0\xA1\xB0\xA2 \x80swap\x80"}},
        {{7, MARKER_BLOCKS}},
    };
    for (const auto& lines : lists) {
        lyric_list = LyricList{};
        make_list(lines);
        lyr_save_timed("SONG.MOD");
        // Emptied so that what is compared comes from the file and not from the list that was just
        // saved.
        lyric_list = LyricList{};
        lyr_load_timed("SONG.MOD");
        EXPECT_EQ(list_stamped(), lines);
    }
}

// Saving sets no limit on the text length, but reading does: the line feed left after the 75 bytes
// is read as stamp 0, "20" becomes its text, and "B" has no text after it and is dropped.
TEST_F(LyricFilesTest, SeventyFiveByteLineIsWrittenWholeAndReadsBackShifted) {
    const std::string a75(75, 'a');
    make_list({{10, a75}, {20, "B"}});
    lyr_save_timed("SONG.MOD");
    EXPECT_EQ(read_file("SONG.lyr"), "10\r\n" + a75 + "\r\n20\r\nB\r\n");
    lyric_list = LyricList{};
    lyr_load_timed("SONG.MOD");
    EXPECT_EQ(list_stamped(), (std::vector<StampedLine>{{10, a75}, {0, "20"}}));
}

// Carries the exit code and the printed text back, so that each test can compare them with its own
// expected message.
struct SaveFailure {
    int code;
    std::string out;
};

// Expects lyric_list to be filled already. Output is not cleared first, so anything printed
// earlier in the test would be part of the result.
SaveFailure save_and_fail(const char* module) {
    vga_set_mode(VGA_MODE_GRAPHICS);
    tick_install();
    SaveFailure f;
    f.code = exit_code_of([&] { lyr_save_timed(module); });
    f.out = headless_stdout();
    EXPECT_EQ(vga_get_mode(), VGA_MODE_TEXT) << "shut down before the message";
    EXPECT_EQ(pit_get_vector(), &pit_system_handler);
    return f;
}

TEST_F(LyricFilesTest, FailedWriteKeepsTheOldTimedFile) {
    const std::string old_bytes = "100\r\nthe old recording\r\n";
    write_file("SONG.lyr", old_bytes);
    std::vector<StampedLine> lines;
    // 40 records of more than 60 bytes each come to over 2,400 bytes, far beyond the 64 allowed
    // below.
    for (int i = 0; i < 40; ++i) lines.push_back({static_cast<uint32_t>(i), std::string(60, 'n')});
    make_list(lines);
    SaveFailure f;
    {
        // The guard ignores SIGXFSZ, so a write past the limit returns an error instead of killing
        // the process. The inner block lifts the limit before the checks run.
        FileSizeLimit limit(64);
        f = save_and_fail("SONG.MOD");
    }
    EXPECT_EQ(f.code, 255);
    EXPECT_EQ(f.out, "Cannot write SONG.lyr !!\n");
    EXPECT_EQ(read_file("SONG.lyr"), old_bytes);
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"SONG.lyr"}) << "temporary file removed";
}

TEST_F(LyricFilesTest, TimedFileThatCannotBeReplacedIsReportedAndKept) {
    // A folder in the way of the timed file: the rename over it fails.
    fs::create_directory("SONG.lyr");
    // A file inside the folder lets the test see that the folder and its contents survived the
    // failed rename.
    write_file("SONG.lyr/inside", "kept");
    make_list({{1, "a"}, {2, "b"}});
    SaveFailure f = save_and_fail("SONG.MOD");
    EXPECT_EQ(f.code, 255);
    EXPECT_EQ(f.out, "Cannot write SONG.lyr !!\n");
    EXPECT_EQ(read_file("SONG.lyr/inside"), "kept");
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"SONG.lyr"}) << "temporary file removed";
}

// Here the save fails before anything is written, so the message is the "Cannot open" one, with
// the module's folder kept in the derived name.
TEST_F(LyricFilesTest, TimedFileThatCannotBeCreatedIsReported) {
    make_list({{1, "a"}});
    SaveFailure f = save_and_fail("no-such-folder/SONG.MOD");
    EXPECT_EQ(f.code, 255);
    EXPECT_EQ(f.out, "Cannot open no-such-folder/SONG.lyr" + OPEN_TAIL);
    EXPECT_EQ(folder_entries(), std::vector<std::string>{});
}

}  // namespace
