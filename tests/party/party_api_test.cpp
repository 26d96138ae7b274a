// The party's requests without a socket: what guests, the host and other
// sites may do, the limits, and what is refused changing nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <string>

#include "console/text_fold.h"
#include "party/party_api.h"
#include "party/party_pages.h"
#include "support/test_machine.h"

namespace {

using Json = nlohmann::json;

// Tokens are 32 characters long, the length the new-guest test expects of the ones the program
// makes itself.
const std::string HOST_TOKEN = "0123456789abcdef0123456789abcdef";
const std::string GUEST_A = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const std::string GUEST_B = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";

// An attribute such as onclick= inside a tag.
bool has_inline_handler(const std::string& html) {
    // Walks the text once, keeping track of whether it is between < and >. Inside a tag it looks
    // for a blank, "on", at least one letter and then an equals sign: onclick= matches, while the
    // " on" of "sung on a stage" lies outside any tag and is passed over.
    bool in_tag = false;
    for (size_t i = 0; i < html.size(); ++i) {
        if (html[i] == '<') in_tag = true;
        if (html[i] == '>') in_tag = false;
        if (!in_tag || html.compare(i, 3, " on") != 0) continue;
        // Starts behind " on" and runs over the rest of the name. The cast to unsigned char
        // matters because isalpha is undefined for negative values, which UTF-8 bytes become where
        // char is signed.
        size_t j = i + 3;
        while (j < html.size() && std::isalpha(static_cast<unsigned char>(html[j]))) ++j;
        // j > i + 3 asks for a letter after "on", so a bare " on=" does not count. The size test
        // comes before html[j] is read.
        if (j > i + 3 && j < html.size() && html[j] == '=') return true;
    }
    return false;
}

class PartyApiTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        const char* titles[] = {"Jos\xC3\xA9 y la Luna", "Twinkle Twinkle", "\xE4\xB8\xA4\xE5\x8F\xAA\xE8\x80\x81\xE8\x99\x8E",
                                "FR\xC3\x88RE JACQUES"};
        for (const char* t : titles)
            state.songs.push_back({std::string("s") + std::to_string(state.songs.size()) + ".mod", t,
                                   con_fold(t)});
        state.names = {[this](int32_t s) { return state.songs[static_cast<size_t>(s)].file; },
                       [](const std::string&) { return -1; }};
        state.host_token = HOST_TOKEN;
        state.hosts = {"127.0.0.1:8080", "localhost:8080", "192.168.1.5:8080"};
        state.wake_main_line = [this] { ++wakes; };
    }

    PartyResponse ask(const std::string& method, const std::string& path, const std::string& body = "",
                      const std::string& guest = GUEST_A, bool host = false) {
        PartyRequest r;
        r.method = method;
        size_t question = path.find("?q=");
        r.path = path.substr(0, question);
        if (question != std::string::npos) {
            r.has_q = true;
            r.q = path.substr(question + 3);
            size_t limit = r.q.find("&limit=");
            if (limit != std::string::npos) {
                r.limit = r.q.substr(limit + 7);
                r.q.erase(limit);
            }
        }
        r.body = body;
        r.cookie = "other=1; cantovo_guest=" + guest + (host ? "; cantovo_host=" + HOST_TOKEN : "");
        r.host = "127.0.0.1:8080";
        return party_api_handle(&state, r);
    }

    Json json(const PartyResponse& r) { return Json::parse(r.body); }

    // The ids a search finds, in the order given (none for a refusal).
    std::vector<int> found(const std::string& q) {
        PartyResponse r = ask("GET", "/api/songs?q=" + q);
        EXPECT_EQ(r.status, 200) << q;
        std::vector<int> ids;
        if (r.status == 200)
            for (const Json& s : json(r)) ids.push_back(s["id"]);
        return ids;
    }

    Json state_of(const std::string& guest = GUEST_A) { return json(ask("GET", "/api/state", "", guest)); }

    // Queues a song in key 0 and returns its entry number, or 0 if it was refused. The check is
    // EXPECT because GoogleTest's ASSERT macros work only in functions that return void.
    uint32_t queue(int song, const std::string& singer, const std::string& guest = GUEST_A) {
        PartyResponse r = ask("POST", "/api/queue",
                              Json{{"song", song}, {"singer", singer}, {"key", 0}}.dump(), guest);
        EXPECT_EQ(r.status, 201) << r.body;
        return r.status == 201 ? json(r)["entry"].get<uint32_t>() : 0;
    }

    PartyState state;
    int wakes = 0;
};

TEST_F(PartyApiTest, SearchIgnoresCaseAndAccentsAndFindsChineseAsTyped) {
    const struct {
        std::string q;
        std::vector<int> ids;
    } cases[] = {
        {"", {0, 1, 2, 3}},
        {"jose", {0}},
        {"JOS\xC3\x89", {0}},
        {"Jose\xCC\x81", {0}},  // the accent as a combining mark
        {"frere", {3}},
        {"\xE8\x80\x81\xE8\x99\x8E", {2}},  // 老虎
        {"twinkle twinkle", {1}},
        {"nothing like it", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(found(c.q), c.ids) << c.q;
    EXPECT_EQ(json(ask("GET", "/api/songs?q=frere"))[0]["title"], "FR\xC3\x88RE JACQUES");
    EXPECT_EQ(ask("GET", "/api/songs?q=a&limit=0").status, 400);
    EXPECT_EQ(ask("GET", "/api/songs?q=a&limit=1001").status, 400);
    EXPECT_EQ(ask("GET", "/api/songs?q=a&limit=x").status, 400);
    EXPECT_EQ(ask("GET", "/api/songs?q=" + std::string(65, 'a')).status, 400);
    EXPECT_EQ(ask("GET", "/api/songs?q=" + std::string(64, 'a')).status, 200);
    EXPECT_EQ(ask("GET", "/api/songs?q=\xFF").status, 400);
}

// The best matches first: the title starting with the text, then a word of
// it, then the text anywhere, then every word of it anywhere; the
// catalogue's order among equals; at most limit of them.
TEST_F(PartyApiTest, SearchGivesTheBestMatchesFirstAndAsFewAsAsked) {
    state.songs.clear();
    for (const char* t : {"Starlight", "Little Star", "Twinkle Twinkle Little Star", "Mustard", "Star Wars",
                          "Stars and Stripes", "A Star Is Born", "Bright Star Twinkle"})
        state.songs.push_back({"x.mod", t, con_fold(t)});
    const struct {
        std::string q;
        std::vector<int> ids;
    } cases[] = {
        {"star", {0, 4, 5, 1, 2, 6, 7, 3}},
        {"star&limit=3", {0, 4, 5}},
        {"twinkle star", {2, 7}},
        {"star wars twinkle", {}},
        {"little star", {1, 2}},
        {"star twinkle", {7, 2}},
        {"star&limit=1000", {0, 4, 5, 1, 2, 6, 7, 3}},
    };
    for (const auto& c : cases) EXPECT_EQ(found(c.q), c.ids) << c.q;
}

TEST_F(PartyApiTest, QueuedSongsShowInTheOrderTheyWillBeSungWithWhoseTheyAre) {
    uint32_t a1 = queue(0, "A");
    queue(1, "A");
    uint32_t b1 = queue(2, "B", GUEST_B);
    // The requests came as A, A, B, but singers take turns, so the order is A, B, A. "mine" goes
    // by the guest's cookie and lists entry numbers: two for the first guest, b1 alone for the
    // second.
    Json s = state_of();
    EXPECT_TRUE(s["now"].is_null());
    ASSERT_EQ(s["next"].size(), 3u);
    EXPECT_EQ(s["next"][0]["entry"], a1);
    EXPECT_EQ(s["next"][1]["entry"], b1) << "B's turn comes before A's second song";
    EXPECT_EQ(s["next"][1]["title"], "\xE4\xB8\xA4\xE5\x8F\xAA\xE8\x80\x81\xE8\x99\x8E");
    EXPECT_EQ(s["next"][1]["singer"], "B");
    EXPECT_EQ(s["mine"].size(), 2u);
    EXPECT_EQ(state_of(GUEST_B)["mine"], Json::array({b1}));
    EXPECT_EQ(s["host"], false);
    EXPECT_GE(wakes, 3) << "each change wakes the main line";
    EXPECT_NE(read_file("Cantovo.QUE").find("singer B"), std::string::npos) << "each change is saved";
}

TEST_F(PartyApiTest, GuestsTakeBackTheirOwnOnlyAndTheHostAnyones) {
    uint32_t mine = queue(0, "A");
    uint32_t theirs = queue(1, "B", GUEST_B);
    // Another guest's entry exists but may not be touched, hence 403. The guest's own goes with
    // 204, and a second try finds nothing and gets 404.
    EXPECT_EQ(ask("DELETE", "/api/queue/" + std::to_string(theirs)).status, 403);
    EXPECT_EQ(ask("DELETE", "/api/queue/" + std::to_string(mine)).status, 204);
    EXPECT_EQ(ask("DELETE", "/api/queue/" + std::to_string(mine)).status, 404);
    // Still guest A's cookie, which does not own this entry: the host cookie alone makes the
    // difference from the 403 above.
    EXPECT_EQ(ask("DELETE", "/api/queue/" + std::to_string(theirs), "", GUEST_A, true).status, 204);
    EXPECT_EQ(state_of()["next"].size(), 0u);
    // An entry that is not a number counts as not found, not as a malformed request.
    EXPECT_EQ(ask("DELETE", "/api/queue/x1").status, 404);
}

TEST_F(PartyApiTest, HostActionsNeedTheHostToken) {
    queue(0, "A");
    const char* paths[] = {"/api/skip", "/api/stop", "/api/start", "/api/close", "/api/volume",
                           "/api/singers/move", "/api/singers/remove", "/api/queue/1/move"};
    for (const char* p : paths) EXPECT_EQ(ask("POST", p, "{}").status, 403) << p;
    EXPECT_TRUE(state.commands.empty());
    EXPECT_EQ(ask("POST", "/api/stop", "", GUEST_A, true).status, 202);
    EXPECT_EQ(ask("POST", "/api/volume", "{\"volume\": 55}", GUEST_A, true).status, 202);
    EXPECT_EQ(ask("POST", "/api/volume", "{\"volume\": 101}", GUEST_A, true).status, 400);
    ASSERT_EQ(state.commands.size(), 2u);
    EXPECT_EQ(state.commands[0].kind, PARTY_STOP);
    EXPECT_EQ(state.commands[1].kind, PARTY_VOLUME);
    EXPECT_EQ(state.commands[1].value, 55);
    // The token as a bearer, for other remotes; a wrong one is nobody.
    PartyRequest r;
    r.host = "127.0.0.1:8080";
    r.method = "POST";
    r.path = "/api/stop";
    r.authorization = "Bearer " + HOST_TOKEN;
    EXPECT_EQ(party_api_handle(&state, r).status, 202);
    r.authorization = "Bearer " + GUEST_A;
    EXPECT_EQ(party_api_handle(&state, r).status, 403);
    r.authorization = "Bearer " + HOST_TOKEN.substr(0, 31);
    EXPECT_EQ(party_api_handle(&state, r).status, 403);
}

// A skip names its entry: the song being sung is the main line's to end
// (a command carrying the entry); the one announced, with none sung, is
// taken out at once, its singer's turn over; any other is answered 409 and
// nothing changes.
TEST_F(PartyApiTest, ASkipNamesTheSongItMeansAndOneForASongOverDoesNothing) {
    uint32_t a1 = queue(0, "A");
    uint32_t a2 = queue(1, "A");
    uint32_t b1 = queue(2, "B", GUEST_B);
    auto skip = [&](uint32_t entry) { return ask("POST", "/api/skip", Json{{"entry", entry}}.dump(), GUEST_A, true); };
    auto next = [&] {
        std::vector<uint32_t> entries;
        Json s = state_of();
        for (const Json& e : s["next"]) entries.push_back(e["entry"]);
        return entries;
    };
    PartyResponse not_next = skip(a2);
    EXPECT_EQ(not_next.status, 409);
    EXPECT_EQ(json(not_next)["error"], "that song is neither playing nor announced");
    EXPECT_EQ(skip(a1).status, 204) << "the one announced";
    EXPECT_EQ(next(), (std::vector<uint32_t>{b1, a2})) << "A's turn is over with the song skipped";
    PartyResponse over = skip(a1);
    EXPECT_EQ(over.status, 409);
    EXPECT_EQ(json(over)["error"], "that song was already over");
    EXPECT_EQ(next(), (std::vector<uint32_t>{b1, a2}));
    EXPECT_TRUE(state.commands.empty()) << "nothing for the main line";
    {
        std::lock_guard<std::mutex> held(state.lock);
        party_take_next(&state.turns);  // B1 is sung
        party_state_changed(&state);
    }
    EXPECT_EQ(skip(a2).status, 409) << "the next is not announced while a song is sung";
    EXPECT_EQ(skip(b1).status, 202);
    ASSERT_EQ(state.commands.size(), 1u);
    EXPECT_EQ(state.commands[0].kind, PARTY_SKIP);
    EXPECT_EQ(state.commands[0].entry, b1);
    EXPECT_EQ(next(), (std::vector<uint32_t>{a2})) << "the main line ends the song; the turns wait for it";
    for (const char* body : {"", "{}", R"({"entry": 0})", R"({"entry": "1"})", R"({"entry": -1})"}) {
        PartyResponse bad = ask("POST", "/api/skip", body, GUEST_A, true);
        EXPECT_EQ(bad.status, 400) << body;
        EXPECT_EQ(json(bad)["error"],
                  "entry must be the entry of the song playing or announced, as the state gives it")
            << body;
    }
}

// Hear yourself and the scoring level: the host's, each setting a command
// for the main line, offered only where the player has them.
TEST_F(PartyApiTest, TheHostSetsHearYourselfAndTheScoringLevelWhereThePlayerHasThem) {
    auto host_post = [&](const char* path, const std::string& body) {
        return ask("POST", path, body, GUEST_A, true);
    };
    EXPECT_TRUE(state_of()["mic"].is_null());
    EXPECT_TRUE(state_of()["score_level"].is_null());
    PartyResponse no_mic = host_post("/api/mic", R"({"on": true})");
    EXPECT_EQ(no_mic.status, 409);
    EXPECT_EQ(json(no_mic)["error"], "this player cannot play the microphone through the speakers");
    PartyResponse no_levels = host_post("/api/score", R"({"level": "hard"})");
    EXPECT_EQ(no_levels.status, 409);
    EXPECT_EQ(json(no_levels)["error"], "this player has no scoring levels");
    EXPECT_TRUE(state.commands.empty());

    state.now.mic_on = 0;
    state.now.mic_level = 100;
    state.now.mic_echo = PARTY_ECHO_ROOM;
    state.now.score_level = PARTY_SCORE_NORMAL;
    ++state.version;
    EXPECT_EQ(state_of()["mic"], Json::parse(R"({"echo": "room", "level": 100, "on": false})"));
    EXPECT_EQ(state_of()["score_level"], "normal");
    EXPECT_EQ(ask("POST", "/api/mic", R"({"on": true})").status, 403) << "a guest may not";
    EXPECT_EQ(ask("POST", "/api/score", R"({"level": "easy"})").status, 403);
    EXPECT_EQ(host_post("/api/mic", R"({"on": true, "level": 200, "echo": "hall"})").status, 202);
    EXPECT_EQ(host_post("/api/mic", R"({"level": 0})").status, 202);
    EXPECT_EQ(host_post("/api/score", R"({"level": "easy"})").status, 202);
    const std::string rule =
        "give on (true or false), level (a whole number from 0 to 200) or echo (off, room or hall)";
    for (const char* body : {"", "{}", R"({"on": 1})", R"({"level": 201})", R"({"level": -1})",
                             R"({"echo": "cave"})", R"({"on": true, "echo": 2})"}) {
        PartyResponse bad = host_post("/api/mic", body);
        EXPECT_EQ(bad.status, 400) << body;
        EXPECT_EQ(json(bad)["error"], rule) << body;
    }
    for (const char* body : {"", R"({"level": "Hard"})", R"({"level": 1})"}) {
        PartyResponse bad = host_post("/api/score", body);
        EXPECT_EQ(bad.status, 400) << body;
        EXPECT_EQ(json(bad)["error"], "level must be normal, easy or hard") << body;
    }
    struct Seen {
        PartyCommandKind kind;
        int value;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (const PartyCommand& c : state.commands) seen.push_back({c.kind, c.value});
    EXPECT_EQ(seen, (std::vector<Seen>{{PARTY_MIC_ON, 1},
                                       {PARTY_MIC_LEVEL, 200},
                                       {PARTY_MIC_ECHO, PARTY_ECHO_HALL},
                                       {PARTY_MIC_LEVEL, 0},
                                       {PARTY_SCORE_LEVEL, PARTY_SCORE_EASY}}))
        << "the refused ones queue nothing";
}

TEST_F(PartyApiTest, TheHostLinkOpensTheHostPageAndSetsTheHostCookie) {
    PartyRequest r;
    r.host = "127.0.0.1:8080";
    r.method = "GET";
    r.path = "/host";
    PartyResponse denied = party_api_handle(&state, r);
    EXPECT_EQ(denied.status, 403);
    r.k = HOST_TOKEN;
    PartyResponse page = party_api_handle(&state, r);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("host.js"), std::string::npos);
    ASSERT_EQ(page.set_cookies.size(), 2u);  // a new guest, and the host
    EXPECT_EQ(page.set_cookies[1], "cantovo_host=" + HOST_TOKEN + "; Path=/; HttpOnly; SameSite=Strict");
    EXPECT_TRUE(page.set_cookies[0].starts_with("cantovo_guest="));
    EXPECT_TRUE(page.set_cookies[0].ends_with("; Path=/; HttpOnly; SameSite=Strict"));
    EXPECT_EQ(json(ask("GET", "/api/state", "", GUEST_A, true))["host"], true);
}

TEST_F(PartyApiTest, AFirstCallWithoutACookieGetsAGuestOfItsOwn) {
    PartyRequest r;
    r.host = "127.0.0.1:8080";
    r.method = "GET";
    r.path = "/";
    PartyResponse first = party_api_handle(&state, r);
    PartyResponse second = party_api_handle(&state, r);
    ASSERT_EQ(first.set_cookies.size(), 1u);
    EXPECT_NE(first.set_cookies[0], second.set_cookies[0]) << "a fresh token each";
    EXPECT_EQ(first.set_cookies[0].size(), std::string("cantovo_guest=; Path=/; HttpOnly; SameSite=Strict").size() + 32);
    EXPECT_TRUE(ask("GET", "/").set_cookies.empty()) << "a guest with a cookie keeps it";
}

TEST_F(PartyApiTest, ChangesFromAnotherSiteAreRefused) {
    PartyRequest r;
    r.method = "POST";
    r.path = "/api/queue";
    r.body = R"({"song": 0, "singer": "A"})";
    r.host = "192.168.1.5:8080";
    r.has_origin = true;
    r.origin = "http://evil.example";
    EXPECT_EQ(party_api_handle(&state, r).status, 403);
    r.origin = "null";
    EXPECT_EQ(party_api_handle(&state, r).status, 403);
    // Same address, other port. An origin is scheme, host and port together, so 8081 does not
    // match the Host header's 8080.
    r.origin = "http://192.168.1.5:8081";
    EXPECT_EQ(party_api_handle(&state, r).status, 403);
    r.cookie = "cantovo_host=" + HOST_TOKEN;
    r.path = "/api/skip";
    EXPECT_EQ(party_api_handle(&state, r).status, 403) << "the host's cookie rides along; still refused";
    EXPECT_TRUE(state.commands.empty());
    r.path = "/api/queue";
    // The body is the one refused above. With an origin that matches Host it gets 201, which shows
    // that the earlier refusals came from the origin alone.
    r.origin = "http://192.168.1.5:8080";
    EXPECT_EQ(party_api_handle(&state, r).status, 201);
    r.has_origin = false;
    r.origin.clear();
    EXPECT_EQ(party_api_handle(&state, r).status, 201) << "remotes send no Origin";
}

// DNS rebinding: a page of another site, its name pointed at this machine,
// sends its own name as the Host, and its Origin agrees with it.
TEST_F(PartyApiTest, AHostThatIsNotThisMachinesIsRefusedForReadsAndChanges) {
    const struct {
        const char* method;
        const char* path;
        const char* host;
        int status;
    } cases[] = {
        {"GET", "/api/state", "evil.example:8080", 421},
        {"GET", "/", "evil.example:8080", 421},
        {"GET", "/api/events", "evil.example:8080", 421},
        {"POST", "/api/queue", "evil.example:8080", 421},
        {"POST", "/api/queue", "127.0.0.1:8081", 421},
        {"POST", "/api/queue", "127.0.0.1", 421},
        {"POST", "/api/queue", "", 421},
        {"POST", "/api/queue", "127.0.0.1:8080.evil.example", 421},
        {"POST", "/api/queue", "LOCALHOST:8080", 201},
        {"POST", "/api/queue", "192.168.1.5:8080", 201},
        {"GET", "/api/state", "localhost:8080", 200},
    };
    for (const auto& c : cases) {
        PartyRequest r;
        r.method = c.method;
        r.path = c.path;
        r.body = R"({"song": 0, "singer": "A"})";
        r.host = c.host;
        r.cookie = "cantovo_guest=" + GUEST_A;
        r.has_origin = true;
        r.origin = std::string("http://") + c.host;
        PartyResponse answer = party_api_handle(&state, r);
        EXPECT_EQ(answer.status, c.status) << c.method << " " << c.path << " Host " << c.host;
        if (c.status == 421) {
            EXPECT_TRUE(answer.set_cookies.empty()) << "no guest is made for another site";
        }
    }
    EXPECT_EQ(state_of()["next"].size(), 2u) << "only the two from this machine's names";
}

TEST_F(PartyApiTest, BadRequestsAreRefusedWithAReasonAndChangeNothing) {
    const char* bodies[] = {
        "",
        "not json",
        "[1, 2]",
        R"({"song": "0", "singer": "A"})",
        R"({"song": 0.5, "singer": "A"})",
        R"({"song": true, "singer": "A"})",
        R"({"song": 4, "singer": "A"})",
        R"({"song": -1, "singer": "A"})",
        R"({"song": 99999999999999999999, "singer": "A"})",
        R"({"singer": "A"})",
        R"({"song": 0})",
        R"({"song": 0, "singer": 7})",
        R"({"song": 0, "singer": ""})",
        R"({"song": 0, "singer": "   "})",
        R"({"song": 0, "singer": "1234567890123456789012345"})",
        R"({"song": 0, "singer": "a\u0007b"})",
        // Names no person sees as they are: bidi controls (U+202E turns the
        // title after it around), zero-width ones, the byte order mark,
        // blanks alone, marks alone or standing on a blank.
        R"({"song": 0, "singer": "Bob\u202eevil"})",
        R"({"song": 0, "singer": "Bob\u2066x"})",
        R"({"song": 0, "singer": "Bo\u200bb"})",
        R"({"song": 0, "singer": "\ufeffBob"})",
        R"({"song": 0, "singer": "\u00a0\u00a0"})",
        R"({"song": 0, "singer": "\u3000"})",
        R"({"song": 0, "singer": "\u3164"})",
        R"({"song": 0, "singer": "\u0301Bob"})",
        R"({"song": 0, "singer": "Bob \u0301"})",
        R"({"song": 0, "singer": "\u0301\u0302"})",
        R"({"song": 0, "singer": "\u20dd"})",
        R"({"song": 0, "singer": "A", "key": 7})",
        R"({"song": 0, "singer": "A", "key": "+1"})",
        R"({"song": 0, "singer": "A", "key": 1.0})",
        R"({"song": 0, "singer": "A"} trailing)",
    };
    for (const char* body : bodies) {
        PartyResponse r = ask("POST", "/api/queue", body);
        EXPECT_EQ(r.status, 400) << body;
        ASSERT_TRUE(json(r).contains("error")) << body;
        EXPECT_FALSE(json(r)["error"].get<std::string>().empty()) << body;
    }
    EXPECT_EQ(state_of()["next"].size(), 0u);
    EXPECT_EQ(wakes, 0);
    EXPECT_FALSE(file_exists("Cantovo.QUE"));
    // 24 characters, blanks trimmed, accents and Chinese counted as one each;
    // marks on a letter are text as any other.
    queue(0, " \xE3\x80\x80\xE5\xBC\xA0\xE4\xB8\x89" + std::string(22, 'x') + "\xC2\xA0 ");
    EXPECT_EQ(state_of()["next"][0]["singer"], "\xE5\xBC\xA0\xE4\xB8\x89" + std::string(22, 'x'));
    queue(0, "Jose\xCC\x81 Nguy\xE1\xBB\x85n", GUEST_B);  // José, with a combining accent; Nguyễn
    EXPECT_EQ(state_of()["next"][1]["singer"], "Jose\xCC\x81 Nguy\xE1\xBB\x85n");
}

// One guest, one share, whatever names it gives: five waiting; a name with
// another guest's songs waiting is 409; the host queues under any name, up
// to a singer's five; 200 waiting in all.
TEST_F(PartyApiTest, LimitsAnswer429AndANameOfAnotherGuestsIs409) {
    auto guest = [](int i) {
        char token[33];
        std::snprintf(token, sizeof token, "%032x", i);
        return std::string(token);
    };
    auto post = [&](const std::string& name, const std::string& who, bool host = false) {
        return ask("POST", "/api/queue", Json{{"song", 0}, {"singer", name}}.dump(), who, host);
    };
    for (int i = 0; i < 60; ++i) {
        PartyResponse r = post("Name " + std::to_string(i), GUEST_A);
        EXPECT_EQ(r.status, i < 5 ? 201 : 429) << i;
        if (i == 5) {
            EXPECT_EQ(json(r)["error"], "you have 5 songs waiting already");
        }
    }
    EXPECT_EQ(state_of()["mine"].size(), 5u);
    PartyResponse taken = post("Name 0", GUEST_B);
    EXPECT_EQ(taken.status, 409);
    EXPECT_EQ(json(taken)["error"], "another guest sings under this name");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(post("Name 0", GUEST_B, true).status, 201) << "the host may";
    PartyResponse sixth = post("Name 0", GUEST_B, true);
    EXPECT_EQ(sixth.status, 429);
    EXPECT_EQ(json(sixth)["error"], "this singer has 5 songs waiting already");
    for (int g = 1; g <= 38; ++g)
        for (int i = 0; i < 5; ++i) EXPECT_EQ(post("S" + std::to_string(g), guest(g)).status, 201);
    EXPECT_EQ(post("last", guest(39)).status, 201) << "the 200th";
    PartyResponse full = post("late", guest(99));
    EXPECT_EQ(full.status, 429);
    EXPECT_EQ(json(full)["error"], "the queue is full (200 songs)");
    EXPECT_EQ(state_of()["next"].size(), 200u);
}

// Every refusal, route by route: its status and its reason as JSON, the
// same shape as any answer of the API. A POST that needs no body takes an
// empty one.
TEST_F(PartyApiTest, EveryRefusalIsJsonWithItsReason) {
    uint32_t mine = queue(0, "A");
    const std::string entry = std::to_string(mine);
    const std::string name_rule =
        "singer must be 1 to 24 characters a person can see: no control or format characters, no accent "
        "standing alone";
    struct Case {
        const char* method;
        std::string path, body;
        bool host;
        int status;
        std::string error;  // empty for an answer that is no refusal
    };
    const Case cases[] = {
        {"POST", "/", "", false, 405, "this address takes GET only"},
        {"DELETE", "/host", "", true, 405, "this address takes GET only"},
        {"POST", "/api/songs", "", false, 405, "this address takes GET only"},
        {"POST", "/api/state", "", false, 405, "this address takes GET only"},
        {"POST", "/api/events", "", false, 405, "this address takes GET only"},
        {"GET", "/api/songs?q=" + std::string(65, 'a'), "", false, 400,
         "search text is not UTF-8 of at most 64 characters"},
        {"GET", "/api/nothing", "", false, 404, "no such page"},
        {"GET", "/nothing.js", "", false, 404, "no such page"},
        {"GET", "/api/queue", "", false, 405, "this address takes POST only"},
        {"POST", "/api/queue", "", false, 400, "the body is no JSON object"},
        {"POST", "/api/queue", R"({"song": 9, "singer": "A"})", false, 400, "song is no song of the songbook"},
        {"POST", "/api/queue", R"({"song": 0})", false, 400, "singer is no text"},
        {"POST", "/api/queue", R"({"song": 0, "singer": " "})", false, 400, name_rule},
        {"POST", "/api/queue", R"({"song": 0, "singer": "B", "key": 9})", false, 400,
         "key must be a whole number from -6 to 6"},
        {"POST", "/api/queue", R"({"song": 0, "singer": "A"})", true, 201, ""},
        {"POST", "/api/queue/" + entry, "", false, 405, "this address takes DELETE only"},
        {"DELETE", "/api/queue/x", "", false, 404, "no such entry"},
        {"DELETE", "/api/queue/99", "", false, 404, "no such entry waiting"},
        {"GET", "/api/queue/" + entry + "/move", "", true, 405, "this address takes POST only"},
        {"POST", "/api/queue/" + entry + "/move", "{\"to\": 0}", false, 403, "for the host only"},
        {"POST", "/api/queue/" + entry + "/move", "", true, 400, "to must be a place from 0"},
        {"POST", "/api/queue/99/move", "{\"to\": 0}", true, 404, "no such entry waiting"},
        {"GET", "/api/skip", "", true, 405, "this address takes POST only"},
        {"POST", "/api/skip", "", false, 403, "for the host only"},
        {"POST", "/api/skip", "", true, 400,
         "entry must be the entry of the song playing or announced, as the state gives it"},
        {"POST", "/api/skip", "{\"entry\": 99}", true, 409, "that song was already over"},
        {"POST", "/api/stop", "", false, 403, "for the host only"},
        {"POST", "/api/stop", "", true, 202, ""},
        {"POST", "/api/start", "", true, 202, ""},
        {"POST", "/api/start", "{}", true, 202, ""},
        {"POST", "/api/volume", "", true, 400, "volume must be a whole number from 0 to 100"},
        {"POST", "/api/singers/move", "", true, 400, "singer is no text"},
        {"POST", "/api/singers/move", R"({"singer": "A"})", true, 400, "to must be a place from 0"},
        {"POST", "/api/singers/move", R"({"singer": "Z", "to": 0})", true, 404, "no such singer"},
        {"POST", "/api/singers/remove", R"({"singer": "Z"})", false, 403, "for the host only"},
        {"POST", "/api/close", "", false, 403, "for the host only"},
    };
    for (const Case& c : cases) {
        PartyResponse r = ask(c.method, c.path, c.body, GUEST_A, c.host);
        std::string what = std::string(c.method) + " " + c.path + " " + c.body;
        EXPECT_EQ(r.status, c.status) << what << ": " << r.body;
        if (c.error.empty()) continue;
        EXPECT_EQ(r.content_type, "application/json") << what;
        EXPECT_EQ(r.body, Json({{"error", c.error}}).dump()) << what;
    }
    // A guest's refusals that need another guest.
    PartyResponse theirs = ask("DELETE", "/api/queue/" + entry, "", GUEST_B);
    EXPECT_EQ(theirs.body, R"({"error":"not your entry"})");
    PartyResponse taken = ask("POST", "/api/queue", R"({"song": 0, "singer": "A"})", GUEST_B);
    EXPECT_EQ(taken.status, 409);
    EXPECT_EQ(taken.body, R"({"error":"another guest sings under this name"})");
    // And those before any route.
    PartyRequest r;
    r.method = "GET";
    r.path = "/api/state";
    r.host = "evil.example:8080";
    EXPECT_EQ(party_api_handle(&state, r).body, R"({"error":"not this party's address"})");
    r.method = "POST";
    r.path = "/api/queue";
    r.host = "127.0.0.1:8080";
    r.has_origin = true;
    r.origin = "http://evil.example";
    PartyResponse other_site = party_api_handle(&state, r);
    EXPECT_EQ(other_site.status, 403);
    EXPECT_EQ(other_site.body, R"({"error":"request from another site"})");
}

TEST_F(PartyApiTest, NamesAndTitlesAreDataInJson) {
    // Markup that fits in a name's 24 characters.
    queue(0, "<img src=x onerror=go()>");
    PartyResponse r = ask("GET", "/api/state");
    EXPECT_EQ(r.content_type, "application/json");
    // The name comes back unaltered, without HTML escaping. Showing it as text and not as markup
    // is up to the pages, which is why they are searched for innerHTML in a later test.
    EXPECT_EQ(json(r)["next"][0]["singer"], "<img src=x onerror=go()>");
    queue(0, "\"quoted\\\"");
    EXPECT_EQ(state_of()["next"][1]["singer"], "\"quoted\\\"");
}

// The state and the song lists are written as text by hand: each must be
// what the JSON library itself writes of the same values in the same order
// (no blanks, its escapes, no member twice), in every shape the state takes.
TEST_F(PartyApiTest, AnswersWrittenAsTextAreTheJsonLibrarysOwnText) {
    state.songs[1].title = "Tab\there \"quoted\" back\\slash \x01";
    auto same = [&](const std::string& path, const std::string& guest, bool host, const char* shape) {
        PartyResponse r = ask("GET", path, "", guest, host);
        ASSERT_EQ(r.status, 200) << shape;
        EXPECT_EQ(nlohmann::ordered_json::parse(r.body).dump(), r.body) << shape;
    };
    same("/api/state", GUEST_A, false, "nothing queued, nothing playing");
    same("/api/songs?q=", GUEST_A, false, "every song");
    same("/api/songs?q=tab", GUEST_A, false, "the song with escapes");
    queue(1, "A \"one\"");
    queue(0, "A \"one\"");
    queue(2, "\xE8\x80\x81", GUEST_B);
    same("/api/state", GUEST_A, false, "two singers waiting, as their owner");
    same("/api/state", GUEST_B, true, "two singers waiting, as the host");
    state.now = {true, 7, "Tab\there", "B", "a line with \"quotes\"", -3, -1, false, 80};
    ++state.version;
    same("/api/state", GUEST_A, false, "a party's song playing");
    state.now = {true, 0, "On the screen", "-", "", 2, -1, true, 100};
    ++state.version;
    same("/api/state", GUEST_A, false, "a song started on the screen, holding");
    state.now = {false, 0, "", "", "", 0, 10, false, 55};
    ++state.version;
    same("/api/state", GUEST_B, false, "counting down");
    state.now = {false, 0, "", "", "", 0, -1, false, 55, 1, 150, PARTY_ECHO_HALL, PARTY_SCORE_EASY};
    ++state.version;
    same("/api/state", GUEST_B, true, "hear yourself and the scoring level");
    state.now.played = true;
    state.unplayable = "Cannot play \"X\" for Ann: a file is missing. Taken out of the queue.";
    ++state.version;
    same("/api/state", GUEST_A, false, "between songs, one that could not play");
}

TEST_F(PartyApiTest, OnlyTheBuiltInPagesAreServed) {
    const struct {
        const char* path;
        int status;
        const char* type;
    } cases[] = {
        {"/", 200, "text/html; charset=utf-8"},
        {"/guest.js", 200, "text/javascript; charset=utf-8"},
        {"/common.js", 200, "text/javascript; charset=utf-8"},
        {"/party.css", 200, "text/css; charset=utf-8"},
        {"/guest.html", 404, nullptr},
        {"/../CMakeLists.txt", 404, nullptr},
        {"/etc/passwd", 404, nullptr},
        {"/Cantovo.CAT", 404, nullptr},
        {"/Cantovo.QUE", 404, nullptr},
        {"/%2e%2e/x", 404, nullptr},
        {"/api/nothing", 404, nullptr},
    };
    // The catalogue really lies in the folder, so its 404 means that files are not served from
    // disk, not that there was nothing to find.
    write_file("Cantovo.CAT", "s0.mod x\r\n");
    for (const auto& c : cases) {
        PartyResponse r = ask("GET", c.path);
        EXPECT_EQ(r.status, c.status) << c.path;
        if (c.type) {
            EXPECT_EQ(r.content_type, c.type) << c.path;
        }
    }
    // A known path with the wrong method gets 405, while an unknown path gets 404.
    EXPECT_EQ(ask("PUT", "/").status, 405);
    EXPECT_EQ(ask("GET", "/api/queue").status, 405);
    // No inline script in any page: the policy forbids it and the pages keep to it.
    ASSERT_TRUE(has_inline_handler("<p>x</p><b class=a onclick=\"go()\">"));
    // Tries the helper on text that must not match, just as the line above tries it on a handler
    // that must. Without the pair, a helper that found nothing would let every page pass.
    ASSERT_FALSE(has_inline_handler("<p>sung on a stage</p>"));
    for (size_t i = 0; i < PARTY_PAGE_COUNT; ++i) {
        // The pages are byte arrays with a stated size, so the string is built from both and does
        // not rely on a closing zero.
        std::string body(reinterpret_cast<const char*>(PARTY_PAGES[i].bytes), PARTY_PAGES[i].size);
        // Each <script has to go on as <script src=", 13 characters in all, which rules out code
        // between the tags. The search resumes one character further on, so every script tag of a
        // page is seen.
        for (size_t at = body.find("<script"); at != std::string::npos; at = body.find("<script", at + 1))
            EXPECT_EQ(body.compare(at, 13, "<script src=\""), 0) << PARTY_PAGES[i].name;
        EXPECT_FALSE(has_inline_handler(body)) << PARTY_PAGES[i].name;
        // innerHTML would parse a singer's name as markup, and names may contain tags.
        EXPECT_EQ(body.find("innerHTML"), std::string::npos) << PARTY_PAGES[i].name;
    }
    // Read by position: the content policy has to stay the first entry of PARTY_HEADERS.
    std::string policy = PARTY_HEADERS[0].value;
    EXPECT_NE(policy.find("script-src 'self'"), std::string::npos);
    EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
}

TEST_F(PartyApiTest, TheHostMovesAndRemovesSingersAndSongs) {
    uint32_t a1 = queue(0, "A");
    uint32_t a2 = queue(1, "A");
    queue(2, "B");
    // Sends as guest B, who queued none of these songs, so each success rests on the host cookie.
    auto host_post = [&](const std::string& path, const Json& body) {
        return ask("POST", path, body.dump(), GUEST_B, true).status;
    };
    // Turns start as A, B, A. With B moved to position 0 the order becomes B, a1, a2.
    EXPECT_EQ(host_post("/api/singers/move", {{"singer", "B"}, {"to", 0}}), 204);
    EXPECT_EQ(state_of()["next"][0]["singer"], "B");
    // "to" counts among the singer's own songs: a2 becomes A's first and stands at index 1 of the
    // queue, behind B.
    EXPECT_EQ(host_post("/api/queue/" + std::to_string(a2) + "/move", {{"to", 0}}), 204);
    EXPECT_EQ(state_of()["next"][1]["entry"], a2);
    EXPECT_EQ(state_of()["next"][2]["entry"], a1);
    EXPECT_EQ(host_post("/api/singers/remove", {{"singer", "A"}}), 204);
    EXPECT_EQ(state_of()["next"].size(), 1u);
    // The singer left with the last of the songs, so removing A again finds nobody.
    EXPECT_EQ(host_post("/api/singers/remove", {{"singer", "A"}}), 404);
    EXPECT_EQ(host_post("/api/singers/move", {{"singer", "B"}, {"to", -1}}), 400);
    EXPECT_EQ(json(ask("GET", "/api/state"))["singers"], Json::parse(R"([{"name":"B","waiting":1}])"));
}

}  // namespace
