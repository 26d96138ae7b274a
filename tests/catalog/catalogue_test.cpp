// The catalogue reader: every line rule of the DOS text file, growth by 50,
// the entry bound, and what heap exhaustion does.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "catalog/catalogue.h"
#include "platform/farheap.h"
#include "support/test_machine.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Drives the real reader through the global catalogue. A test writes the text file with load,
// which also runs cat_load, and then compares entries(), entry_count and capacity with what the
// line rules give. Tests that load more than once assign a fresh Catalogue first, because load
// itself clears nothing.
class CatalogueTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The pool reset of the fixture took the old strings; start empty.
        catalogue = Catalogue{};
    }

    // Writes the catalogue file and reads it.
    static void load(const std::string& bytes) {
        // The file has to be written first: cat_load takes no argument and reads it by its fixed
        // name.
        write_file("Cantovo.CAT", bytes);
        cat_load();
    }

    static Entries entries() {
        Entries out;
        // Copies the strings out of the heap, so the result stays valid after the catalogue is
        // reset. Each copy ends at the first NUL, which reference_entries has to imitate.
        for (int i = 0; i < catalogue.entry_count; ++i)
            out.emplace_back(catalogue.file_names[i], catalogue.titles[i]);
        return out;
    }
};

// Numbered entry lines, name "sN.mod" and title "Song N".
std::string numbered_lines(int first, int count) {
    // Names and titles carry the running number, so a lost, doubled or swapped entry shows up by
    // its index. numbered_lines(0, 2) gives "s0.mod Song 0" and "s1.mod Song 1", each ended by CR
    // LF.
    std::string text;
    for (int i = first; i < first + count; ++i)
        text += "s" + std::to_string(i) + ".mod Song " + std::to_string(i) + "\r\n";
    return text;
}

TEST_F(CatalogueTest, LineRules) {
    const std::string t248(248, 'T');
    const std::string name254(254, 'n');
    struct Case {
        const char* what;
        std::string file;
        Entries expected;
    };
    // The lengths are built around a piece of 254 characters. "x.mod " is 6 and t248 adds 248,
    // which fills one piece exactly. "  y.mod " with 38 letters makes the remaining 46, and that
    // piece is parsed like a line of its own. So in the 255-character case the lone Q becomes a
    // name with an empty title.
    const Case cases[] = {
        {"empty file", "", {}},
        {"only blank lines", "\n\r\n   \n\t \t\n", {}},
        {"name, one blank, two-word title", "song.mod Two words\n", {{"song.mod", "Two words"}}},
        {"blanks before, tabs between, blanks inside and at the end kept",
         "   lead.mod\t\tTitle  with  gaps  \n",
         {{"lead.mod", "Title  with  gaps  "}}},
        {"tab inside the title kept", "a.mod x\ty\n", {{"a.mod", "x\ty"}}},
        {"name only, last line without line end", "a.mod", {{"a.mod", ""}}},
        {"name only with line end", "a.mod\n", {{"a.mod", ""}}},
        {"name with trailing blanks and tabs", "a.mod \t  \n", {{"a.mod", ""}}},
        {"name with trailing blanks, no line end", "a.mod   ", {{"a.mod", ""}}},
        {"line of only tabs skipped", "\t\t\t\nb.mod B\n", {{"b.mod", "B"}}},
        {"CR LF read as LF", "a.mod One\r\nb.mod Two\r\n", {{"a.mod", "One"}, {"b.mod", "Two"}}},
        {"CR inside a line disappears", "a.mod O\rne\r\n\rb.m\rod\n",
         {{"a.mod", "One"}, {"b.mod", ""}}},
        {"last line without line end", "a.mod A\nb.mod B", {{"a.mod", "A"}, {"b.mod", "B"}}},
        {"300 characters are two pieces of 254 and 46",
         "x.mod " + t248 + "  y.mod " + std::string(38, 'R') + "\n",
         {{"x.mod", t248}, {"y.mod", std::string(38, 'R')}}},
        {"exactly 254 characters are one entry", "z.mod " + t248 + "\nn.mod N\n",
         {{"z.mod", t248}, {"n.mod", "N"}}},
        {"exactly 254 characters with CR LF", "z.mod " + t248 + "\r\nn.mod N\r\n",
         {{"z.mod", t248}, {"n.mod", "N"}}},
        {"255 characters leave a one-byte piece", "z.mod " + t248 + "Q\n",
         {{"z.mod", t248}, {"Q", ""}}},
        {"CR bytes do not count towards the 254", "z.mod " + t248 + "\r\r\r\nn.mod\n",
         {{"z.mod", t248}, {"n.mod", ""}}},
        {"a cut right after the name gives an empty title", name254 + " later words\n",
         {{name254, ""}, {"later", "words"}}},
        {"a blank remainder after a cut is skipped", "z.mod " + t248 + " \t \n",
         {{"z.mod", t248}}},
        {"Ctrl-Z at a line start ends the file", "a.mod A\n\x1A" "b.mod B\n", {{"a.mod", "A"}}},
        {"Ctrl-Z inside a line ends it there", "a.mod Ti\x1Atle\nb.mod B\n", {{"a.mod", "Ti"}}},
        {"repeated names and titles stay separate", "a.mod A\na.mod A\n",
         {{"a.mod", "A"}, {"a.mod", "A"}}},
        {"GB2312 and colour-exchange bytes kept byte for byte",
         "g.mod \xC4\xE3\xBA\xC3 \x80Hi\x80\n",
         {{"g.mod", "\xC4\xE3\xBA\xC3 \x80Hi\x80"}}},
        {"no comment syntax", "# x\n; y\n", {{"#", "x"}, {";", "y"}}},
    };
    for (const Case& c : cases) {
        catalogue = Catalogue{};
        load(c.file);
        EXPECT_EQ(entries(), c.expected) << c.what;
        // This holds for the empty file too: the lists get their first step of room even when
        // there is no entry to store.
        EXPECT_EQ(catalogue.capacity, CAT_GROW_STEP) << c.what;
    }
}

TEST_F(CatalogueTest, StringsAreHeapBlocksOfTheirExactLength) {
    uint32_t before = farheap_free_bytes();
    load("a.mod\n");
    // Two lists of 50 references, then a 6-byte name and a 1-byte title:
    // each costs whole paragraphs plus one of header.
    uint32_t list_cost = ((50 * sizeof(char*) + 15) / 16 + 1) * 16;
    // With 8-byte pointers a list is 400 bytes, or 25 paragraphs, and one more for the header
    // makes 416 bytes. The name "a.mod" with its NUL takes 16 + 16 bytes. The empty title still
    // has a block of its own for its NUL, again 32. The total is 2 * 416 + 64 = 896.
    EXPECT_EQ(before - farheap_free_bytes(), 2 * list_cost + 32 + 32);
}

TEST_F(CatalogueTest, GrowsByFiftyBeforeTheLineIsLookedAt) {
    struct Case {
        std::string file;
        int16_t count, capacity;
    };
    // Room is made when a piece arrives while the lists are full, before it is known to hold a
    // name. After 50 entries a blank line therefore takes the capacity to 100, while Ctrl-Z ends
    // the file and leaves it at 50. In the padded case 239 blanks and the 15 characters of
    // "s49.mod Song 49" make exactly 254.
    const Case cases[] = {
        {numbered_lines(0, 49), 49, 50},
        {numbered_lines(0, 50), 50, 50},
        {numbered_lines(0, 50) + "\n", 50, 100},  // a blank line also makes room
        {numbered_lines(0, 50) + "\x1A\n", 50, 50},
        // The line end does not count towards the 254: it goes with the piece
        // and leaves no empty piece behind that would make room.
        {numbered_lines(0, 49) + std::string(254 - 15, ' ') + "s49.mod Song 49\n", 50, 50},
        {numbered_lines(0, 51), 51, 100},
        {numbered_lines(0, 100), 100, 100},
        {numbered_lines(0, 101), 101, 150},
    };
    for (const Case& c : cases) {
        catalogue = Catalogue{};
        load(c.file);
        EXPECT_EQ(catalogue.entry_count, c.count);
        EXPECT_EQ(catalogue.capacity, c.capacity) << c.count;
        Entries got = entries();
        // Must be an ASSERT: the loop below indexes got up to c.count, and a shorter list would be
        // read past its end.
        ASSERT_EQ(got.size(), static_cast<size_t>(c.count));
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(got[i].first, "s" + std::to_string(i) + ".mod");
            EXPECT_EQ(got[i].second, "Song " + std::to_string(i));
        }
    }
}

TEST_F(CatalogueTest, KeepsTheFirstEntriesUpToTheBoundWithOneWarning) {
    // The cases and the warning text below spell the bound out as a number, so a changed constant
    // stops the build here. 16350 is 327 steps of 50, which lets growth end exactly on the bound.
    static_assert(CAT_MAX_ENTRIES == 16350);
    struct Case {
        std::string file;
        int16_t count;
        bool warned;
    };
    // The warning depends on a further name turning up, not on the lists being full. Blank lines
    // after entry 16350 stay silent, but a name after such blank lines still sets it off.
    const Case cases[] = {
        {numbered_lines(0, 20000), 16350, true},
        {numbered_lines(0, 16351), 16350, true},
        {numbered_lines(0, 16350), 16350, false},
        {numbered_lines(0, 16350) + "\n  \n\t\n", 16350, false},  // no song past the bound
        {numbered_lines(0, 16350) + "\n\nlate.mod Late\n", 16350, true},
    };
    for (const Case& c : cases) {
        // Every entry here needs two blocks of 32 bytes, so 16350 entries take 1,046,400 bytes for
        // the strings alone, with the lists on top.
        farheap_set_capacity(16u << 20);
        catalogue = Catalogue{};
        // Googletest allows one stderr capture at a time, so each case must fetch its text before
        // the next one starts capturing.
        testing::internal::CaptureStderr();
        load(c.file);
        std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_EQ(catalogue.entry_count, c.count);
        EXPECT_EQ(catalogue.capacity, CAT_MAX_ENTRIES);
        // Stops the test on an empty catalogue, where the index last would be -1.
        ASSERT_GT(catalogue.entry_count, 0);
        EXPECT_STREQ(catalogue.file_names[0], "s0.mod");
        int16_t last = static_cast<int16_t>(catalogue.entry_count - 1);
        EXPECT_EQ(catalogue.file_names[last], "s" + std::to_string(last) + ".mod");
        EXPECT_EQ(catalogue.titles[last], "Song " + std::to_string(last));
        if (c.warned) {
            EXPECT_EQ(warning,
                      "Cantovo: Cantovo.CAT holds more than 16350 songs; only the first 16350 "
                      "are listed.\n");
        } else {
            EXPECT_EQ(warning, "");
        }
    }
}

TEST_F(CatalogueTest, TenMegabyteSingleLine) {
    // Every 254 bytes of it is a piece holding a name: far more than the bound.
    farheap_set_capacity(64u << 20);
    testing::internal::CaptureStderr();
    // 10,485,760 bytes make 41,283 pieces. A kept name of 254 characters and its NUL costs 272
    // bytes and its empty title 32, so the 16350 kept entries need 4,970,400 bytes of strings.
    load(std::string(10u << 20, 'a'));
    std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(catalogue.entry_count, CAT_MAX_ENTRIES);
    EXPECT_EQ(std::string(catalogue.file_names[0]), std::string(254, 'a'));
    EXPECT_EQ(std::string(catalogue.file_names[CAT_MAX_ENTRIES - 1]), std::string(254, 'a'));
    EXPECT_STREQ(catalogue.titles[CAT_MAX_ENTRIES - 1], "");
    EXPECT_NE(warning.find("only the first 16350"), std::string::npos);
}

TEST_F(CatalogueTest, TenMegabyteLineInTheDefaultHeapEndsWithOutOfMemory) {
    write_file("Cantovo.CAT", std::string(10u << 20, 'a'));
    EXPECT_EQ(exit_code_of([] { cat_load(); }), 255);
    EXPECT_EQ(headless_stdout(), "Out of memory error !!\n");
    // A count strictly between zero and the bound shows that the heap ran out in the middle of
    // loading, and that the entries stored before then are still counted.
    EXPECT_GT(catalogue.entry_count, 0);
    EXPECT_LT(catalogue.entry_count, CAT_MAX_ENTRIES);
}

TEST_F(CatalogueTest, HeapExhaustedWhileCreatingOrGrowingTheLists) {
    // Creating: not even the first list fits.
    farheap_set_capacity(64);
    write_file("Cantovo.CAT", numbered_lines(0, 3));
    EXPECT_EQ(exit_code_of([] { cat_load(); }), 255);
    EXPECT_EQ(headless_stdout(), "Out of memory error !!\n");

    // Growing: measure what 50 entries take, then leave less room than the
    // next 50 references need.
    farheap_set_capacity(1u << 20);
    catalogue = Catalogue{};
    load(numbered_lines(0, 50));
    // Takes the heap as empty right after its capacity is set, so the difference is what 50
    // entries and their lists use.
    uint32_t used = (1u << 20) - farheap_free_bytes();
    farheap_set_capacity(used + 100);
    catalogue = Catalogue{};
    // Drops the message of the first half. The two texts differ by a single exclamation mark,
    // which tells failed growing from failed creating.
    headless_clear_stdout();
    write_file("Cantovo.CAT", numbered_lines(0, 51));
    EXPECT_EQ(exit_code_of([] { cat_load(); }), 255);
    EXPECT_EQ(headless_stdout(), "Out of memory error !\n");
    // The 51st line fails while room is being made for it, so the count still stands at 50.
    EXPECT_EQ(catalogue.entry_count, 50);
}

// What the file rules say, written out plainly, for comparing with the reader
// on arbitrary bytes.
Entries reference_entries(const std::string& bytes) {
    // Ctrl-Z and CR are dealt with before any cutting, so CR bytes never count towards the length
    // of a piece.
    std::string text;
    for (char c : bytes) {
        if (c == '\x1A') break;
        if (c != '\r') text += c;
    }
    Entries out;
    auto take = [&](std::string piece) {
        // The cut at NUL comes after the slicing, so a NUL and the bytes behind it still use up
        // the piece's length. "ab", NUL, "cd" gives the name "ab"; a piece that begins with NUL
        // gives no entry.
        piece = piece.substr(0, piece.find('\0'));  // the reader's strings end at NUL
        size_t start = piece.find_first_not_of(" \t");
        if (start == std::string::npos) return;
        size_t end = piece.find_first_of(" \t", start);
        // Without a blank after the name, end is npos and the difference is huge; substr then
        // stops at the end of the piece.
        std::string name = piece.substr(start, end - start);
        std::string title;
        if (end != std::string::npos) {
            size_t t = piece.find_first_not_of(" \t", end);
            if (t != std::string::npos) title = piece.substr(t);
        }
        out.emplace_back(name, title);
    };
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        std::string line = text.substr(pos, lf == std::string::npos ? std::string::npos : lf - pos);
        // A line of 300 is taken at offsets 0 and 254, and an empty line gives no piece at all.
        for (size_t i = 0; i < line.size(); i += CAT_LINE_MAX) take(line.substr(i, CAT_LINE_MAX));
        if (lf == std::string::npos) break;
        pos = lf + 1;
    }
    return out;
}

TEST_F(CatalogueTest, BinaryNoiseGivesWhatTheRulesSay) {
    farheap_set_capacity(16u << 20);
    struct Case {
        unsigned seed;
        size_t size;
        int line_feed_every;  // about one LF in this many bytes, besides the random ones
        bool keep_ctrl_z;
    };
    const Case cases[] = {
        {1, 200000, 0, false}, {2, 200000, 40, false}, {3, 200000, 400, false},
        {4, 50000, 80, true},
    };
    for (const Case& c : cases) {
        // The standard fixes the output of mt19937 for a given seed, so a failing seed brings back
        // the same bytes on any platform.
        std::mt19937 rng(c.seed);
        std::string bytes(c.size, '\0');
        for (char& b : bytes) {
            int v = static_cast<int>(rng() & 0xFF);
            // One random byte in 256 would be Ctrl-Z and would usually end the file within the
            // first few hundred bytes. Only the last case keeps them.
            if (!c.keep_ctrl_z && v == 0x1A) v = 0x1B;
            // The test for zero comes first because it guards the remainder against division by
            // zero.
            if (c.line_feed_every && rng() % c.line_feed_every == 0) v = '\n';
            b = static_cast<char>(v);
        }
        catalogue = Catalogue{};
        load(bytes);
        Entries expected = reference_entries(bytes);
        ASSERT_GT(expected.size(), 0u) << c.seed;
        // reference_entries knows no entry bound, so its result is cut to the number the reader
        // may keep.
        if (expected.size() > static_cast<size_t>(CAT_MAX_ENTRIES))
            expected.resize(CAT_MAX_ENTRIES);
        EXPECT_EQ(entries(), expected) << "seed " << c.seed;
        EXPECT_EQ(catalogue.capacity % CAT_GROW_STEP, 0);
        EXPECT_LE(catalogue.entry_count, catalogue.capacity);
    }
}

}  // namespace
