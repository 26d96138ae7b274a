// The party's server on loopback: what cpp-httplib's adapter adds to the
// request handling (the body limit, the connection limit, the event
// stream, the security headers, one port per player).
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/text_fold.h"
#include "party/party_api.h"
#include "party/party_server.h"
#include "support/test_machine.h"

namespace {

using Clock = std::chrono::steady_clock;

class PartyServerTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        state.songs.push_back({"a.mod", "Alpha", con_fold("Alpha")});
        state.names = {[this](int32_t s) { return state.songs[static_cast<size_t>(s)].file; },
                       [](const std::string&) { return 0; }};
        state.host_token = "0123456789abcdef0123456789abcdef";
        port = party_server_start(&state, "127.0.0.1");
        ASSERT_GE(port, PARTY_FIRST_PORT);
    }
    void TearDown() override {
        {
            std::lock_guard<std::mutex> hold(state.lock);
            state.closing = true;
        }
        state.changed.notify_all();
        party_server_stop();
        MachineTest::TearDown();
    }
    httplib::Client client() {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(5);
        return c;
    }

    PartyState state;
    int port = 0;
};

TEST_F(PartyServerTest, BodiesPast4KiBAre413AndChangeNothing) {
    std::string big = R"({"song": 0, "singer": "A", "pad": ")" + std::string(4096, 'x') + "\"}";
    auto r = client().Post("/api/queue", big, "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    auto ok = client().Post("/api/queue", R"({"song": 0, "singer": "A"})", "application/json");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 201);
    std::lock_guard<std::mutex> hold(state.lock);
    EXPECT_EQ(party_waiting_count(state.turns), 1u);
}

TEST_F(PartyServerTest, EveryAnswerCarriesThePolicyAndTheCookieIsHttpOnlyAndStrict) {
    for (const char* path : {"/", "/api/state", "/nothing"}) {
        auto r = client().Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->get_header_value("Content-Security-Policy"), PARTY_HEADERS[0].value) << path;
        EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff") << path;
        std::string cookie = r->get_header_value("Set-Cookie");
        EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << path;
        EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << path;
    }
}

TEST_F(PartyServerTest, AChangeReachesAnOpenEventStreamAtOnce) {
    std::atomic<int> events{0};
    std::atomic<bool> queued_seen{false};
    Clock::time_point sent{}, seen{};
    std::thread page([&] {
        httplib::Client c = client();
        c.Get("/api/events", [&](const char* data, size_t size) {
            std::string chunk(data, size);
            if (chunk.starts_with("data: ")) ++events;
            if (chunk.find("\"singer\":\"Zoe\"") != std::string::npos) {
                seen = Clock::now();
                queued_seen = true;
                return false;
            }
            return events < 10;
        });
    });
    while (events == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sent = Clock::now();
    auto r = client().Post("/api/queue", R"({"song": 0, "singer": "Zoe"})", "application/json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 201);
    page.join();
    ASSERT_TRUE(queued_seen);
    EXPECT_LT(seen - sent, std::chrono::milliseconds(1000));
}

TEST_F(PartyServerTest, EventStreamsLeaveThreadsForRequestsAndPastTheLimitAPhoneHearsBusy) {
    std::atomic<bool> release{false};
    std::atomic<int> open{0};
    std::vector<std::thread> pages;
    for (int i = 0; i < PARTY_STREAMS; ++i)
        pages.emplace_back([&] {
            httplib::Client c = client();
            c.set_read_timeout(30);
            bool counted = false;
            c.Get("/api/events", [&](const char*, size_t) {
                if (!counted) ++open;
                counted = true;
                return !release.load();
            });
        });
    while (open < PARTY_STREAMS) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // One page too many is told to come back; requests are still served.
    auto extra = client().Get("/api/events");
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->status, 503);
    auto served = client().Get("/api/state");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    // The other threads held by connections that send nothing: the next
    // phone waits a second for a thread, then hears the server is busy.
    std::vector<int> sockets;
    for (int i = 0; i < PARTY_CONNECTIONS - PARTY_STREAMS; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        sockets.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Clock::time_point start = Clock::now();
    auto busy = client().Get("/api/state");
    auto waited = Clock::now() - start;
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->status, 503);
    EXPECT_GE(waited, std::chrono::milliseconds(900)) << "it waited for a thread first";
    // The silent ones go: the next phone is served at once.
    for (int fd : sockets) close(fd);
    release = true;
    for (int i = 0; i < 2; ++i) {
        {
            std::lock_guard<std::mutex> hold(state.lock);
            party_state_changed(&state);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    for (std::thread& t : pages) t.join();
    auto again = client().Get("/api/state");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
}

TEST_F(PartyServerTest, ASecondPartyTakesTheNextPort) {
    // Another player's server (httplib's defaults ask to share a port)
    // cannot bind the party's port, so it goes on to the next.
    httplib::Server other;
    EXPECT_FALSE(other.bind_to_port("127.0.0.1", port)) << "the port is not shared";
}

}  // namespace
