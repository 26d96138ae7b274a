// The party on the play screen, in virtual time: P opens and closes it, the
// panel and title say where to go, the first song added starts by itself
// after the countdown in its singer's key, and the key goes back after it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_stage.h"
#include "app/key_tempo.h"
#include "app/playback.h"
#include "config/output_config.h"
#include "party/party_session.h"
#include "score/score_rules.h"
#include "platform/mouse.h"
#include "screen/screen_fixture.h"
#include "support/http_call.h"
#include "support/mod_fixtures.h"

namespace {

// Keys as the BIOS gives them, the scan code in the high byte and the character in the low one.
// 0x1970 is scan code 0x19 with 'p', and 0x1950 the same key with 'P'.
constexpr uint16_t KEY_P = 0x1970, KEY_SHIFT_P = 0x1950, KEY_H = 0x2368;
constexpr int TICKS_PER_SECOND = 18;  // 18.2: whole seconds are a tick short or long

class PartySessionTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Read by the party when it opens, so it must be set before any test sends P. It keeps the
        // server on loopback.
        setenv("CANTOVO_PARTY_LISTEN", "127.0.0.1", 1);
        output_config = OutputConfig{7, 8000};
        mod_init();
        tick_install();
        // The latest step in these tests is at tick 394 (14 + 180 + 200), so 3000 is reached only
        // if a test never quits.
        headless_set_tick_limit(3000);
        // Three titles, of which only the first two get a song file, because the tests sing only
        // songs 0 and 1.
        show_play_screen(numbered_catalogue(3));
        for (const char* m : {"m0", "m1"}) {
            ASSERT_TRUE(mod_write_file(std::string(m) + ".mod", fixture_four_tones(8)));
            // One line, then the end marker a few seconds on.
            write_file(std::string(m) + ".lyr", "0\r\nLa la\r\n300\r\n@ END-SONG @\r\n");
        }
        ASSERT_EQ(ptr_reset(), 0);
        ptr_show();
    }
    void TearDown() override {
        app_shutdown();
        ScreenTest::TearDown();
    }

    // Comes back only once the loop has ended, so every headless_at step has to be set before this
    // is called.
    static int run_loop() { return exit_code_of([] { app_play_loop(); }); }

    // The port of the guests' address printed when the party opened.
    static int port() {
        const std::string& out = headless_stdout();
        size_t colon = out.find(":", out.find("127.0.0.1"));
        return colon == std::string::npos ? 0 : std::atoi(out.c_str() + colon + 1);
    }
    // ... when it last opened.
    static int last_port() {
        const std::string& out = headless_stdout();
        size_t at = out.rfind("http://127.0.0.1:", out.rfind("/host?k="));
        return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 17);
    }

    static int add_song(int song, const std::string& singer) {
        return http_call(last_port(), "POST", "/api/queue",
                         "{\"song\": " + std::to_string(song) + ", \"singer\": \"" + singer + "\", \"key\": 0}")
            .status;
    }

    static int lyric_window_pixels(uint8_t colour) {
        int n = 0;
        for (int y = 15 * 16; y < 28 * 16; ++y)
            for (int x = 2 * 8; x < 78 * 8; ++x) n += frame()[y * VGA_WIDTH + x] == colour;
        return n;
    }

    // The window covers rows 15 to 27 and columns 2 to 77, so 13 * 16 by 76 * 8 = 126464 pixels,
    // all of which must have colour 0.
    static bool window_blank() { return lyric_window_pixels(0) == 13 * 16 * 76 * 8; }
};

TEST_F(PartySessionTest, POpensThePartyAndPClosesIt) {
    ASSERT_TRUE(window_blank());
    // The steps run by their tick and not in the order written here: P at 5, the panel at 19, the
    // guest and the second P at 20, the last look at 40.
    std::string before_close_caption;
    int served = 0, refused_after = 0;
    headless_at(5, [] { headless_queue_key(KEY_P); });
    headless_at(20, [&] {
        before_close_caption = headless_caption();
        httplib::Client guest("127.0.0.1", port());
        auto page = guest.Get("/");
        served = page ? page->status : -1;
        headless_queue_key(KEY_SHIFT_P);
    });
    headless_at(40, [&] {
        // Our host link: another test's party may have taken the port since,
        // but only ours would take this token.
        const std::string& out = headless_stdout();
        std::string link = out.substr(out.find('\n') + 1);
        link = link.substr(link.find("/host?k="), link.find('\n') - link.find("/host?k="));
        httplib::Client guest("127.0.0.1", port());
        guest.set_connection_timeout(1);
        auto answer = guest.Get(link);
        refused_after = answer && answer->status == 200 ? 1 : 0;
        headless_request_quit();
    });
    std::string panel_text;
    headless_at(19, [&] {
        EXPECT_GT(lyric_window_pixels(15), 100 * 100) << "a QR code, in white and black";
        EXPECT_TRUE(shows_text(32, 16, "Sing with us!", 15, 0)) << "beside the code";
    });
    EXPECT_EQ(run_loop(), 0);
    const std::string& out = headless_stdout();
    ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    std::string guests = "http://127.0.0.1:" + std::to_string(port()) + "/";
    EXPECT_EQ(out.substr(0, guests.size() + 1), guests + "\n");
    EXPECT_TRUE(out.substr(guests.size() + 1).starts_with(guests + "host?k="));
    // Two addresses, the 7 characters of "host?k=", 32 hex digits of 4 bits each, and two
    // newlines.
    EXPECT_EQ(out.size(), 2 * guests.size() + 7 + 32 + 2) << "a 128-bit token in hex";
    EXPECT_EQ(before_close_caption, "Cantovo - party at " + guests);
    EXPECT_EQ(served, 200);
    EXPECT_EQ(refused_after, 0) << "the server is gone once closed";
    EXPECT_EQ(headless_caption(), "Cantovo");
    EXPECT_TRUE(window_blank()) << "the panel goes with the party";
}

TEST_F(PartySessionTest, TheFirstSongAddedStartsAfterTheCountdownInItsSingersKey) {
    key_tempo_set_key(1);
    int status = 0;
    bool counted = false;
    struct Seen {
        bool playing;
        int16_t selected, key;
        std::string caption;
    } at_start{}, after_song{};
    headless_at(2, [] { headless_queue_key(KEY_P); });
    headless_at(10, [&] {
        httplib::Client guest("127.0.0.1", port());
        auto r = guest.Post("/api/queue", R"({"song": 1, "singer": "Ann", "key": -2})", "application/json");
        status = r ? r->status : -1;
    });
    // Nine seconds on, the countdown still runs; ten on, the song plays.
    headless_at(10 + 9 * TICKS_PER_SECOND, [&] { counted = !app_state.playing; });
    headless_at(14 + 10 * TICKS_PER_SECOND, [&] {
        at_start = {app_state.playing != 0, song_list_view.selected_entry, key_tempo.key, headless_caption()};
    });
    headless_at(14 + 10 * TICKS_PER_SECOND + 200, [&] {
        after_song = {app_state.playing != 0, song_list_view.selected_entry, key_tempo.key, headless_caption()};
        headless_request_quit();
    });
    headless_at(12, [&] {
        EXPECT_TRUE(shows_text(32, 19, "Up next: Ann - Title 1", 14, 0));
        EXPECT_TRUE(shows_text(32, 20, "Starts in 10 s, key -2", 15, 0));
    });
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(status, 201);
    EXPECT_TRUE(counted);
    EXPECT_TRUE(at_start.playing);
    EXPECT_EQ(at_start.selected, 1) << "the song's entry selected, as a click would";
    EXPECT_EQ(at_start.key, -2);
    std::string party_part = "party at http://127.0.0.1:" + std::to_string(port()) + "/";
    EXPECT_EQ(at_start.caption, "Cantovo - key -2, " + party_part);
    EXPECT_FALSE(after_song.playing) << "the end marker ended it";
    EXPECT_EQ(after_song.key, 1) << "the key it had before";
    EXPECT_EQ(after_song.caption, "Cantovo - key +1, " + party_part);
    EXPECT_TRUE(read_file("Cantovo.QUE").ends_with("\nend\n"));
    EXPECT_EQ(read_file("Cantovo.QUE").find("Ann"), std::string::npos)
        << "sung, and gone from the saved turns with her song: " << read_file("Cantovo.QUE");
}

// A party's song sung with the score on: the score's line names the singer
// the party set, and the panel between songs shows what the song scored. A
// song played by a click after it is nobody's.
TEST_F(PartySessionTest, AScoredPartySongNamesItsSinger) {
    constexpr uint16_t KEY_S = 0x1F73;
    // The singer sings the tune: channel 4's held tone, from the start.
    const double hz = fixture_tone_hz(FIXTURE_PERIODS[3]);
    headless_set_mic([hz](int64_t frame) { return 0.3f * static_cast<float>(std::sin(2 * M_PI * hz * frame / 48000.0)); });
    headless_at(2, [] {
        headless_queue_key(KEY_S);
        headless_queue_key(KEY_P);
    });
    headless_at(10, [&] {
        httplib::Client guest("127.0.0.1", port());
        guest.Post("/api/queue", "{\"song\": 0, \"singer\": \"Zo\xC3\xA9\", \"key\": 0}", "application/json");
    });
    const uint32_t after_song = 14 + 10 * TICKS_PER_SECOND + 200;
    std::string result;
    headless_at(after_song, [&] {
        // The summary of the line the score kept: "SCORE WORD (HIT/TOTAL notes)".
        std::string sco = read_file("Cantovo.SCO");
        // The name in the console's encoding, as the title beside it.
        size_t singer = sco.find("\tTitle 0\tZo\x82\t");
        ASSERT_NE(singer, std::string::npos) << sco;
        size_t score_at = singer + 13, tab = sco.find('\t', score_at), end = sco.find_first_of("\t\r", tab + 1);
        int score = std::stoi(sco.substr(score_at, tab - score_at));
        result = std::to_string(score) + " " + score_word(score) + " (" + sco.substr(tab + 1, end - tab - 1) + " notes)";
        EXPECT_TRUE(shows_text(32, 20, result, 15, 0) || shows_text(32, 21, result, 15, 0) ||
                    shows_text(32, 22, result, 15, 0))
            << "the panel shows " << result;
    });
    // Play by a click: the song is scored for nobody.
    headless_at(after_song + 10, [] { headless_set_mouse(460, 160, 1); });
    headless_at(after_song + 11, [] { headless_set_mouse(460, 160, 0); });
    headless_at(after_song + 110, [] { headless_request_quit(); });
    EXPECT_EQ(run_loop(), 0);
    std::string sco = read_file("Cantovo.SCO");
    size_t first_end = sco.find("\r\n");
    ASSERT_NE(first_end, std::string::npos) << sco;
    EXPECT_NE(sco.find("\tTitle 0\t-\t", first_end), std::string::npos) << sco;
    EXPECT_NE(result, "");
}

// A skip names the song it means. One for a song that ended by itself
// before the main line took the skip drops nothing of the next singer's;
// one that follows a Start now does not end the song just started.
TEST_F(PartySessionTest, ASkipForASongAlreadyOverEndsNothingElse) {
    auto host = [] {
        const std::string& out = headless_stdout();
        size_t k = out.find("?k=") + 3;
        return httplib::Headers{{"Authorization", "Bearer " + out.substr(k, 32)}};
    };
    auto post = [&](const char* path, const std::string& body, bool as_host) {
        httplib::Client c("127.0.0.1", port());
        auto r = as_host ? c.Post(path, host(), body, "application/json") : c.Post(path, body, "application/json");
        return r ? r->status : -1;
    };
    auto singing = [] {
        httplib::Client c("127.0.0.1", port());
        auto r = c.Get("/api/state");
        if (!r) return std::string("?");
        size_t at = r->body.find("\"singer\":\"", r->body.find("\"now\":{"));
        return r->body.find("\"now\":null") != std::string::npos ? std::string("nobody")
                                                                   : r->body.substr(at + 10, 3);
    };
    std::vector<int> statuses;
    std::string after_first, after_second;
    bool first_played = false, second_played = false;
    headless_at(2, [] { headless_queue_key(KEY_P); });
    headless_at(10, [&] {
        for (const char* who : {"Ann", "Bob", "Cid"}) {
            std::string song = who[0] == 'B' ? "1" : "0";
            statuses.push_back(post("/api/queue", "{\"song\": " + song + ", \"singer\": \"" + who + "\"}", false));
        }
    });
    const uint32_t ann_plays = 14 + 10 * TICKS_PER_SECOND + 20;
    headless_at(ann_plays, [&] {
        first_played = app_state.playing && singing() == "Ann";
        statuses.push_back(post("/api/skip", R"({"entry": 1})", true));
        play_stop();  // her song ends by itself before the main line takes the skip
    });
    headless_at(ann_plays + 10, [&] { after_first = singing(); });
    const uint32_t bob_plays = ann_plays + 14 + 10 * TICKS_PER_SECOND;
    headless_at(bob_plays, [&] {
        second_played = app_state.playing && singing() == "Bob";
        statuses.push_back(post("/api/start", "", true));
        statuses.push_back(post("/api/skip", R"({"entry": 2})", true));
    });
    headless_at(bob_plays + 10, [&] {
        after_second = singing();
        headless_request_quit();
    });
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(statuses, (std::vector<int>{201, 201, 201, 202, 202, 202}));
    EXPECT_TRUE(first_played);
    EXPECT_EQ(after_first, "nobody") << "Bob's song waits for its countdown, not dropped";
    EXPECT_TRUE(second_played) << "Bob's song played after all";
    EXPECT_EQ(after_second, "Cid") << "Start now started Cid's; the skip for Bob's left it playing";
}

// The stage the hear-yourself and scoring flows would fill: their actions
// recorded, and the view they keep changed as the real ones would.
StageView flow_view;
std::vector<std::string> flow_calls;
void flow_set_mic(bool on, int level, uint8_t echo) {
    flow_calls.push_back("mic " + std::to_string(on) + " " + std::to_string(level) + " " + std::to_string(echo));
    flow_view.mic_on = on;
    flow_view.mic_level_percent = static_cast<int16_t>(level);
    flow_view.mic_echo = echo;
}
void flow_set_score_level(uint8_t level) {
    flow_calls.push_back("score " + std::to_string(level));
    flow_view.score_level = level;
}

// The host's page sets hear yourself and the scoring level through the
// stage's actions, each setting with the others as they are, and the pages
// see the values; a stage without them offers neither.
TEST_F(PartySessionTest, TheHostsMicrophoneAndScoringCommandsReachTheStage) {
    StageActions acts = app_stage().act;
    ASSERT_EQ(acts.set_mic, nullptr) << "the app has no such flow yet";
    flow_view = app_stage().view;
    acts.set_mic = flow_set_mic;
    acts.set_score_level = flow_set_score_level;
    Stage stage{flow_view, acts};
    party_open(stage);
    ASSERT_TRUE(party_is_open());
    const std::string& out = headless_stdout();
    httplib::Headers as_host{{"Authorization", "Bearer " + out.substr(out.find("?k=") + 3, 32)}};
    httplib::Client c("127.0.0.1", port());
    auto state = [&] { return nlohmann::json::parse(c.Get("/api/state")->body); };
    EXPECT_EQ(state()["mic"], nlohmann::json::parse(R"({"echo": "off", "level": 100, "on": false})"));
    EXPECT_EQ(state()["score_level"], "normal");
    EXPECT_EQ(c.Post("/api/mic", as_host, R"({"on": true, "level": 150})", "application/json")->status, 202);
    EXPECT_EQ(c.Post("/api/mic", as_host, R"({"echo": "hall"})", "application/json")->status, 202);
    EXPECT_EQ(c.Post("/api/score", as_host, R"({"level": "hard"})", "application/json")->status, 202);
    party_pass(stage);
    EXPECT_EQ(flow_calls, (std::vector<std::string>{"mic 1 100 0", "mic 1 150 0", "mic 1 150 2", "score 2"}));
    EXPECT_EQ(state()["mic"], nlohmann::json::parse(R"({"echo": "hall", "level": 150, "on": true})"));
    EXPECT_EQ(state()["score_level"], "hard");
    party_close(stage);

    size_t said = headless_stdout().size();
    party_open(app_stage());
    std::string second = headless_stdout().substr(said);
    httplib::Client again("127.0.0.1", std::atoi(second.c_str() + second.find(":", 5) + 1));
    auto plain = nlohmann::json::parse(again.Get("/api/state")->body);
    EXPECT_TRUE(plain["mic"].is_null()) << "the player has no microphone control yet";
    EXPECT_EQ(plain["score_level"], "normal") << "the player's own level";
    party_close(app_stage());
}

// H shows the host's link between songs only: for 15 s, or until H again;
// during a song it stays off the screen and the title says when it shows.
TEST_F(PartySessionTest, HShowsTheHostLinkBetweenSongsAndHAgainHidesIt) {
    std::string guests_code, host_code, hidden_code, again_code, back_code, song_caption, after_caption;
    int white_during_song = -1;
    auto code_pixels = [] {
        std::string pixels;
        for (int y = 15 * 16; y < 28 * 16; ++y) pixels.append(reinterpret_cast<const char*>(frame()) + y * VGA_WIDTH + 16, 200);
        return pixels;
    };
    headless_at(2, [] { headless_queue_key(KEY_P); });
    headless_at(10, [&] {
        guests_code = code_pixels();
        headless_queue_key(KEY_H);
    });
    headless_at(14, [&] {
        host_code = code_pixels();
        EXPECT_TRUE(shows_text(32, 16, "For the host's eyes only:", 14, 0));
        headless_queue_key(KEY_H);
    });
    headless_at(18, [&] {
        hidden_code = code_pixels();
        headless_queue_key(KEY_H);
    });
    headless_at(22, [&] { again_code = code_pixels(); });
    headless_at(12 + 14 * TICKS_PER_SECOND, [&] { EXPECT_EQ(code_pixels(), host_code) << "still there at 14 s"; });
    headless_at(24 + 15 * TICKS_PER_SECOND, [&] {
        back_code = code_pixels();
        headless_set_mouse(460, 160, 1);  // Play
    });
    headless_at(25 + 15 * TICKS_PER_SECOND, [] { headless_set_mouse(460, 160, 0); });
    headless_at(30 + 15 * TICKS_PER_SECOND, [] { headless_queue_key(KEY_H); });
    headless_at(40 + 15 * TICKS_PER_SECOND, [&] {
        white_during_song = lyric_window_pixels(15);
        song_caption = headless_caption();
    });
    // The song's end marker is 300 units (54 ticks) in.
    headless_at(100 + 15 * TICKS_PER_SECOND, [&] {
        after_caption = headless_caption();
        headless_request_quit();
    });
    EXPECT_EQ(run_loop(), 0);
    EXPECT_NE(guests_code, host_code);
    EXPECT_EQ(hidden_code, guests_code) << "H again: the guests' code";
    EXPECT_EQ(again_code, host_code);
    EXPECT_EQ(back_code, guests_code) << "the guests' code again after 15 s";
    EXPECT_LT(white_during_song, 76 * 8 * 16) << "no code over the song, only its words";
    std::string party_part = "party at http://127.0.0.1:" + std::to_string(port()) + "/";
    EXPECT_EQ(song_caption, "Cantovo - " + party_part + " (the host's link between songs)");
    EXPECT_EQ(after_caption, "Cantovo - " + party_part);
}

// The countdown named Ann: a newcomer's first song joins after hers, and
// her song starts when the countdown said.
TEST_F(PartySessionTest, AnAnnouncedSingerKeepsTheirPlace) {
    // Ann alone sang the round just ended: the turn is past the rotation's end.
    write_file("Cantovo.QUE", "cantovo-queue 1\nturn 1\nnext 3\nsinger Ann\nsong 2 0 - m1.mod\nend\n");
    int added = 0;
    bool counting_on = false;
    int16_t sung = -1;
    headless_at(2, [] { headless_queue_key(KEY_P); });
    headless_at(12, [&] {
        EXPECT_TRUE(shows_text(32, 19, "Up next: Ann - Title 1", 14, 0));
        added = add_song(0, "Ivy");
    });
    headless_at(30, [&] {
        EXPECT_TRUE(shows_text(32, 19, "Up next: Ann - Title 1", 14, 0)) << "Ann stays next";
        EXPECT_TRUE(shows_text(32, 21, "Then: Ivy - Title 0", 7, 0));
    });
    headless_at(4 + 9 * TICKS_PER_SECOND, [&] { counting_on = !app_state.playing; });
    headless_at(8 + 10 * TICKS_PER_SECOND, [&] {
        sung = app_state.playing ? song_list_view.selected_entry : -1;
        headless_request_quit();
    });
    EXPECT_EQ(run_loop(), 0);
    EXPECT_EQ(added, 201);
    EXPECT_TRUE(counting_on);
    EXPECT_EQ(sung, 1) << "Ann's song, on the countdown's first time";
}

// While a party's song plays, who sings it above the lyrics and the next
// two below them; blank between songs, and nothing of it with the party
// closed. Closing and opening the party mid-song keeps the singer.
TEST_F(PartySessionTest, TheScreenNamesTheSingerAndTheNextTwoThroughTheSong) {
    write_file("Cantovo.QUE",
               "cantovo-queue 1\nturn 0\nnext 4\nsinger Ann\nsong 1 0 - m1.mod\nsinger Ivy\nsong 2 0 - m0.mod\n"
               "singer Bob\nsong 3 -2 - m1.mod\nend\n");
    const uint32_t start = 4 + 10 * TICKS_PER_SECOND;  // Ann's song plays from about here
    std::string state;
    headless_at(2, [] { headless_queue_key(KEY_P); });
    headless_at(start + 5, [&] {
        ASSERT_TRUE(app_state.playing);
        EXPECT_TRUE(shows_text(2, 14, "Now singing: Ann - Title 1", 14, 0));
        EXPECT_TRUE(shows_text(2, 28, "Next: Ivy - Title 0   Then: Bob - Title 1", 11, 0));
        EXPECT_TRUE(shows_text(2, 15, "La la", 15, 1)) << "the lyrics where they were";
        headless_queue_key(KEY_P);
    });
    headless_at(start + 8, [&] {
        EXPECT_TRUE(filled(2, 14, 0) && filled(40, 28, 0)) << "with the party closed, as without one";
        headless_queue_key(KEY_P);
    });
    headless_at(start + 14, [&] {
        EXPECT_TRUE(shows_text(2, 14, "Now singing: Ann - Title 1", 14, 0)) << "the singer kept";
        state = http_call(last_port(), "GET", "/api/state").body;
        add_song(0, "Cy");
    });
    headless_at(start + 20, [&] {
        EXPECT_TRUE(shows_text(2, 28, "Next: Ivy - Title 0   Then: Bob - Title 1", 11, 0)) << "Cy comes after";
    });
    headless_at(start + 70, [&] {
        ASSERT_FALSE(app_state.playing);
        for (int col : {2, 20, 77}) EXPECT_TRUE(filled(col, 14, 0) && filled(col, 28, 0)) << col;
        headless_request_quit();
    });
    EXPECT_EQ(run_loop(), 0);
    EXPECT_NE(state.find("\"singer\":\"Ann\""), std::string::npos) << state;
}

// A song whose files are missing, saved as the one being sung when the
// player ended: one line on the panel and on standard error, out of the
// queue, and the next singer's song is named and played.
TEST_F(PartySessionTest, ASongThatCannotPlayIsTakenOutAndThePartyGoesOn) {
    write_file("Cantovo.QUE", "cantovo-queue 1\nturn 1\nnext 3\nsinger Ann\nsinger Bob\nsong 2 0 - m1.mod\n"
                              "now 1 0 - m2.mod Ann\nend\n");
    testing::internal::CaptureStderr();
    int16_t sung = -1;
    std::string saved;
    headless_at(2, [] { headless_queue_key(KEY_P); });
    headless_at(12, [&] {
        EXPECT_TRUE(shows_text(32, 19, "Up next: Bob - Title 1", 14, 0));
        EXPECT_TRUE(shows_text(32, 22, "Cannot play: Ann - Title 2", 12, 0));
    });
    headless_at(8 + 10 * TICKS_PER_SECOND, [&] {
        sung = app_state.playing ? song_list_view.selected_entry : -1;
        headless_request_quit();
    });
    EXPECT_EQ(run_loop(), 0) << "the program goes on";
    app_shutdown();  // the saver's last write done
    saved = read_file("Cantovo.QUE");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Party: cannot play Title 2 for Ann: m2.lyr cannot be opened; taken out of the queue\n");
    EXPECT_EQ(saved.find("m2.mod"), std::string::npos) << saved;
    EXPECT_EQ(sung, 1);
}

TEST_F(PartySessionTest, RecordModeHasNoParty) {
    app_state.record_mode = 1;
    EXPECT_FALSE(app_handle_key(KEY_P));
    EXPECT_FALSE(party_is_open());
    EXPECT_EQ(headless_stdout(), "");
    app_state.record_mode = 0;
}

}  // namespace
