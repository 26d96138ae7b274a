// The rotation: who sings next, as a table of parties played step by step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "party/party_turns.h"

namespace {

// A song is named by its singer and a number ("A2"); the number is the song.
std::string label(const PartyEntry& e) { return e.singer + std::to_string(e.song); }

std::string upcoming(const PartyTurns& turns) {
    std::string out;
    for (const PartyEntry& e : party_upcoming(turns)) out += (out.empty() ? "" : " ") + label(e);
    return out;
}

uint32_t add(PartyTurns* t, const std::string& singer, int32_t song, const std::string& owner = "g") {
    uint32_t entry = 0;
    EXPECT_EQ(party_add(t, song, singer, 0, owner, &entry), PARTY_OK) << singer << song;
    return entry;
}

// Takes the next song and says which it was ("" when none).
std::string take(PartyTurns* t) {
    if (!party_take_next(t)) return "";
    return label(t->now);
}

// One step: "+A1" queues song 1 for A, ">" takes the next song (the
// previous one being over), "-A" the host removes singer A, "^A2" moves
// singer A to rotation place 2, "~A3.0" moves A's song 3 to place 0 of A's
// list, "x" the song being sung ends, "!" the next song is announced.
void run(PartyTurns* t, const std::string& step, std::string* sung) {
    switch (step[0]) {
        case '+':
            add(t, step.substr(1, 1), std::stoi(step.substr(2)));
            break;
        case '>': {
            party_finish_now(t);
            std::string s = take(t);
            *sung += (sung->empty() ? "" : " ") + (s.empty() ? std::string("none") : s);
            break;
        }
        case '-':
            EXPECT_EQ(party_remove_singer(t, step.substr(1)), PARTY_OK) << step;
            break;
        case '^':
            EXPECT_EQ(party_move_singer(t, step.substr(1, 1), std::stoul(step.substr(2))), PARTY_OK);
            break;
        case '~': {
            std::string singer = step.substr(1, 1);
            int32_t song = std::stoi(step.substr(2, step.find('.') - 2));
            uint32_t entry = 0;
            for (const PartyEntry& e : party_upcoming(*t))
                if (e.singer == singer && e.song == song) entry = e.entry;
            EXPECT_EQ(party_move_entry(t, entry, std::stoul(step.substr(step.find('.') + 1))), PARTY_OK);
            break;
        }
        case 'x':
            party_finish_now(t);
            break;
        case '!': {
            const PartyEntry* next = party_peek_next(*t);
            std::string expected = next ? label(*next) : "";
            const PartyEntry* announced = party_announce_next(t);
            EXPECT_EQ(announced ? label(*announced) : "", expected) << "the announced is the next";
            break;
        }
        default:
            FAIL() << "unknown step " << step;
    }
}

TEST(PartyTurns, RotationCases) {
    struct Case {
        const char* what;
        std::vector<std::string> steps;
        const char* sung;      // the songs the '>' steps took, in order
        const char* waiting;   // party_upcoming afterwards
        bool singing;          // a song is being sung afterwards
    };
    const Case cases[] = {
        {"nothing queued: nothing to sing", {">"}, "none", "", false},
        {"one singer, songs in their order", {"+A1", "+A2", ">", ">", ">"}, "A1 A2 none", "", false},
        {"A queues two, B and C one each while A1 plays",
         {"+A1", "+A2", ">", "+B1", "+C1"}, "A1", "B1 C1 A2", true},
        {"the same played to the end", {"+A1", "+A2", ">", "+B1", "+C1", ">", ">", ">", ">"},
         "A1 B1 C1 A2 none", "", false},
        {"an empty list is passed over", {"+A1", "+A2", "+B1", "+C1", "+C2", ">", ">", ">", ">"},
         "A1 B1 C1 A2", "C2", true},
        {"a singer passed over keeps their place",
         {"+A1", "+A2", "+B1", "+C1", "+C2", ">", ">", ">", ">", "+B2"}, "A1 B1 C1 A2", "B2 C2", true},
        {"a newcomer joins at the end of the round under way",
         {"+A1", "+B1", "+C1", "+A2", "+B2", ">", ">", "+D1"}, "A1 B1", "C1 D1 A2 B2", true},
        {"a singer removed while their song plays: the song goes on, their others go",
         {"+A1", "+A2", "+B1", ">", "-A"}, "A1", "B1", true},
        {"and the turn passes to the next singer", {"+A1", "+A2", "+B1", "+C1", ">", "-A", "x", ">"},
         "A1 B1", "C1", true},
        {"a singer removed before the turn: the next singer stays next",
         {"+A1", "+B1", "+C1", "+A2", ">", ">", "-A"}, "A1 B1", "C1", true},
        {"the host moves the last singer first", {"+A1", "+B1", "+C1", "^C0"}, "", "C1 A1 B1", false},
        {"the host moves the next singer down a place", {"+A1", "+B1", "+C1", ">", "^B2"}, "A1",
         "C1 B1", true},
        {"moved behind the turn, a singer waits for the next round",
         {"+A1", "+A2", "+B1", "+B2", "+C1", "+C2", ">", "^A2"}, "A1", "B1 C1 A2 B2 C2", true},
        {"the host moves a song within a singer's list", {"+A1", "+A2", "+A3", "~A3.0"}, "",
         "A3 A1 A2", false},
        {"once announced, the next song stays next when a newcomer joins",
         {"+A1", "+A2", "+B1", ">", ">", "x", "!", "+C1"}, "A1 B1", "A2 C1", false},
        {"and when a singer passed over adds a song",
         {"+A1", "+B1", "+C1", "+C2", ">", ">", ">", "x", "!", "+A2", "+B2"}, "A1 B1 C1", "C2 A2 B2", false},
        {"announcing with nothing waiting changes nothing", {"+A1", ">", "x", "!", "+B1"}, "A1", "B1",
         false},
        {"a move past the end goes to the end", {"+A1", "+A2", "+A3", "~A1.99", "+B1", "^A9"}, "",
         "B1 A2 A3 A1", false},
    };
    for (const Case& c : cases) {
        PartyTurns turns;
        std::string sung;
        for (const std::string& step : c.steps) run(&turns, step, &sung);
        EXPECT_EQ(sung, c.sung) << c.what;
        EXPECT_EQ(upcoming(turns), c.waiting) << c.what;
        EXPECT_EQ(turns.has_now, c.singing) << c.what;
        const PartyEntry* next = party_peek_next(turns);
        std::string first = upcoming(turns).substr(0, upcoming(turns).find(' '));
        EXPECT_EQ(next ? label(*next) : std::string(), first) << c.what << ": peek and the list agree";
    }
}

TEST(PartyTurns, GuestsTakeBackOnlyTheirOwnEntriesAndTheHostAnyone) {
    PartyTurns turns;
    uint32_t mine = add(&turns, "A", 1, "guest-1");
    uint32_t theirs = add(&turns, "B", 1, "guest-2");
    EXPECT_EQ(party_remove_entry(&turns, theirs, "guest-1", false), PARTY_FORBIDDEN);
    EXPECT_EQ(party_remove_entry(&turns, mine, "guest-1", false), PARTY_OK);
    EXPECT_EQ(party_remove_entry(&turns, mine, "guest-1", false), PARTY_NOT_FOUND);
    EXPECT_EQ(upcoming(turns), "B1");
    EXPECT_EQ(party_remove_entry(&turns, theirs, "", true), PARTY_OK);
    EXPECT_EQ(upcoming(turns), "");
    // The song being sung is no longer anyone's to take back.
    add(&turns, "A", 2, "guest-1");
    ASSERT_TRUE(party_take_next(&turns));
    EXPECT_EQ(party_remove_entry(&turns, turns.now.entry, "guest-1", false), PARTY_NOT_FOUND);
    EXPECT_EQ(party_remove_singer(&turns, "nobody"), PARTY_NOT_FOUND);
    EXPECT_EQ(party_move_singer(&turns, "nobody", 0), PARTY_NOT_FOUND);
    EXPECT_EQ(party_move_entry(&turns, 999, 0), PARTY_NOT_FOUND);
}

TEST(PartyTurns, LimitsPerSingerAndInAll) {
    PartyTurns turns;
    for (size_t i = 0; i < PARTY_MAX_PER_SINGER; ++i) add(&turns, "A", static_cast<int32_t>(i));
    uint32_t entry = 0;
    EXPECT_EQ(party_add(&turns, 9, "A", 0, "g", &entry), PARTY_SINGER_FULL);
    // A song sung frees a place in the singer's list.
    ASSERT_TRUE(party_take_next(&turns));
    EXPECT_EQ(party_add(&turns, 9, "A", 0, "g", &entry), PARTY_OK);

    PartyTurns full;
    for (size_t s = 0; s < PARTY_MAX_ENTRIES / PARTY_MAX_PER_SINGER; ++s)
        for (size_t i = 0; i < PARTY_MAX_PER_SINGER; ++i)
            add(&full, "S" + std::to_string(s), static_cast<int32_t>(i));
    EXPECT_EQ(party_waiting_count(full), PARTY_MAX_ENTRIES);
    EXPECT_EQ(party_add(&full, 1, "newcomer", 0, "g", &entry), PARTY_FULL);
    EXPECT_EQ(party_find_singer(&full, "newcomer"), nullptr) << "a refused song adds no singer";
}

TEST(PartyTurns, KeysAreClampedAndEntryNumbersNeverReused) {
    PartyTurns turns;
    uint32_t first = 0, second = 0;
    party_add(&turns, 1, "A", 40, "g", &first);
    party_remove_entry(&turns, first, "g", false);
    party_add(&turns, 1, "A", -40, "g", &second);
    EXPECT_NE(first, second);
    ASSERT_NE(party_peek_next(turns), nullptr);
    EXPECT_EQ(party_peek_next(turns)->key, PARTY_KEY_MIN);
}

TEST(PartyTurns, ASongCutOffIsSungAgainFirst) {
    PartyTurns turns;
    add(&turns, "A", 1);
    add(&turns, "B", 1);
    add(&turns, "A", 2);
    ASSERT_EQ(take(&turns), "A1");
    party_requeue_now(&turns);
    EXPECT_FALSE(turns.has_now);
    EXPECT_EQ(upcoming(turns), "A1 B1 A2");
    // Also when its singer was removed meanwhile: they come back, first.
    ASSERT_EQ(take(&turns), "A1");
    party_remove_singer(&turns, "A");
    party_requeue_now(&turns);
    EXPECT_EQ(upcoming(turns), "A1 B1");
}

}  // namespace
