// The search's keys on the play screen: what opens it, the play screen's
// keys typed as text while it is open, Esc and Enter, Play closing it, and
// no search while a scored song's lane covers the list.
#include <gtest/gtest.h>

#include <string>

#include "app/app_stage.h"
#include "app/key_tempo.h"
#include "app/search_keys.h"
#include "catalog/song_search.h"
#include "party/party_session.h"
#include "platform/kbd.h"
#include "sing/sing_session.h"
#include "support/mod_fixtures.h"
#include "screen/screen_fixture.h"

namespace {

constexpr uint16_t LEFT = 1;
constexpr uint16_t KEY_SLASH = 0x352F;   // the main keyboard's and the keypad's
constexpr uint16_t KEY_CTRL_F = 0x2106;
constexpr uint16_t KEY_ENTER = 0x1C0D;
constexpr uint16_t KEY_PLUS = 0x0D2B;

uint16_t word_of(char c) { return static_cast<uint16_t>(c); }  // a character, scan code aside

class SearchKeysTest : public PlayScreenTest {
protected:
    void SetUp() override {
        PlayScreenTest::SetUp();
        show_play_screen(numbered_catalogue(25));
        for (const char* name : {"m0", "m12"}) {
            ASSERT_TRUE(mod_write_file(std::string(name) + ".mod", fixture_four_tones(4)));
            write_file(std::string(name) + ".lyr", std::string("0\n") + name + " sings first\n");
        }
        ASSERT_EQ(ptr_reset(), 0);
        ptr_show();
    }
};

TEST_F(SearchKeysTest, OpenedByItsKeysItTakesThePlayScreensKeysAsText) {
    for (uint16_t opener : {KEY_SLASH, KEY_CTRL_F}) {
        SCOPED_TRACE(opener);
        EXPECT_TRUE(app_handle_key(opener));
        EXPECT_TRUE(song_search.open);
        EXPECT_TRUE(headless_text_input());
        // +, -, [, ], P, H, S, C, space and / are text here.
        for (char c : std::string("+-[]PHSC /x")) EXPECT_TRUE(app_handle_key(word_of(c))) << c;
        EXPECT_TRUE(search_keys_handle_text(U'\u00E9'));
        EXPECT_EQ(song_search.query, U"+-[]PHSC /x\u00E9");
        EXPECT_EQ(key_tempo.key, 0);
        EXPECT_EQ(key_tempo.tempo_percent, 100);
        EXPECT_FALSE(party_is_open());
        EXPECT_FALSE(sing_is_on());
        EXPECT_TRUE(app_handle_key(KEY_CTRL_F)) << "taken, and nothing done";
        EXPECT_TRUE(app_handle_key(0x3B00));    // F1 too
        EXPECT_TRUE(app_handle_key(KEY_ESC));
        EXPECT_FALSE(song_search.open);
        EXPECT_FALSE(headless_text_input());
    }
    // Closed, the keys are the play screen's again, and text is no one's.
    EXPECT_FALSE(search_keys_handle_text(U'a'));
    EXPECT_TRUE(app_handle_key(KEY_PLUS));
    EXPECT_EQ(key_tempo.key, 1);
}

TEST_F(SearchKeysTest, TypedEnterThenPlayPlaysTheTitleFound) {
    // Through the play loop: / and "12" typed, Up and Down, Enter, then a click on Play.
    std::u32string lyric;
    int16_t selected = -1;
    bool open_while_playing = true;
    uint32_t t0 = headless_now() + 5;
    headless_at(t0, [] {
        headless_queue_key(KEY_SLASH);
        headless_queue_text(U'1');
        headless_queue_key(0x0332);  // the 2 key's word: any back-end's characters do
        headless_queue_key(0x5000);  // Down: the one found stays
        headless_queue_key(0x4800);
        headless_queue_key(KEY_ENTER);
    });
    headless_at(t0 + 10, [] { headless_set_mouse(450, 160, LEFT); });
    headless_at(t0 + 11, [] { headless_set_mouse(450, 160, 0); });
    headless_at(t0 + 30, [&] {
        selected = song_list_view.selected_entry;
        open_while_playing = song_search.open;
        if (lyric_list.line_count > 0)
            lyric = std::u32string(lyric_list.lines[0], lyric_list.lines[0] + 14);
    });
    headless_at(t0 + 40, [] { headless_request_quit(); });
    EXPECT_EQ(exit_code_of([] { app_play_loop(); }), 0);
    EXPECT_EQ(selected, 12);
    EXPECT_FALSE(open_while_playing);
    EXPECT_EQ(lyric, U"m12 sings firs");
}

TEST_F(SearchKeysTest, PlayClosesTheSearchKeepingTheSelection) {
    ASSERT_TRUE(app_handle_key(KEY_SLASH));
    for (char c : std::string("12")) app_handle_key(word_of(c));
    ASSERT_EQ(song_list_view.selected_entry, 12);
    play_start();
    EXPECT_TRUE(app_state.playing);
    EXPECT_FALSE(song_search.open);
    EXPECT_FALSE(headless_text_input());
    EXPECT_EQ(song_list_view.selected_entry, 12);
    EXPECT_EQ(song_list_view.top_entry, 12);
    // While an unscored song plays the search opens as before.
    EXPECT_TRUE(app_handle_key(KEY_SLASH));
    EXPECT_TRUE(song_search.open);
    app_handle_key(KEY_ESC);
    play_stop();
}

TEST_F(SearchKeysTest, NoSearchWhileAScoredSongPlays) {
    ASSERT_TRUE(sing_handle_key(app_stage(), 's'));
    ASSERT_TRUE(sing_is_on());
    play_start();
    EXPECT_FALSE(app_handle_key(KEY_SLASH));
    EXPECT_FALSE(song_search.open);
    play_stop();
    EXPECT_TRUE(app_handle_key(KEY_SLASH));
    EXPECT_TRUE(song_search.open);
    app_handle_key(KEY_ESC);
    sing_handle_key(app_stage(), 's');
}

}  // namespace
