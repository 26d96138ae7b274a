// Cantovo.QUE: what is written reads back the same, a file not ours is kept
// aside with one message, and a song cut off comes back first.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "party/party_queue_file.h"
#include "party/party_text.h"
#include "support/test_machine.h"

namespace {

// Sixty-four characters is an owner the reader accepts; the short "xyz" further down makes it
// refuse the whole file.
const std::string OWNER(64, 'a');

// A catalogue of three songs, one.mod two.mod three.mod.
PartySongNames names() {
    // Static, so the functions returned below can still use the array after names() has returned.
    // A song number is its index here and isn't checked, so only 0 to 2 may be asked for.
    static const char* files[] = {"one.mod", "two.mod", "three.mod"};
    return {[](int32_t song) { return std::string(files[song]); },
            [](const std::string& file) {
                for (int32_t i = 0; i < 3; ++i)
                    if (file == files[i]) return i;
                // The -1 tells the loader that the file isn't in the catalogue, which makes it
                // leave the song out and count it.
                return -1;
            }};
}

PartyTurns sample() {
    PartyTurns t;
    uint32_t e;
    party_add(&t, 0, "Anna Maria", -2, OWNER, false, &e);
    party_add(&t, 1, "Bob", 3, "", true, &e);
    party_add(&t, 2, "Anna Maria", 0, OWNER, false, &e);
    party_add(&t, 1, "\xE5\xBC\xA0\xE4\xB8\x89", 6, OWNER, false, &e);  // 张三
    party_take_next(&t);
    return t;
}

class PartyQueueFileTest : public MachineTest {};

TEST_F(PartyQueueFileTest, WhatIsSavedReadsBackWithTheSongBeingSungFirst) {
    PartyTurns saved = sample();
    ASSERT_TRUE(party_queue_save(saved, names()));
    // Set to something else first, so that an empty message shows the load cleared it.
    std::string message = "unset";
    PartyTurns read = party_queue_load(names(), &message);
    EXPECT_EQ(message, "");
    // Anna Maria's first song was being sung: it is hers again, and next.
    ASSERT_NE(party_peek_next(read), nullptr);
    EXPECT_EQ(party_peek_next(read)->entry, saved.now.entry);
    // Loading gives back the song that was being sung, so the saved party has to have it requeued
    // before the two can be compared. Comparing their texts covers everything the file holds.
    PartyTurns expected = saved;
    party_requeue_now(&expected);
    EXPECT_EQ(party_queue_text(read, names()), party_queue_text(expected, names()));
    // The counter must survive too, or entries added after a restart would get numbers already in
    // use.
    EXPECT_EQ(read.next_entry, saved.next_entry);
    std::string entries;
    for (const PartyEntry& e : party_upcoming(read))
        entries += e.singer + ":" + std::to_string(e.song) + ":" + std::to_string(e.key) + " ";
    // Anna Maria's two songs don't follow each other: the first comes back in front, then Bob and
    // 张三 have their turns before her second.
    EXPECT_EQ(entries, "Anna Maria:0:-2 Bob:1:3 \xE5\xBC\xA0\xE4\xB8\x89:1:6 Anna Maria:2:0 ");
    EXPECT_FALSE(file_exists("Cantovo.QUE.bad"));
}

TEST_F(PartyQueueFileTest, NoFileIsAnEmptyPartyWithoutAWord) {
    std::string message = "unset";
    PartyTurns read = party_queue_load(names(), &message);
    EXPECT_EQ(message, "");
    EXPECT_EQ(party_waiting_count(read), 0u);
}

TEST_F(PartyQueueFileTest, AFileNotOursIsKeptAsideAndNamedInOneMessage) {
    std::string good = party_queue_text(sample(), names());
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"another program's file", "[queue]\nsong=one.mod\n"},
        {"cut short (no end line)", good.substr(0, good.size() - 4)},
        {"an unknown line", good.substr(0, good.size() - 4) + "party on\nend\n"},
        {"a key out of range", "cantovo-queue 1\nturn 0\nnext 5\nsinger A\nsong 1 7 - one.mod\nend\n"},
        {"a song before any singer", "cantovo-queue 1\nturn 0\nnext 5\nsong 1 0 - one.mod\nend\n"},
        {"an entry number twice",
         "cantovo-queue 1\nturn 0\nnext 5\nsinger A\nsong 1 0 - one.mod\nsong 1 0 - two.mod\nend\n"},
        {"an entry past next", "cantovo-queue 1\nturn 0\nnext 2\nsinger A\nsong 3 0 - one.mod\nend\n"},
        {"the turn past the singers", "cantovo-queue 1\nturn 2\nnext 5\nsinger A\nend\n"},
        {"a name too long", "cantovo-queue 1\nturn 0\nnext 5\nsinger " + std::string(25, 'x') + "\nend\n"},
        {"a name with a control character", "cantovo-queue 1\nturn 0\nnext 5\nsinger A\x1b[2J\nend\n"},
        {"a singer twice", "cantovo-queue 1\nturn 0\nnext 5\nsinger A\nsinger A\nend\n"},
        {"a name of a bidi control", "cantovo-queue 1\nturn 0\nnext 5\nsinger A\xE2\x80\xAE\nend\n"},
        {"next past the last number", "cantovo-queue 1\nturn 0\nnext 4294967295\nend\n"},
        {"more singers than the turns hold", [] {
             std::string text = "cantovo-queue 1\nturn 0\nnext 5\n";
             for (size_t i = 0; i <= PARTY_MAX_SINGERS; ++i) text += "singer S" + std::to_string(i) + "\n";
             return text + "end\n";
         }()},
        {"seven songs for one singer (five, and one cut off, at most)",
         "cantovo-queue 1\nturn 0\nnext 9\nsinger A\nsong 1 0 - one.mod\nsong 2 0 - one.mod\n"
         "song 3 0 - one.mod\nsong 4 0 - one.mod\nsong 5 0 - one.mod\nsong 6 0 - one.mod\n"
         "song 7 0 - one.mod\nend\n"},
        {"a bad owner", "cantovo-queue 1\nturn 0\nnext 5\nsinger A\nsong 1 0 xyz one.mod\nend\n"},
        {"lines after the end", good + "singer B\n"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(write_file("Cantovo.QUE", c.bytes));
        std::string message;
        PartyTurns read = party_queue_load(names(), &message);
        EXPECT_EQ(party_waiting_count(read), 0u) << c.what;
        EXPECT_FALSE(read.has_now) << c.what;
        EXPECT_EQ(message,
                  "Cantovo.QUE is no queue this program can read; kept as Cantovo.QUE.bad, and "
                  "the party starts empty")
            << c.what;
        EXPECT_FALSE(file_exists("Cantovo.QUE")) << c.what;
        EXPECT_EQ(read_file("Cantovo.QUE.bad"), c.bytes) << c.what << ": kept as it was";
        std::remove("Cantovo.QUE.bad");
    }
}

TEST_F(PartyQueueFileTest, AnEarlierFileKeptAsideIsNotOverwritten) {
    // The first name is already taken, so the second file has to go to the name ending in .2 and
    // leave the first one's bytes alone.
    ASSERT_TRUE(write_file("Cantovo.QUE.bad", "first"));
    ASSERT_TRUE(write_file("Cantovo.QUE", "second"));
    std::string message;
    party_queue_load(names(), &message);
    EXPECT_NE(message.find("kept as Cantovo.QUE.bad.2"), std::string::npos) << message;
    EXPECT_EQ(read_file("Cantovo.QUE.bad"), "first");
    EXPECT_EQ(read_file("Cantovo.QUE.bad.2"), "second");
}

TEST_F(PartyQueueFileTest, SongsGoneFromTheCatalogueAreLeftOutAndCounted) {
    ASSERT_TRUE(write_file("Cantovo.QUE",
                           "cantovo-queue 1\nturn 0\nnext 9\nsinger A\nsong 1 0 - gone.mod\n"
                           "song 2 -1 - two.mod\nsinger B\nsong 3 0 - other.mod\nend\n"));
    std::string message;
    PartyTurns read = party_queue_load(names(), &message);
    // The file is still accepted here, unlike the broken ones above. Of its three songs gone.mod
    // and other.mod are unknown, which makes the 2, and two.mod stays as song 1 with its key of
    // -1.
    EXPECT_EQ(message, "Cantovo.QUE: 2 song(s) no longer in the catalogue were left out of the queue");
    ASSERT_EQ(party_waiting_count(read), 1u);
    EXPECT_EQ(party_peek_next(read)->song, 1);
    EXPECT_EQ(party_peek_next(read)->key, -1);
}

// The file's bounds are the turns' own: the largest queue the turns can
// hold, in the longest names and file names, is read back whole; and a
// queue at the last entry number goes on, its numbers never wrapping.
TEST_F(PartyQueueFileTest, WhatTheTurnsHoldTheFileReadsAndNumbersNeverWrap) {
    std::string file_name = std::string(250, 'f') + ".mod";
    PartySongNames long_names = {[&](int32_t) { return file_name; }, [&](const std::string& f) {
                                     return f == file_name ? 0 : -1;
                                 }};
    PartyTurns full;
    uint32_t e = 0;
    for (size_t s = 0; s <= PARTY_MAX_ENTRIES / PARTY_MAX_PER_SINGER; ++s) {
        std::string name;
        for (size_t c = 0; c < PARTY_NAME_MAX; ++c) name += "\xF0\x9F\x8E\xA4";  // 🎤
        name.replace(0, 4, "\xF0\x9F\x8E" + std::string(1, static_cast<char>(0x80 + s)));
        for (size_t i = 0; i < PARTY_MAX_PER_SINGER; ++i) party_add(&full, 0, name, -6, OWNER, true, &e);
        if (s == 0) party_take_next(&full);
    }
    ASSERT_EQ(party_waiting_count(full), PARTY_MAX_ENTRIES);
    ASSERT_TRUE(full.has_now);
    full.next_entry = PARTY_LAST_ENTRY - 1;
    std::string text = party_queue_text(full, long_names);
    PartyTurns read;
    size_t dropped = 0;
    ASSERT_TRUE(party_queue_parse(text, long_names, &read, &dropped)) << text.size() << " bytes";
    EXPECT_EQ(party_waiting_count(read), PARTY_MAX_ENTRIES + 1) << "the song being sung is back first";
    PartyTurns twice;
    EXPECT_TRUE(party_queue_parse(party_queue_text(read, long_names), long_names, &twice, &dropped))
        << "and what is written of that reads again";

    const std::string edited = "cantovo-queue 1\nturn 0\nnext 4294967294\nsinger A\nsong 4294967293 0 - one.mod\nend\n";
    PartyTurns near_end;
    ASSERT_TRUE(party_queue_parse(edited, names(), &near_end, &dropped));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(party_add(&near_end, 1, "B", 0, OWNER, false, &e), PARTY_OK);
    EXPECT_EQ(e, 4u) << "numbered from 1 again";
    PartyTurns again;
    EXPECT_TRUE(party_queue_parse(party_queue_text(near_end, names()), names(), &again, &dropped));
    EXPECT_EQ(party_waiting_count(again), 4u);
}

// Every file but the fresh temporary is two minutes old: only the old
// temporaries are saves cut off; a fresh one may be another player's save
// under way on the same folder.
TEST_F(PartyQueueFileTest, TheTemporariesOfSavesCutOffAreClearedAndNothingElse) {
    for (const char* f : {"Cantovo.QUE.Ab12Cd", "Cantovo.QUE.zzzzzz", "Cantovo.QUE", "Cantovo.QUE.bad",
                          "Cantovo.QUE.bad.2", "Cantovo.QUE.bad.12", "Cantovo.QUE.Ab12C", "Cantovo.QUEAb12Cd",
                          "Cantovo.CAT.Ab12Cd"}) {
        ASSERT_TRUE(write_file(f, "x"));
        timespec two_minutes_ago[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, f, two_minutes_ago, 0), 0) << f;
    }
    ASSERT_TRUE(write_file("Cantovo.QUE.n3wOne", "x"));
    party_queue_clear_temporaries();
    std::vector<std::string> left;
    for (const auto& f : std::filesystem::directory_iterator(".")) left.push_back(f.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Cantovo.CAT.Ab12Cd", "Cantovo.QUE", "Cantovo.QUE.Ab12C",
                                              "Cantovo.QUE.bad", "Cantovo.QUE.bad.12", "Cantovo.QUE.bad.2",
                                              "Cantovo.QUE.n3wOne", "Cantovo.QUEAb12Cd"}));
}

TEST_F(PartyQueueFileTest, AFailedSaveSaysSoAndLeavesNoTemporaryFile) {
    // A folder in the file's place: the rename fails, for root too.
    ASSERT_EQ(mkdir("Cantovo.QUE", 0700), 0);
    EXPECT_FALSE(party_queue_save(sample(), names()));
    int others = 0;
    // The iterator gives paths that begin with "./", so the name compared needs it too. Anything
    // besides the folder made above counts as left behind.
    for (const auto& f : std::filesystem::directory_iterator(".")) others += f.path() != "./Cantovo.QUE";
    EXPECT_EQ(others, 0) << "the temporary file is gone";
}

}  // namespace
