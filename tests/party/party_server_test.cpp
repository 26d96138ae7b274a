// The party's server on loopback: what the server adds to the request
// handling, at the socket: the limits of a request, as raw bytes; the
// deadlines; the connections held; the event stream; the headers on every
// answer; one port per player.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "console/text_fold.h"
#include "party/party_api.h"
#include "party/party_connection.h"
#include "party/party_http.h"
#include "party/party_server.h"
#include "support/test_machine.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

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
        host = "127.0.0.1:" + std::to_string(port);
    }
    void TearDown() override {
        {
            std::lock_guard<std::mutex> hold(state.lock);
            state.closing = true;
        }
        party_server_stop();
        MachineTest::TearDown();
    }
    httplib::Client client() {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(5);
        return c;
    }
    int connect_raw() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        return fd;
    }
    // Everything the server sends until it closes, or until seconds pass.
    static std::string read_all(int fd, double seconds = 5) {
        std::string got;
        Clock::time_point end = Clock::now() + milliseconds(static_cast<int>(seconds * 1000));
        char buffer[4096];
        for (;;) {
            int left = static_cast<int>(std::chrono::duration_cast<milliseconds>(end - Clock::now()).count());
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0) break;
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    // The raw bytes sent on a connection of their own: the answer's status
    // (0 for none) and the whole of what came back.
    int raw(const std::string& bytes, std::string* answer = nullptr) {
        int fd = connect_raw();
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        std::string got = read_all(fd);
        close(fd);
        if (answer) *answer = got;
        return got.starts_with("HTTP/1.1 ") ? std::atoi(got.c_str() + 9) : 0;
    }
    bool closed_by_server(int fd, double seconds) { return read_all(fd, seconds).empty() && !still_open(fd); }
    static bool still_open(int fd) {
        pollfd p{fd, POLLIN, 0};
        char c;
        return poll(&p, 1, 0) == 0 || recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }

    PartyState state;
    int port = 0;
    std::string host;
};

// Each request as the bytes a client sends, and what the server answers:
// the limits are kept while the request is read, and nothing is decoded.
TEST_F(PartyServerTest, RequestsAreHeldToTheirLimitsAsTheyAreRead) {
    const std::string h = "Host: " + host + "\r\nConnection: close\r\n";
    const std::string queue = "POST /api/queue HTTP/1.1\r\n" + h;
    const std::string as_host = "Authorization: Bearer " + state.host_token + "\r\n";
    const std::string json = R"({"song":0,"singer":"A"})";
    const std::string len = "Content-Length: " + std::to_string(json.size()) + "\r\n";
    const struct {
        const char* what;
        std::string bytes;
        int status;
    } cases[] = {
        {"a plain request", "GET /api/state HTTP/1.1\r\n" + h + "\r\n", 200},
        {"HTTP/1.0", "GET /api/state HTTP/1.0\r\n" + h + "\r\n", 200},
        {"a song queued", queue + len + "\r\n" + json, 201},
        {"a body with a Content-Encoding", queue + "Content-Encoding: br\r\n" + len + "\r\n" + json, 415},
        {"a chunked body", queue + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 411},
        {"chunked and a length (smuggling)", queue + len + "Transfer-Encoding: chunked\r\n\r\n" + json, 400},
        {"a POST without a length", queue + "\r\n" + json, 411},
        {"a length past 4 KiB", queue + "Content-Length: 4097\r\n\r\n", 413},
        {"two lengths that differ", queue + len + "Content-Length: 3\r\n\r\n" + json, 400},
        {"a header line past 8 KiB", "GET / HTTP/1.1\r\n" + h + "X: " + std::string(9000, 'a') + "\r\n\r\n", 431},
        {"65 header lines", "GET / HTTP/1.1\r\n" + h + [] {
             std::string lines;
             for (int i = 0; i < 64; ++i) lines += "X-" + std::to_string(i) + ": 1\r\n";
             return lines;
         }() + "\r\n", 431},
        {"a target past 2 KiB", "GET /" + std::string(2100, 'a') + " HTTP/1.1\r\n" + h + "\r\n", 414},
        {"no Host", "GET / HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
        {"two Hosts", "GET / HTTP/1.1\r\n" + h + "Host: " + host + "\r\n\r\n", 400},
        {"another site's Host", "GET /api/state HTTP/1.1\r\nHost: evil.example:" + std::to_string(port) + "\r\n\r\n", 421},
        {"an absolute target", "GET http://evil.example/ HTTP/1.1\r\n" + h + "\r\n", 400},
        {"HTTP/0.9", "GET /\r\n\r\n", 400},
        {"HTTP/2.0 in words", "GET / HTTP/2.0\r\n" + h + "\r\n", 400},
        {"HTTP/1.2", "GET / HTTP/1.2\r\n" + h + "\r\n", 400},
        {"TRACE", "TRACE / HTTP/1.1\r\n" + h + "\r\n", 405},
        {"a bare LF", "GET / HTTP/1.1\n" + h + "\n", 400},
        // A POST that needs no body takes an empty one; any other is the API's to refuse.
        {"the host's stop, an empty body", "POST /api/stop HTTP/1.1\r\n" + h + as_host + "Content-Length: 0\r\n\r\n", 202},
        {"the host's start, an empty body", "POST /api/start HTTP/1.1\r\n" + h + as_host + "Content-Length: 0\r\n\r\n", 202},
        {"the host's skip, an empty body", "POST /api/skip HTTP/1.1\r\n" + h + as_host + "Content-Length: 0\r\n\r\n", 400},
        {"a song queued with an empty body", queue + "Content-Length: 0\r\n\r\n", 400},
        {"a POST with no length and no body", "POST /api/stop HTTP/1.1\r\n" + h + as_host + "\r\n", 411},
        {"a DELETE with no length", "DELETE /api/queue/9 HTTP/1.1\r\n" + h + "\r\n", 404},
    };
    for (const auto& c : cases) {
        std::string answer;
        EXPECT_EQ(raw(c.bytes, &answer), c.status) << c.what << ": " << answer.substr(0, 200);
        if (c.status == 405) {
            EXPECT_EQ(answer.find("TRACE /"), std::string::npos) << "nothing echoed";
        }
        // Every refusal, the server's own and the API's, is JSON with a reason.
        if (c.status < 400) continue;
        size_t body = answer.find("\r\n\r\n");
        EXPECT_NE(answer.find("Content-Type: application/json\r\n"), std::string::npos) << c.what;
        nlohmann::json reason = nlohmann::json::parse(answer.substr(body + 4), nullptr, false);
        ASSERT_TRUE(reason.is_object()) << c.what << ": " << answer;
        EXPECT_FALSE(reason.value("error", "").empty()) << c.what << ": " << answer;
        if (c.status == 411) {
            EXPECT_EQ(reason["error"], "a POST needs a Content-Length (0 when it has no body), and no Transfer-Encoding");
        }
    }
    std::lock_guard<std::mutex> hold(state.lock);
    EXPECT_EQ(party_waiting_count(state.turns), 1u) << "only the plain song was queued";
}

TEST_F(PartyServerTest, AKeptConnectionServesTheNextRequestAndHeadHasNoBody) {
    std::string answer;
    std::string two = "GET /api/state HTTP/1.1\r\nHost: " + host + "\r\n\r\nHEAD / HTTP/1.1\r\nHost: " + host +
                      "\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(raw(two, &answer), 200);
    size_t second = answer.find("HTTP/1.1 200", 10);
    ASSERT_NE(second, std::string::npos) << answer;
    std::string head = answer.substr(second);
    EXPECT_NE(head.find("Content-Length: "), std::string::npos);
    EXPECT_TRUE(head.ends_with("\r\n\r\n")) << "HEAD: the headers and no body";
}

// The deadline is the whole request's, not each read's: a client that
// sends a header line every second is cut off five seconds in.
TEST_F(PartyServerTest, ARequestThatDripsIsCutOffAtItsDeadline) {
    int fd = connect_raw();
    Clock::time_point start = Clock::now();
    std::string line = "GET / HTTP/1.1\r\nHost: " + host + "\r\n";
    bool open = true;
    while (open && Clock::now() - start < std::chrono::seconds(9)) {
        open = send(fd, line.data(), line.size(), MSG_NOSIGNAL) > 0 && still_open(fd);
        line = "X-Drip: 1\r\n";
        std::this_thread::sleep_for(milliseconds(500));
    }
    auto lasted = Clock::now() - start;
    close(fd);
    EXPECT_FALSE(open) << "still open after 9 s";
    EXPECT_GE(lasted, std::chrono::seconds(4));
    EXPECT_LT(lasted, std::chrono::seconds(7));
    // A connection that never sends a byte goes as well; a kept one sooner.
    int silent = connect_raw();
    EXPECT_TRUE(closed_by_server(silent, 7));
    close(silent);
}

TEST_F(PartyServerTest, BodiesPast4KiBAre413AndChangeNothing) {
    // The padding alone is 4096 bytes, so the whole body is over 4 KiB. The song and singer in it
    // are good ones, which leaves the size as the reason for the refusal.
    std::string big = R"({"song": 0, "singer": "A", "pad": ")" + std::string(4096, 'x') + "\"}";
    auto r = client().Post("/api/queue", big, "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    auto ok = client().Post("/api/queue", R"({"song": 0, "singer": "A"})", "application/json");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 201);
    std::lock_guard<std::mutex> hold(state.lock);
    // One entry, from the small request: the refused one added nothing.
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
    std::string refused;
    raw("GET / HTTP/1.1\r\nHost: " + host + "\r\nTransfer-Encoding: chunked\r\n\r\n", &refused);
    EXPECT_NE(refused.find(PARTY_HEADERS[0].value), std::string::npos) << "the server's own refusals too";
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
    while (events == 0) std::this_thread::sleep_for(milliseconds(5));
    sent = Clock::now();
    auto r = client().Post("/api/queue", R"({"song": 0, "singer": "Zoe"})", "application/json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 201);
    page.join();
    ASSERT_TRUE(queued_seen);
    EXPECT_LT(seen - sent, milliseconds(1000));
}

// 48 pages hold event streams; the 49th is told to come back, and the
// requests still find room. Past the connections held, a newcomer takes
// the place of one that waits for its request, or of one whose request is
// a second old; with none such it is closed at once.
TEST_F(PartyServerTest, StreamsLeaveRoomForRequestsAndANewcomerTakesTheSparestPlace) {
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
    while (open < PARTY_STREAMS) std::this_thread::sleep_for(milliseconds(10));
    auto extra = client().Get("/api/events");
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->status, 503);
    size_t others = party_server_connection_limit() - PARTY_STREAMS;
    // The rest held by connections that started a request and stopped.
    std::vector<int> slow;
    std::string start = "GET /api/state HTTP/1.1\r\nHost: " + host + "\r\n";
    for (size_t i = 0; i < others; ++i) {
        slow.push_back(connect_raw());
        send(slow.back(), start.data(), start.size(), MSG_NOSIGNAL);
    }
    std::this_thread::sleep_for(milliseconds(100));
    int refused = connect_raw();
    EXPECT_TRUE(closed_by_server(refused, 1)) << "every place is a stream or a request under a second old";
    close(refused);
    std::this_thread::sleep_for(PARTY_SLOW_TIME);
    auto served = client().Get("/api/state");
    ASSERT_TRUE(served) << "a request a second old makes room";
    EXPECT_EQ(served->status, 200);
    int gone = static_cast<int>(std::count_if(slow.begin(), slow.end(), [](int fd) { return !still_open(fd); }));
    EXPECT_EQ(gone, 1) << "the oldest slow request, and only it";
    for (int fd : slow) close(fd);
    release = true;
    for (int i = 0; i < 2; ++i) {
        {
            std::lock_guard<std::mutex> hold(state.lock);
            party_state_changed(&state);
        }
        std::this_thread::sleep_for(milliseconds(300));
    }
    for (std::thread& t : pages) t.join();
    auto state_again = client().Get("/api/state");
    ASSERT_TRUE(state_again);
    EXPECT_EQ(state_again->status, 200);
}

TEST_F(PartyServerTest, ASecondPartyTakesTheNextPort) {
    // Another player's server (httplib's defaults ask to share a port)
    // cannot bind the party's port, so it goes on to the next.
    httplib::Server other;
    EXPECT_FALSE(other.bind_to_port("127.0.0.1", port)) << "the port is not shared";
}

TEST_F(PartyServerTest, ItAnswersToThisMachinesAddressesAndLocalhostWithItsPort) {
    EXPECT_EQ(state.hosts, (std::vector<std::string>{"localhost:" + std::to_string(port), host}));
    std::vector<std::string> all = party_server_hosts("0.0.0.0", 8085);
    EXPECT_NE(std::find(all.begin(), all.end(), "127.0.0.1:8085"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "localhost:8085"), all.end());
    for (const std::string& h : all) EXPECT_TRUE(h.ends_with(":8085")) << h;
}

// The server's share of the open files: an eighth of what the process may
// have, at most PARTY_CONNECTIONS; the soft limit raised to the hard first.
TEST(PartyServerLimits, TheServerHoldsAFixedShareOfTheOpenFiles) {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    ASSERT_GE(before.rlim_max, 1024u);
    rlimit low{160, before.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    EXPECT_EQ(party_server_connection_limit(), PARTY_CONNECTIONS) << "raised to the hard limit first";
    rlimit now{};
    getrlimit(RLIMIT_NOFILE, &now);
    EXPECT_EQ(now.rlim_cur, before.rlim_max);
    rlimit fixed{160, 160};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &fixed), 0);  // for good, in this test's own process
    EXPECT_EQ(party_server_connection_limit(), 20u);
}

}  // namespace
