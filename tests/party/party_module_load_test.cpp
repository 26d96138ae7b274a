// The party's module as the player loads it: the built file through its
// table (a party opened, served, driven and closed), where the player looks
// for it, and what it says of a module missing, broken or of another
// version.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>
#include <vector>

#include "party/party_module_load.h"
#include "party/party_server.h"
#include "party/party_token.h"
#include "support/test_machine.h"

namespace {

// The module takes its wake-up as a plain function pointer, so the count can't live in the
// fixture. It is atomic because the server answers requests on its own threads while the test
// reads the count.
std::atomic<int> wakes{0};
void count_wake() { ++wakes; }

class PartyModuleLoadTest : public MachineTest {};

TEST_F(PartyModuleLoadTest, TheBuiltModuleServesAPartyThroughItsTable) {
    std::string error;
    const PartyModule* m = party_module_open_file(build_path(PARTY_MODULE_FILE), &error);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_NE(m, cantovo_party_module()) << "the file's own table, not the one linked into the tests";
    PartyModuleSong songs[] = {{"a.mod", "Alpha"}, {"b.mod", "Jos\xC3\xA9"}};
    char token[PARTY_HOST_TOKEN_BYTES] = {};
    char message[256] = "untouched";
    int port = m->open(songs, 2, "127.0.0.1", count_wake, 80, token, message, sizeof message);
    ASSERT_GE(port, PARTY_FIRST_PORT) << message;
    EXPECT_STREQ(message, "") << "a first party has nothing to tell";
    EXPECT_TRUE(party_token_shaped(token)) << token;

    httplib::Client c("127.0.0.1", port);
    auto found = c.Get("/api/songs?q=jose");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->body, "[{\"id\":1,\"title\":\"Jos\xC3\xA9\"}]");
    int woken = wakes;
    auto queued = c.Post("/api/queue", R"({"song": 1, "singer": "Ann", "key": 2})", "application/json");
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->status, 201);
    EXPECT_GT(wakes, woken) << "the main line is woken";

    PartyModuleEntry next[3];
    ASSERT_EQ(m->upcoming(next, 3), 1u);
    EXPECT_EQ(next[0].song, 1);
    EXPECT_EQ(next[0].key, 2);
    EXPECT_STREQ(next[0].singer, "Ann");
    PartyModuleEntry now;
    ASSERT_EQ(m->take_next(&now), 1);
    EXPECT_EQ(now.entry, next[0].entry);
    EXPECT_EQ(m->upcoming(next, 3), 0u);
    PartyModuleNow playing{1, 1, 1, "Jos\xC3\xA9", "Ann", 2, "La la", -1, 0, 80, "", -1, 100, 0, -1};
    m->publish(&playing);
    auto state = c.Get("/api/state");
    ASSERT_TRUE(state);
    EXPECT_NE(state->body.find("\"now\":{\"entry\":" + std::to_string(now.entry) +
                               ",\"key\":2,\"line\":\"La la\",\"singer\":\"Ann\",\"title\":\"Jos\xC3\xA9\"}"),
              std::string::npos)
        << state->body;

    // A skip names the song it means; taken while that song is sung, it is
    // the main line's to carry out, and after the song is over, nobody's.
    httplib::Headers as_host{{"Authorization", std::string("Bearer ") + token}};
    std::string skip_ann = "{\"entry\": " + std::to_string(now.entry) + "}";
    auto skip = c.Post("/api/skip", as_host, skip_ann, "application/json");
    ASSERT_TRUE(skip);
    EXPECT_EQ(skip->status, 202);
    PartyCommand commands[4];
    ASSERT_EQ(m->take_commands(commands, 4), 1u);
    EXPECT_EQ(commands[0].kind, PARTY_SKIP);
    EXPECT_EQ(commands[0].entry, now.entry);
    EXPECT_EQ(m->take_commands(commands, 4), 0u) << "taken once";
    auto late = c.Post("/api/skip", as_host, skip_ann, "application/json");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 202) << "still sung when asked";
    EXPECT_NE(state->body.find("\"played\":true"), std::string::npos) << "a song has played";
    m->finish_now();  // the song ended by itself before the main line took the skip
    EXPECT_EQ(m->take_commands(commands, 4), 0u) << "a skip for a song over is dropped";
    EXPECT_EQ(m->take_next(&now), 0) << "nothing waits";
    EXPECT_EQ(m->unsaved(), 0) << "every change written";

    uint8_t dark[177 * 177];
    int size = m->qr("http://127.0.0.1:8080/", dark, sizeof dark);
    EXPECT_GE(size, 21);
    EXPECT_EQ(m->qr("http://127.0.0.1:8080/", dark, 10), 0) << "no room";

    m->close();
    // Our host link: another test's party may have taken the port since.
    httplib::Client after("127.0.0.1", port);
    after.set_connection_timeout(1);
    auto gone = after.Get(std::string("/host?k=") + token);
    EXPECT_FALSE(gone && gone->status == 200) << "the server is gone";
    // The last turns written: Ann sang and has nothing waiting, so she is gone.
    EXPECT_EQ(read_file("Cantovo.QUE"), "cantovo-queue 1\nturn 0\nnext 2\nend\n");
}

TEST_F(PartyModuleLoadTest, ItIsLookedForInThePrivateFolderThenBesideTheProgramNeverInTheWorkingFolder) {
    // The places are compared in order, since the order is the order of the search.
    struct Case {
        const char* program;
        const char* folder;
        std::vector<std::string> places;
    };
    // A relative folder is joined to the program's own folder, an absolute one is used as it is,
    // and a slash at its end is not doubled. A program name without a slash gives no folder to
    // start from, so "cantovo" yields no places at all, while an absolute folder still counts.
    const Case cases[] = {
        {"/usr/bin/cantovo", "../lib/cantovo",
         {"/usr/bin/../lib/cantovo/libcantovo-party.so", "/usr/bin/libcantovo-party.so"}},
        {"/opt/k/bin/cantovo", "/usr/lib/x86_64-linux-gnu/cantovo/",
         {"/usr/lib/x86_64-linux-gnu/cantovo/libcantovo-party.so", "/opt/k/bin/libcantovo-party.so"}},
        {"/cantovo", "", {"/libcantovo-party.so"}},
        {"cantovo", "../lib/cantovo", {}},
        {"", "../lib/cantovo", {}},
        {"", "/usr/lib/cantovo", {"/usr/lib/cantovo/libcantovo-party.so"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(party_module_places(c.program, c.folder), c.places) << c.program << " " << c.folder;
}

TEST_F(PartyModuleLoadTest, AModuleMissingBrokenOrOfAnotherVersionIsRefusedInOneLine) {
    ASSERT_TRUE(write_file("broken.so", "not a shared library at all\n"));
    struct Case {
        std::string path;
        std::string said;
    };
    // Each text is only a fragment to look for, because the full message also holds wording from
    // the system's loader.
    const Case cases[] = {
        {dir() + "/absent.so", "No such file"},
        {dir() + "/broken.so", "broken.so"},
        {build_path("tests/fakes/libparty_module_without_entry.so"), "not the party's module"},
        {build_path("tests/fakes/libparty_module_stale.so"), "of another version"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so that one case's message can't satisfy the next.
        std::string error;
        EXPECT_EQ(party_module_open_file(c.path, &error), nullptr) << c.path;
        EXPECT_NE(error.find(c.said), std::string::npos) << c.path << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

}  // namespace
