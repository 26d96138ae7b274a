// The song list panel on the screen: the ten rows, the highlight, scrolling
// by one and by a page, the scroll bar's thumb and selection by cell.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/farheap.h"
#include "screen/screen_fixture.h"

namespace {

constexpr int BLACK = 0, BLUE = 1, CYAN = 3, WHITE = 15;

class SongListTest : public ScreenTest {
protected:
    // Titles as the catalogue holds them, for any catalogue.
    static std::string title_of(int entry) { return catalogue.titles[entry]; }

    // One list row: the entry's title on blue, or on the black bar when it is
    // the selected one; the rest of columns 2..49 in the row's colour, and
    // column 50 always blue.
    static void expect_row(int k) {
        int row = k + 2;
        int entry = song_list_view.top_entry + k;
        if (entry >= catalogue.entry_count) {
            for (int col = 2; col <= 50; ++col)
                EXPECT_TRUE(filled(col, row, BLUE)) << "empty list row " << row;
            return;
        }
        bool selected = entry == song_list_view.selected_entry;
        int bg = selected ? BLACK : BLUE;
        std::string title = title_of(entry);
        EXPECT_TRUE(shows_text(2, row, title, WHITE, bg)) << "entry " << entry << " at row " << row;
        for (int col = 2 + static_cast<int>(title.size()); col <= 49; ++col)
            EXPECT_TRUE(filled(col, row, bg)) << "row " << row << " column " << col;
        EXPECT_TRUE(filled(50, row, BLUE)) << "row " << row;
    }

    static void expect_list() {
        for (int k = 0; k < 10; ++k) expect_row(k);
    }

    // The scroll bar: arrows, track, and the thumb on track row p.
    static void expect_thumb_row(int thumb_row) {
        EXPECT_TRUE(shows(51, 2, 30, WHITE, CYAN));
        EXPECT_TRUE(shows(51, 11, 31, WHITE, CYAN));
        for (int row = 3; row <= 10; ++row)
            EXPECT_TRUE(shows(51, row, row == thumb_row ? 254 : 176, WHITE, CYAN)) << "row " << row;
        EXPECT_EQ(song_list_view.thumb_y, 16 * (thumb_row - 3) + 56);
    }

    static void run(char op) {
        switch (op) {
            case 'd': cat_scroll_down_one(); break;
            case 'u': cat_scroll_up_one(); break;
            case 'D': cat_page_down(); break;
            case 'U': cat_page_up(); break;
            default: FAIL() << "unknown step " << op;
        }
    }

    // A pixel of a colour the panel never uses, to follow what moves.
    static void mark(int col, int row, int dx = 3, int dy = 5) {
        vga_frame()[(row * 16 + dy) * VGA_WIDTH + col * 8 + dx] = 14;
    }
    static bool marked(int col, int row, int dx = 3, int dy = 5) {
        return vga_frame()[(row * 16 + dy) * VGA_WIDTH + col * 8 + dx] == 14;
    }
};

TEST_F(SongListTest, StartShowsTheFirstTenWithTheFirstHighlighted) {
    show_play_screen(numbered_catalogue(25));
    EXPECT_EQ(song_list_view.top_entry, 0);
    EXPECT_EQ(song_list_view.selected_entry, 0);
    expect_list();
    expect_thumb_row(3);
    for (int col = 2; col <= 50; ++col) EXPECT_TRUE(filled(col, 12, BLUE)) << col;
}

TEST_F(SongListTest, ViewAndThumbAfterEachStep) {
    struct Step {
        char op;
        int16_t top;
        int thumb_row;
    };
    struct Case {
        int count;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        // Paging through 25: rows 3, 6, 10, and a third page down does nothing.
        {25, {{'D', 10, 6}, {'D', 15, 10}, {'D', 15, 10}, {'d', 15, 10}, {'U', 5, 5}, {'U', 0, 3},
              {'U', 0, 3}, {'u', 0, 3}}},
        // Page up from 5 returns to 0.
        {25, {{'d', 1, 4}, {'d', 2, 4}, {'d', 3, 4}, {'d', 4, 5}, {'d', 5, 5}, {'U', 0, 3}}},
        // 17 entries: p = 1, 2, 2, 3, 3, 4, then 7 at the last ten.
        {17, {{'d', 1, 4}, {'d', 2, 5}, {'d', 3, 5}, {'d', 4, 6}, {'d', 5, 6}, {'d', 6, 7},
              {'d', 7, 10}, {'d', 7, 10}, {'u', 6, 7}, {'U', 0, 3}, {'D', 7, 10}}},
        // 11 entries: the thumb jumps from row 3 to row 10 and back.
        {11, {{'d', 1, 10}, {'d', 1, 10}, {'u', 0, 3}, {'D', 1, 10}, {'U', 0, 3}}},
        // Ten or fewer: arrows and track do nothing.
        {10, {{'d', 0, 3}, {'D', 0, 3}, {'u', 0, 3}, {'U', 0, 3}}},
        {1, {{'d', 0, 3}, {'D', 0, 3}, {'u', 0, 3}, {'U', 0, 3}}},
        // A long catalogue: the thumb stays inside the track.
        {16350, {{'D', 10, 4}, {'d', 11, 4}, {'u', 10, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " entries");
        catalogue = Catalogue{};
        song_list_view = SongListView{};
        farheap_set_capacity(8u << 20);
        show_play_screen(numbered_catalogue(c.count));
        expect_thumb_row(3);
        std::string done;
        for (const Step& s : c.steps) {
            done += s.op;
            SCOPED_TRACE("after " + done);
            run(s.op);
            EXPECT_EQ(song_list_view.top_entry, s.top);
            expect_thumb_row(s.thumb_row);
            expect_list();
        }
    }
}

TEST_F(SongListTest, ThumbNearTheEndOfALongCatalogue) {
    farheap_set_capacity(8u << 20);
    show_play_screen(numbered_catalogue(600));
    // Page down to the last ten: the thumb passes rows 4..9 and ends on row 10.
    int last_row = 3;
    while (song_list_view.top_entry != 590) {
        cat_page_down();
        int row = (song_list_view.thumb_y - 56) / 16 + 3;
        EXPECT_GE(row, last_row);
        last_row = row;
    }
    expect_thumb_row(10);
    cat_scroll_up_one();
    EXPECT_EQ(song_list_view.top_entry, 589);
    expect_thumb_row(9);  // 589 / 100 + 1 = 6
}

TEST_F(SongListTest, ScrollingByOneMovesThePixelsAndDrawsOneTitle) {
    show_play_screen(numbered_catalogue(25));
    // Marks inside a title cell, in the blue beyond a title, and outside the
    // moved columns; moved pixels carry them along, a redraw would not.
    mark(3, 6);
    mark(45, 5);
    mark(1, 5);
    mark(51, 5);
    cat_scroll_down_one();
    EXPECT_TRUE(marked(3, 5)) << "title pixels moved up a row";
    EXPECT_TRUE(marked(45, 4));
    EXPECT_FALSE(marked(3, 6));
    EXPECT_FALSE(marked(45, 5));
    EXPECT_TRUE(marked(1, 5)) << "column 1 is outside the moved rectangle";
    EXPECT_FALSE(marked(51, 5)) << "the scroll bar is drawn again";
    EXPECT_TRUE(shows_text(2, 11, numbered_title(10), WHITE, BLUE)) << "the one new title";

    cat_scroll_up_one();
    EXPECT_TRUE(marked(3, 6));
    EXPECT_TRUE(marked(45, 5));
    EXPECT_FALSE(marked(45, 4));
    EXPECT_TRUE(marked(1, 5));

    // Moving down drops row 11 and clears row 2 before its title is drawn.
    cat_scroll_down_one();
    mark(40, 11);
    mark(40, 2, 0, 0);
    cat_scroll_up_one();
    EXPECT_TRUE(marked(40, 3, 0, 0));
    EXPECT_FALSE(marked(40, 2, 0, 0));
    EXPECT_FALSE(marked(40, 11));
    EXPECT_FALSE(marked(40, 12)) << "row 11's content is dropped, not moved to row 12";
    EXPECT_TRUE(shows_text(2, 2, numbered_title(0), WHITE, BLACK)) << "the one new title";
}

TEST_F(SongListTest, PageMovesRedrawTheRowsAndClearRowTwelve) {
    show_play_screen(numbered_catalogue(25));
    for (int col : {2, 30, 50}) mark(col, 12);
    mark(1, 12);
    mark(52, 12);
    mark(45, 5);
    cat_page_down();
    for (int col : {2, 30, 50}) EXPECT_FALSE(marked(col, 12)) << col;
    EXPECT_TRUE(marked(1, 12));
    EXPECT_TRUE(marked(52, 12));
    EXPECT_FALSE(marked(45, 5));
    for (int col = 2; col <= 50; ++col) EXPECT_TRUE(filled(col, 12, BLUE)) << col;
    expect_list();
}

TEST_F(SongListTest, SelectionByCell) {
    show_play_screen(numbered_catalogue(5));
    struct Case {
        int16_t col, row;
        int16_t selected;  // after the click
    };
    const Case cases[] = {
        {2, 4, 2},   {49, 5, 3},  {1, 3, 3},  {50, 3, 3},  {10, 12, 3}, {10, 1, 3},
        {10, 7, 3},  // below the last entry
        {10, 11, 3}, {10, 6, 4},  {2, 2, 0},  {2, 2, 0},   // the selected one again
        {-1, 2, 0},  {80, 2, 0},  {10, -3, 0},
    };
    for (const Case& c : cases) {
        cat_select_at(c.col, c.row);
        EXPECT_EQ(song_list_view.selected_entry, c.selected) << c.col << ", " << c.row;
        expect_list();
    }
}

TEST_F(SongListTest, SelectionCountsFromTheTopEntry) {
    show_play_screen(numbered_catalogue(25));
    cat_scroll_down_one();
    cat_scroll_down_one();
    cat_scroll_down_one();
    cat_select_at(2, 2);
    EXPECT_EQ(song_list_view.selected_entry, 3);
    cat_select_at(20, 11);
    EXPECT_EQ(song_list_view.selected_entry, 12);
    expect_list();
}

TEST_F(SongListTest, SelectedEntryOutOfViewComesBackHighlighted) {
    show_play_screen(numbered_catalogue(25));
    cat_scroll_down_one();
    EXPECT_EQ(song_list_view.selected_entry, 0);
    expect_list();  // no row is highlighted
    cat_scroll_up_one();
    expect_list();  // entry 0 is the new top entry, drawn highlighted at row 2
    EXPECT_TRUE(filled(49, 2, BLACK));

    cat_select_at(2, 5);  // entry 3
    cat_page_down();
    cat_page_down();
    expect_list();
    cat_page_up();
    cat_page_up();
    EXPECT_EQ(song_list_view.top_entry, 0);
    expect_list();
    EXPECT_TRUE(filled(49, 5, BLACK));

    // Selecting while the selected entry is out of view draws no stray bar.
    cat_page_down();
    cat_select_at(2, 2);
    EXPECT_EQ(song_list_view.selected_entry, 10);
    expect_list();
}

TEST_F(SongListTest, WideTitlesRunOnPastTheBar) {
    std::string wide(52, 'W');
    wide[48] = 'x';  // lands in column 50
    wide[50] = 'y';
    wide[51] = 'z';
    show_play_screen("a.mod A\nb.mod B\nc.mod " + wide + "\n");
    // Row 4 holds the wide title: nothing is cut; the scroll bar, drawn after
    // the titles, keeps column 51.
    EXPECT_TRUE(shows_text(2, 4, wide.substr(0, 49), WHITE, BLUE));
    EXPECT_TRUE(shows(51, 4, 176, WHITE, CYAN));
    EXPECT_TRUE(shows(52, 4, 'y', WHITE, BLUE));
    EXPECT_TRUE(shows(53, 4, 'z', WHITE, BLUE));

    // Highlighted, the whole title is drawn again, over the track as well.
    cat_select_at(2, 4);
    EXPECT_TRUE(shows_text(2, 4, wide, WHITE, BLACK));
}

TEST_F(SongListTest, ColourExchangeInTitlesLastsForTheRestOfTheOperation) {
    show_play_screen("a.mod A\x80" "B\nc.mod C\nd.mod D\x80" "E\x80" "F\n");
    // Drawing the list: A in white on blue, then the exchange holds for B, for
    // the whole next title, and flips twice within the third.
    EXPECT_TRUE(shows(2, 3, 'C', BLUE, WHITE));
    EXPECT_TRUE(shows(2, 4, 'D', BLUE, WHITE));
    EXPECT_TRUE(shows(3, 4, 'E', WHITE, BLUE));
    EXPECT_TRUE(shows(4, 4, 'F', BLUE, WHITE));
    // Entry 0 highlighted afterwards, with colours set afresh.
    EXPECT_TRUE(shows(2, 2, 'A', WHITE, BLACK));
    EXPECT_TRUE(shows(3, 2, 'B', BLACK, WHITE));
    for (int col = 4; col <= 49; ++col) EXPECT_TRUE(filled(col, 2, BLACK)) << col;
    // The scroll bar sets its own colours whatever the titles left.
    expect_thumb_row(3);
}

}  // namespace
