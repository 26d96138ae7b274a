// The rotation: who sings next, as a table of parties played step by step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "party/party_turns.h"

namespace {

// A song is named by its singer and a number ("A2"); the number is the song.
std::string label(const PartyEntry& e) { return e.singer + std::to_string(e.song); }

// Lists the waiting songs as one line, such as "B1 C1 A2", so that a whole order can be compared
// at once.
std::string upcoming(const PartyTurns& turns) {
    std::string out;
    for (const PartyEntry& e : party_upcoming(turns)) out += (out.empty() ? "" : " ") + label(e);
    return out;
}

// A song queued by the singer's own guest.
uint32_t add(PartyTurns* t, const std::string& singer, int32_t song, const std::string& owner = "") {
    uint32_t entry = 0;
    EXPECT_EQ(party_add(t, song, singer, 0, owner.empty() ? "guest of " + singer : owner, false, &entry),
              PARTY_OK)
        << singer << song;
    return entry;
}

// Takes the next song and says which it was ("" when none).
std::string take(PartyTurns* t) {
    // Doesn't finish the song before it; a caller with one still being sung has to do that first.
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
        {"a singer whose songs are all sung leaves the rotation, and joins at its end again",
         {"+A1", "+A2", "+B1", "+C1", "+C2", ">", ">", ">", ">", "+B2"}, "A1 B1 C1 A2", "C2 B2", true},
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

// A skip names its entry (numbered from 1 in the order the steps add them):
// only the song sung, or with none sung the next, is the one it can mean.
TEST(PartyTurns, ASkipDoesOnlyWhatItsEntryStillMeans) {
    struct Case {
        const char* what;
        std::vector<std::string> steps;
        uint32_t entry;
        PartySkip result;
        const char* waiting;
        bool singing;
    };
    const Case cases[] = {
        {"the song sung: the main line ends it", {"+A1", "+B1", ">"}, 1, PARTY_SKIP_SUNG, "B1", true},
        {"the next, none sung: out, unplayed", {"+A1", "+B1"}, 1, PARTY_SKIP_DROPPED, "B1", false},
        {"and its singer's turn is over", {"+A1", "+A2", "+B1"}, 1, PARTY_SKIP_DROPPED, "B1 A2", false},
        {"the song over by itself, the next announced", {"+A1", "+B1", ">", "x"}, 1, PARTY_SKIP_OVER,
         "B1", false},
        {"the song over, the next already sung", {"+A1", "+B1", ">", ">"}, 1, PARTY_SKIP_OVER, "", true},
        {"a song waiting, not next", {"+A1", "+B1"}, 2, PARTY_SKIP_NOT_NEXT, "A1 B1", false},
        {"the next while another is sung", {"+A1", "+B1", ">"}, 2, PARTY_SKIP_NOT_NEXT, "B1", true},
        {"a song taken back", {"+A1", "+B1", "-A"}, 1, PARTY_SKIP_OVER, "B1", false},
        {"no such entry", {"+A1"}, 7, PARTY_SKIP_OVER, "A1", false},
    };
    for (const Case& c : cases) {
        PartyTurns turns;
        std::string sung;
        for (const std::string& step : c.steps) run(&turns, step, &sung);
        EXPECT_EQ(party_skip(&turns, c.entry), c.result) << c.what;
        EXPECT_EQ(upcoming(turns), c.waiting) << c.what;
        EXPECT_EQ(turns.has_now, c.singing) << c.what;
    }
}

TEST(PartyTurns, GuestsTakeBackOnlyTheirOwnEntriesAndTheHostAnyone) {
    PartyTurns turns;
    uint32_t mine = add(&turns, "A", 1, "guest-1");
    uint32_t theirs = add(&turns, "B", 1, "guest-2");
    // A refusal leaves the entry where it was: B1 is still listed after the guest's own song has
    // gone.
    EXPECT_EQ(party_remove_entry(&turns, theirs, "guest-1", false), PARTY_FORBIDDEN);
    EXPECT_EQ(party_remove_entry(&turns, mine, "guest-1", false), PARTY_OK);
    EXPECT_EQ(party_remove_entry(&turns, mine, "guest-1", false), PARTY_NOT_FOUND);
    EXPECT_EQ(upcoming(turns), "B1");
    // The last argument says that the host is asking, and then the owner isn't compared, so an
    // empty one will do.
    EXPECT_EQ(party_remove_entry(&turns, theirs, "", true), PARTY_OK);
    EXPECT_EQ(upcoming(turns), "");
    // The song being sung is no longer anyone's to take back.
    add(&turns, "A", 2, "guest-1");
    ASSERT_TRUE(party_take_next(&turns));
    // The guest does own this song, yet the answer is "not found" and not "forbidden", because a
    // song being sung is no longer among the waiting ones that are searched.
    EXPECT_EQ(party_remove_entry(&turns, turns.now.entry, "guest-1", false), PARTY_NOT_FOUND);
    EXPECT_EQ(party_remove_singer(&turns, "nobody"), PARTY_NOT_FOUND);
    EXPECT_EQ(party_move_singer(&turns, "nobody", 0), PARTY_NOT_FOUND);
    EXPECT_EQ(party_move_entry(&turns, 999, 0), PARTY_NOT_FOUND);
}

TEST(PartyTurns, LimitsPerSingerAndInAll) {
    PartyTurns turns;
    uint32_t entry = 0;
    for (size_t i = 0; i < PARTY_MAX_PER_SINGER; ++i)
        EXPECT_EQ(party_add(&turns, 1, "A", 0, "host", true, &entry), PARTY_OK);
    EXPECT_EQ(party_add(&turns, 9, "A", 0, "host", true, &entry), PARTY_SINGER_FULL) << "the host too";
    // A song sung frees a place in the singer's list.
    ASSERT_TRUE(party_take_next(&turns));
    EXPECT_EQ(party_add(&turns, 9, "A", 0, "host", true, &entry), PARTY_OK);

    PartyTurns full;
    for (size_t s = 0; s < PARTY_MAX_ENTRIES / PARTY_MAX_PER_SINGER; ++s)
        for (size_t i = 0; i < PARTY_MAX_PER_SINGER; ++i)
            add(&full, "S" + std::to_string(s), static_cast<int32_t>(i));
    EXPECT_EQ(party_waiting_count(full), PARTY_MAX_ENTRIES);
    EXPECT_EQ(party_add(&full, 1, "newcomer", 0, "g", false, &entry), PARTY_FULL);
    EXPECT_EQ(party_add(&full, 1, "newcomer", 0, "host", true, &entry), PARTY_FULL);
    EXPECT_EQ(party_find_singer(&full, "newcomer"), nullptr) << "a refused song adds no singer";
}

// One guest, one share: five songs waiting whatever the names, and a name
// is its guest's while their songs wait or are sung; the host queues under
// any name, beyond any share.
TEST(PartyTurns, OneGuestHasOneShareAndANameIsItsGuestsWhileTheirSongsWait) {
    PartyTurns t;
    uint32_t e = 0;
    auto guest = [&](const std::string& owner, const std::string& name) {
        return party_add(&t, 0, name, 0, owner, false, &e);
    };
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(guest("mallory", "Name " + std::to_string(i)), i < 5 ? PARTY_OK : PARTY_GUEST_FULL) << i;
    EXPECT_EQ(party_guest_count(t, "mallory"), 5u);
    EXPECT_EQ(t.singers.size(), 5u) << "a refused song adds no singer";
    EXPECT_EQ(guest("alice", "Alice"), PARTY_OK);
    EXPECT_EQ(guest("alice", "Alice"), PARTY_OK) << "her own name";
    EXPECT_EQ(guest("mallory", "Alice"), PARTY_NAME_TAKEN);
    EXPECT_EQ(guest("alice", "Name 0"), PARTY_NAME_TAKEN);
    EXPECT_EQ(party_add(&t, 0, "Alice", 0, "host", true, &e), PARTY_OK) << "the host may";
    EXPECT_EQ(guest("alice", "Alice"), PARTY_NAME_TAKEN) << "a song of the host's waits under it now";
    // Sung: Mallory's first name is singing, still hers; then free.
    ASSERT_TRUE(party_take_next(&t));
    ASSERT_EQ(t.now.singer, "Name 0");
    EXPECT_EQ(guest("bob", "Name 0"), PARTY_NAME_TAKEN) << "her song is being sung";
    EXPECT_EQ(guest("mallory", "Name 9"), PARTY_OK) << "a song sung frees a place in her share";
    party_finish_now(&t);
    EXPECT_EQ(guest("bob", "Name 0"), PARTY_OK) << "nothing of hers left under it";
}

// Names added and taken back by the thousand leave nothing behind: the
// state and the file stay the size of what waits.
TEST(PartyTurns, SingersWithNothingWaitingLeave) {
    PartyTurns t;
    uint32_t real = add(&t, "Real", 1);
    for (int i = 0; i < 1000; ++i) {
        uint32_t e = add(&t, "Gone " + std::to_string(i), 0, "mallory");
        ASSERT_EQ(party_remove_entry(&t, e, "mallory", false), PARTY_OK);
    }
    ASSERT_EQ(t.singers.size(), 1u);
    EXPECT_EQ(party_peek_next(t)->entry, real);
    // A singer whose last song is being sung stays until it is over.
    add(&t, "Solo", 2);
    ASSERT_TRUE(party_take_next(&t));
    ASSERT_TRUE(party_take_next(&t));
    EXPECT_EQ(t.now.singer, "Solo");
    EXPECT_NE(party_find_singer(&t, "Solo"), nullptr);
    party_finish_now(&t);
    EXPECT_EQ(t.singers.size(), 0u);
    EXPECT_EQ(t.turn, 0u);
}

TEST(PartyTurns, KeysAreClampedAndEntryNumbersNeverReusedNorWrapped) {
    PartyTurns turns;
    uint32_t first = 0, second = 0;
    party_add(&turns, 1, "A", 40, "g", false, &first);
    party_remove_entry(&turns, first, "g", false);
    party_add(&turns, 1, "A", -40, "g", false, &second);
    EXPECT_NE(first, second);
    ASSERT_NE(party_peek_next(turns), nullptr);
    EXPECT_EQ(party_peek_next(turns)->key, PARTY_KEY_MIN);
    // At the last number the entries are numbered from 1 again, in order.
    add(&turns, "B", 2);
    ASSERT_TRUE(party_take_next(&turns));
    turns.next_entry = PARTY_LAST_ENTRY;
    uint32_t last = add(&turns, "C", 3);
    EXPECT_EQ(turns.now.entry, 1u);
    EXPECT_EQ(last, 3u);
    EXPECT_EQ(turns.next_entry, 4u);
    std::vector<uint32_t> order;
    for (const PartyEntry& e : party_upcoming(turns)) order.push_back(e.entry);
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 3}));
}

TEST(PartyTurns, ASongCutOffIsSungAgainFirst) {
    PartyTurns turns;
    add(&turns, "A", 1);
    add(&turns, "B", 1);
    add(&turns, "A", 2);
    ASSERT_EQ(take(&turns), "A1");
    party_requeue_now(&turns);
    EXPECT_FALSE(turns.has_now);
    // A1 goes back in front and the turn returns to A, but A2 still waits for the next round,
    // behind B1.
    EXPECT_EQ(upcoming(turns), "A1 B1 A2");
    // Also when its singer was removed meanwhile: they come back, first.
    ASSERT_EQ(take(&turns), "A1");
    // Removing A drops the waiting A2 but leaves A1 being sung. Requeuing then has to bring the
    // singer back, with that one song and ahead of B.
    party_remove_singer(&turns, "A");
    party_requeue_now(&turns);
    EXPECT_EQ(upcoming(turns), "A1 B1");
}

}  // namespace
