#include "party/party_panel.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "console/regions.h"
#include "platform/vga.h"

namespace {

constexpr int16_t FIRST_ROW = 15;
constexpr int16_t LAST_ROW = 27;
constexpr int16_t FIRST_COLUMN = 2;
constexpr int16_t LAST_COLUMN = 77;
constexpr int CODE_LEFT = (FIRST_COLUMN + 1) * CELL_WIDTH;
constexpr int WINDOW_TOP = FIRST_ROW * CELL_HEIGHT;
constexpr int WINDOW_HEIGHT = (LAST_ROW - FIRST_ROW + 1) * CELL_HEIGHT;
// Beside the largest code the window holds, so the text stays put.
constexpr int16_t TEXT_COLUMN = 32;
// The column here and the header's cell count must end on the window's edge together: 32 + 46 - 1
// = 77.
static_assert(TEXT_COLUMN + PARTY_PANEL_CELLS - 1 == LAST_COLUMN);
constexpr int QUIET_MODULES = 4;  // the light border a reader needs
constexpr uint8_t LIGHT = 15;
constexpr uint8_t DARK = 0;

// Draws the code as large as the window allows.
void draw_code(const PartyQr& qr) {
    if (qr.size == 0) return;
    int modules = qr.size + 2 * QUIET_MODULES;
    // Whole pixels per module, so that all are equally large; at least 1, since scale divides
    // below. Were the window 208 pixels high, a code of 25 modules (33 with its border) would get
    // scale 6 and side 198, with 5 pixels left above.
    int scale = std::max(1, WINDOW_HEIGHT / modules);
    int side = modules * scale;
    int top = WINDOW_TOP + (WINDOW_HEIGHT - side) / 2;
    uint8_t* frame = vga_frame();
    for (int y = 0; y < side; ++y) {
        // Negative within the border, as is mx, or at least qr.size past the far edge: the test
        // below then paints light without indexing qr.dark.
        int my = y / scale - QUIET_MODULES;
        uint8_t* row = frame + static_cast<size_t>(top + y) * VGA_WIDTH + CODE_LEFT;
        for (int x = 0; x < side; ++x) {
            int mx = x / scale - QUIET_MODULES;
            bool dark = mx >= 0 && my >= 0 && mx < qr.size && my < qr.size &&
                        qr.dark[static_cast<size_t>(my * qr.size + mx)];
            row[x] = dark ? DARK : LIGHT;
        }
    }
    vga_mark_rect(CODE_LEFT, top, side, side);
}

}  // namespace

namespace {

// The bytes of the longest start of text within cells cells, and its cells.
size_t fitting_bytes(const std::string& text, int cells, int* used) {
    size_t p = 0;
    *used = 0;
    while (p < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[p]);
        int width = b == 0x80 ? 0 : b >= 0xA0 ? 2 : 1;
        size_t bytes = b >= 0xA0 ? 2 : 1;
        if (*used + width > cells || p + bytes > text.size()) break;
        *used += width;
        p += bytes;
    }
    return p;
}

}  // namespace

std::string party_panel_fit(const std::string& text, int cells) {
    int used = 0;
    return text.substr(0, fitting_bytes(text, cells, &used));
}

int party_panel_cells(const std::string& text) {
    int used = 0;
    fitting_bytes(text, static_cast<int>(2 * text.size()), &used);
    return used;
}

void party_panel_blank() {
    con_set_fg(15);
    con_set_bg(0);
    con_clear_rect(FIRST_ROW, LAST_ROW, FIRST_COLUMN, LAST_COLUMN);
}

void party_panel_draw(const PartyPanel& panel) {
    party_panel_blank();
    draw_code(panel.code);
    int16_t column = TEXT_COLUMN;
    int cells = PARTY_PANEL_CELLS;
    int16_t row = FIRST_ROW + 1;
    con_set_bg(0);
    for (const PartyPanelLine& line : panel.lines) {
        // Text starts one row down, so rows 16..27 take twelve lines; further ones are not shown.
        if (row > LAST_ROW) break;
        con_set_fg(static_cast<int16_t>(line.colour));
        con_put_string_at(party_panel_fit(line.text, cells).c_str(), column, row++);
    }
}
