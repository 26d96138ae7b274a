// The play screen's search on the screen: its line under the list, the list
// of the titles found (rows, highlight, thumb, clicks, scrolling over them),
// Enter, Esc and an empty query, and the list as it was once it closes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalog/song_search.h"
#include "screen/screen_fixture.h"

namespace {

constexpr int BLACK = 0, BLUE = 1, CYAN = 3, WHITE = 15;

class SongSearchTest : public ScreenTest {
protected:
    static void type(const std::u32string& text) {
        for (char32_t c : text) ASSERT_TRUE(cat_search_type(c));
    }

    // The ten rows show these entries from place top, the selected entry on
    // its bar; the thumb on track row thumb_row.
    static void expect_list(const std::vector<int16_t>& listed, int top, int thumb_row) {
        for (int k = 0; k < 10; ++k) {
            int row = k + 2;
            if (top + k >= static_cast<int>(listed.size())) {
                for (int col = 2; col <= 50; ++col)
                    EXPECT_TRUE(filled(col, row, BLUE)) << "row " << row;
                continue;
            }
            int16_t entry = listed[static_cast<size_t>(top + k)];
            int bg = entry == song_list_view.selected_entry ? BLACK : BLUE;
            std::string title = catalogue.titles[entry];
            EXPECT_TRUE(shows_text(2, row, title, WHITE, bg))
                << "entry " << entry << " at row " << row;
            for (int col = 2 + static_cast<int>(title.size()); col <= 49; ++col)
                EXPECT_TRUE(filled(col, row, bg)) << "row " << row << " column " << col;
        }
        for (int row = 3; row <= 10; ++row)
            EXPECT_TRUE(shows(51, row, row == thumb_row ? 254 : 176, WHITE, CYAN))
                << "track row " << row;
    }

    static std::vector<int16_t> every_entry() {
        std::vector<int16_t> all;
        for (int16_t i = 0; i < catalogue.entry_count; ++i) all.push_back(i);
        return all;
    }

    // The search's line: the prompt, what is typed on the cyan field with
    // the caret after it, and the count ending at column 49.
    static void expect_line(const std::string& typed, const std::string& count) {
        EXPECT_TRUE(shows_text(2, 12, "Find:", WHITE, BLUE));
        EXPECT_TRUE(shows_text(8, 12, typed + "_", WHITE, CYAN));
        for (int col = 8 + static_cast<int>(typed.size()) + 1; col <= 36; ++col)
            EXPECT_TRUE(filled(col, 12, CYAN)) << "field column " << col;
        int count_column = 50 - static_cast<int>(count.size());
        for (int col = 37; col < count_column; ++col) EXPECT_TRUE(filled(col, 12, BLUE)) << col;
        EXPECT_TRUE(shows_text(count_column, 12, count, WHITE, BLUE));
        EXPECT_TRUE(filled(50, 12, BLUE));
    }

    static std::vector<uint8_t> snapshot() { return {frame(), frame() + VGA_WIDTH * VGA_HEIGHT}; }
};

TEST_F(SongSearchTest, OpeningDrawsTheLineAndEscPutsEverythingBack) {
    show_play_screen(numbered_catalogue(25));
    cat_page_down();
    cat_select_at(2, 4);  // entry 12
    std::vector<uint8_t> before = snapshot();

    cat_search_open();
    EXPECT_TRUE(song_search.open);
    expect_line("", "");
    // Nothing but row 12 changed.
    std::vector<uint8_t> opened = snapshot();
    for (int y = 0; y < VGA_HEIGHT; ++y) {
        if (y / 16 == 12) continue;
        ASSERT_EQ(std::memcmp(&opened[y * VGA_WIDTH], &before[y * VGA_WIDTH], VGA_WIDTH), 0)
            << "pixel row " << y;
    }

    type(U"2");
    EXPECT_EQ(song_list_view.selected_entry, 2);
    cat_search_cancel();
    EXPECT_FALSE(song_search.open);
    EXPECT_EQ(song_list_view.shown, nullptr);
    EXPECT_EQ(song_list_view.top_entry, 10);
    EXPECT_EQ(song_list_view.selected_entry, 12);
    EXPECT_EQ(snapshot(), before) << "the screen as it was before the search";

    // Also with the selection out of view: the list stands where it stood.
    cat_page_down();
    before = snapshot();
    cat_search_open();
    type(U"x");
    cat_search_cancel();
    EXPECT_EQ(song_list_view.top_entry, 15);
    EXPECT_EQ(song_list_view.selected_entry, 12);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(SongSearchTest, TheListHoldsTheTitlesFoundAndWorksOverThem) {
    show_play_screen(numbered_catalogue(25));
    cat_search_open();
    type(U"1");
    const std::vector<int16_t> found = {1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21};
    EXPECT_EQ(song_search.found, found);
    EXPECT_EQ(song_list_view.selected_entry, 1) << "the first found is selected";
    expect_list(found, 0, 3);
    expect_line("1", "12 found");

    // The arrows and the track scroll over the twelve; a click selects the
    // title on its row.
    cat_scroll_down_one();
    expect_list(found, 1, 4);
    cat_page_up();
    cat_page_down();
    EXPECT_EQ(song_list_view.top_entry, 2);
    expect_list(found, 2, 10);
    expect_line("1", "12 found");
    cat_select_at(2, 2 + 3);  // the sixth found
    EXPECT_EQ(song_list_view.selected_entry, 14);
    expect_list(found, 2, 10);
    cat_select_at(2, 11);     // the last
    EXPECT_EQ(song_list_view.selected_entry, 21);

    // Typing on narrows them, from the top.
    type(U"9");
    EXPECT_EQ(song_search.found, std::vector<int16_t>{19});
    EXPECT_EQ(song_list_view.top_entry, 0);
    expect_list({19}, 0, 3);
    expect_line("19", "1 found");
    cat_search_erase();
    expect_list(found, 0, 3);

    // Enter: the whole list, the title chosen in view, the line gone.
    cat_select_at(2, 7);  // the sixth found again
    ASSERT_TRUE(cat_search_choose());
    EXPECT_FALSE(song_search.open);
    EXPECT_EQ(song_list_view.selected_entry, 14);
    EXPECT_EQ(song_list_view.top_entry, 14);
    expect_list(every_entry(), 14, 7);
    for (int col = 2; col <= 50; ++col) EXPECT_TRUE(filled(col, 12, BLUE)) << col;
}

TEST_F(SongSearchTest, NoMatchEmptyQueryAndAFullField) {
    show_play_screen(numbered_catalogue(25));
    cat_search_open();
    type(U"x");
    EXPECT_TRUE(song_search.found.empty());
    expect_list({}, 0, 3);
    expect_line("x", "no match");
    EXPECT_EQ(song_list_view.selected_entry, 0) << "the selection stays";
    cat_select_at(2, 2);
    EXPECT_FALSE(cat_search_choose()) << "Enter with nothing found";
    EXPECT_TRUE(song_search.open);

    // Taken back to nothing: the list as it was, and Enter is Esc.
    cat_search_erase();
    expect_list(every_entry(), 0, 3);
    expect_line("", "");
    cat_search_erase();
    EXPECT_TRUE(cat_search_choose());
    EXPECT_FALSE(song_search.open);

    // The field holds 28 cells; a Chinese character takes two.
    cat_search_open();
    type(std::u32string(27, U'a'));
    EXPECT_FALSE(cat_search_type(U'\u4E24'));
    EXPECT_TRUE(cat_search_type(U'a'));
    EXPECT_FALSE(cat_search_type(U'a'));
    EXPECT_EQ(song_search.query.size(), 28u);
    expect_line(std::string(28, 'a'), "no match");
}

TEST_F(SongSearchTest, StepsThroughTheFoundAndCloseKeepsTheSelection) {
    show_play_screen(numbered_catalogue(40));
    cat_search_open();
    type(U"2");  // 2, 12, 20..29, 32: thirteen
    ASSERT_EQ(song_search.found.size(), 13u);
    const std::vector<int16_t> found = song_search.found;
    cat_search_step(-1);
    EXPECT_EQ(song_list_view.selected_entry, 2) << "the first stays first";
    for (int i = 0; i < 10; ++i) cat_search_step(1);
    EXPECT_EQ(song_list_view.selected_entry, found[10]);
    EXPECT_EQ(song_list_view.top_entry, 3) << "the view follows, as far as it goes";
    expect_list(found, 3, 10);
    for (int i = 0; i < 5; ++i) cat_search_step(1);
    EXPECT_EQ(song_list_view.selected_entry, 32);

    cat_search_close();
    EXPECT_FALSE(song_search.open);
    EXPECT_EQ(song_list_view.selected_entry, 32);
    expect_list(every_entry(), 30, 10);
    cat_search_close();  // closed already: nothing
    EXPECT_EQ(song_list_view.top_entry, 30);
}

TEST_F(SongSearchTest, ChineseTitlesByCharactersAndInitials) {
    show_play_screen(
        "a.mod Two Tigers\r\nb.mod \xC1\xBD\xD6\xBB\xC0\xCF\xBB\xA2\r\nc.mod Lullaby\r\n");
    cat_search_open();
    type(U"\u8001\u864E");  // 老虎
    EXPECT_EQ(song_search.found, std::vector<int16_t>{1});
    EXPECT_TRUE(shows(2, 2, 0xC1BD, WHITE, BLACK));  // 两, the first of the title on its bar
    EXPECT_TRUE(shows(8, 12, 0xC0CF, WHITE, CYAN));  // 老, as typed
    EXPECT_TRUE(shows(12, 12, '_', WHITE, CYAN));
    cat_search_erase();
    cat_search_erase();
    type(U"LZLH");
    EXPECT_EQ(song_search.found, std::vector<int16_t>{1});
    EXPECT_EQ(song_list_view.selected_entry, 1);
    ASSERT_TRUE(cat_search_choose());
    EXPECT_EQ(song_list_view.selected_entry, 1);
    EXPECT_EQ(song_list_view.top_entry, 0);
    EXPECT_TRUE(shows_text(2, 2, "Two Tigers", WHITE, BLUE));
    EXPECT_TRUE(shows(2, 3, 0xC1BD, WHITE, BLACK));
    EXPECT_TRUE(shows_text(2, 4, "Lullaby", WHITE, BLUE));
}

}  // namespace
