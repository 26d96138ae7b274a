#include "party/party_banner.h"

#include "console/console.h"
#include "console/regions.h"
#include "party/party_panel.h"

namespace {

constexpr int16_t NOW_ROW = 14;
constexpr int16_t NEXT_ROW = 28;
constexpr int16_t FIRST_COLUMN = 2;
constexpr int16_t LAST_COLUMN = FIRST_COLUMN + PARTY_BANNER_CELLS - 1;
// The lyrics' own white on black for the words; these stand apart from them.
constexpr int16_t NOW_COLOUR = 14;   // yellow
constexpr int16_t NEXT_COLOUR = 11;  // light cyan

void draw_row(int16_t row, const std::string& text, int16_t colour) {
    con_set_bg(0);
    con_clear_rect(row, row, FIRST_COLUMN, LAST_COLUMN);
    con_set_fg(colour);
    con_put_string_at(party_panel_fit(text, PARTY_BANNER_CELLS).c_str(), FIRST_COLUMN, row);
}

}  // namespace

void party_banner_draw(const PartyBanner& banner) {
    draw_row(NOW_ROW, banner.now, NOW_COLOUR);
    draw_row(NEXT_ROW, banner.next, NEXT_COLOUR);
}

void party_banner_blank() {
    con_set_fg(15);
    con_set_bg(0);
    con_clear_rect(NOW_ROW, NOW_ROW, FIRST_COLUMN, LAST_COLUMN);
    con_clear_rect(NEXT_ROW, NEXT_ROW, FIRST_COLUMN, LAST_COLUMN);
}
