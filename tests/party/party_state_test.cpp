// The party's shared state as the module's table gives it to the main
// line: a change the queue file cannot take is kept, and said to be
// unsaved, on the pages and to the main line, until a write works again.
#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "party/party_module.h"
#include "party/party_server.h"
#include "party/party_state.h"
#include "support/test_machine.h"

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

void no_wake() {}

class PartyStateTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        PartyModuleSong songs[] = {{"a.mod", "Alpha"}, {"b.mod", "Beta"}};
        char message[256] = {};
        port = module->open(songs, 2, "127.0.0.1", no_wake, 100, token, message, sizeof message);
        ASSERT_GE(port, PARTY_FIRST_PORT) << message;
    }
    void TearDown() override {
        module->close();
        MachineTest::TearDown();
    }

    int add(const std::string& singer) {
        httplib::Client c("127.0.0.1", port);
        auto r = c.Post("/api/queue", Json{{"song", 0}, {"singer", singer}}.dump(), "application/json");
        return r ? r->status : -1;
    }
    Json state() {
        httplib::Client c("127.0.0.1", port);
        auto r = c.Get("/api/state");
        return r ? Json::parse(r->body) : Json();
    }
    // Polls the table's unsaved until it is want; false past the time.
    bool unsaved_becomes(int want, std::chrono::milliseconds within) {
        Clock::time_point end = Clock::now() + within;
        while (module->unsaved() != want)
            if (Clock::now() > end) return false;
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    }

    const PartyModule* module = cantovo_party_module();
    char token[PARTY_HOST_TOKEN_BYTES] = {};
    int port = 0;
};

TEST_F(PartyStateTest, AChangeThatCannotBeSavedIsKeptAndShownUnsavedUntilASaveWorks) {
    EXPECT_EQ(module->unsaved(), 0);
    EXPECT_EQ(state()["unsaved"], false);
    // A folder in the file's place: every write fails, for root too.
    ASSERT_EQ(mkdir("Cantovo.QUE", 0700), 0);
    testing::internal::CaptureStderr();
    ASSERT_EQ(add("Ann"), 201);
    ASSERT_TRUE(unsaved_becomes(1, std::chrono::milliseconds(2000)));
    ASSERT_EQ(add("Bob"), 201);
    Json s = state();
    EXPECT_EQ(s["unsaved"], true);
    EXPECT_EQ(s["next"].size(), 2u) << "both changes are kept";
    ASSERT_EQ(rmdir("Cantovo.QUE"), 0);
    ASSERT_EQ(add("Carl"), 201);
    EXPECT_TRUE(unsaved_becomes(0, std::chrono::milliseconds(2000)));
    // Bob's write may be the one that worked: Carl's follows it.
    Clock::time_point end = Clock::now() + std::chrono::seconds(2);
    while (read_file("Cantovo.QUE").find("singer Carl") == std::string::npos && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(state()["unsaved"], false);
    std::string file = read_file("Cantovo.QUE");
    for (const char* name : {"Ann", "Bob", "Carl"})
        EXPECT_NE(file.find(std::string("singer ") + name), std::string::npos) << file;
    EXPECT_EQ(said,
              "Cannot write Cantovo.QUE: the party goes on, but its queue is not saved (tried again every " +
                  std::to_string(PARTY_SAVE_RETRY.count()) + " s)\nCantovo.QUE is saved again\n")
        << "one line when it stops working, one when it works again";
}

class PartySaverTest : public MachineTest {
protected:
    // Polls the state under its lock until done() holds; false past the time.
    bool until(const std::function<bool()>& done, std::chrono::milliseconds within) {
        Clock::time_point end = Clock::now() + within;
        for (;;) {
            {
                std::lock_guard<std::mutex> held(state.lock);
                if (done()) return true;
            }
            if (Clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    PartyState state;
};

// With no change after the failed one, the saver tries again by itself.
TEST_F(PartySaverTest, AFailedSaveIsTriedAgainWithNothingNewToWrite) {
    state.names = {[](int32_t) { return std::string("a.mod"); }, [](const std::string&) { return 0; }};
    uint32_t entry = 0;
    party_add(&state.turns, 0, "Ann", 0, "", true, &entry);
    ASSERT_EQ(mkdir("Cantovo.QUE", 0700), 0);
    testing::internal::CaptureStderr();
    party_saver_start(&state);
    uint64_t version = 0;
    {
        std::unique_lock<std::mutex> held(state.lock);
        version = state.version;
        party_state_save(&state, held);
    }
    ASSERT_TRUE(until([&] { return state.unsaved && !state.save_pending; }, std::chrono::seconds(2)));
    {
        std::lock_guard<std::mutex> held(state.lock);
        EXPECT_GT(state.version, version) << "the pages are told";
        version = state.version;
    }
    ASSERT_EQ(rmdir("Cantovo.QUE"), 0);
    bool saved = until([&] { return !state.unsaved; }, PARTY_SAVE_RETRY + std::chrono::seconds(2));
    party_saver_stop(&state);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(saved);
    EXPECT_GT(state.version, version) << "the pages are told again";
    EXPECT_NE(read_file("Cantovo.QUE").find("singer Ann"), std::string::npos);
}

}  // namespace
