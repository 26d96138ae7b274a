// Checks a screenshot of the real program's window against what the song
// list must show, cell by cell against the font bytes: the ten rows from
// the top entry with the selected one on its black bar, blue rows past the
// last entry, and the scroll bar with its thumb on the given row.
//
//   e2e_song_list_probe shot.png scale x-offset y-offset font-folder
//                       Cantovo.CAT top-entry selected-entry thumb-row
//
// Prints each failed cell and a summary; exits 1 on any failure, 2 when an
// input cannot be read.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vga.h"
#include "support/cells.h"

namespace {

// Titles as the catalogue reader takes them from a plain test catalogue
// (file name, one blank, title).
std::vector<std::string> titles_of(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> titles;
    std::string line;
    while (std::getline(in, line)) {
        std::string clean;
        for (char c : line)
            if (c != '\r') clean += c;
        const size_t blank = clean.find(' ');
        if (clean.empty() || blank == 0) continue;
        titles.push_back(blank == std::string::npos ? "" : clean.substr(blank + 1));
    }
    return titles;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 10) {
        std::fprintf(stderr,
                     "usage: e2e_song_list_probe shot.png scale ox oy fonts Cantovo.CAT top "
                     "selected thumb-row\n");
        return 2;
    }
    std::vector<uint8_t> frame;
    FontBytes fonts;
    if (!cells_read_probe_shot(argv, &frame, &fonts)) return 2;
    const std::vector<std::string> titles = titles_of(argv[6]);
    const int top = std::atoi(argv[7]), selected = std::atoi(argv[8]), thumb = std::atoi(argv[9]);
    int checks = 0, fails = 0;
    auto expect = [&](bool ok, const std::string& what, const std::string& why) {
        ++checks;
        if (!ok) {
            ++fails;
            std::printf("FAIL %s\n%s\n", what.c_str(), why.c_str());
        }
    };
    auto glyph = [&](int col, int row, int code, int fg, int bg) {
        std::string why;
        bool ok = cell_shows(frame.data(), fonts, col, row, uint16_t(code), fg, bg, &why);
        expect(ok, "glyph " + std::to_string(code) + " at " + std::to_string(col) + "," +
                       std::to_string(row), why);
    };
    auto fill = [&](int col, int row, int colour) {
        expect(cell_is_filled(frame.data(), col, row, colour),
               "cell " + std::to_string(col) + "," + std::to_string(row) + " filled with " +
                   std::to_string(colour), "");
    };
    for (int k = 0; k < 10; ++k) {
        const int row = k + 2, entry = top + k;
        if (entry >= int(titles.size())) {
            for (int c = 2; c <= 50; ++c) fill(c, row, 1);
            continue;
        }
        const int bg = entry == selected ? 0 : 1;
        int col = 2;
        std::string why;
        expect(cells_show_text(frame.data(), fonts, 2, row, titles[entry], 15, bg, &col, &why),
               "title of entry " + std::to_string(entry) + " on row " + std::to_string(row), why);
        for (int c = col; c < 50; ++c) fill(c, row, bg);
        fill(50, row, 1);
    }
    glyph(51, 2, 30, 15, 3);
    glyph(51, 11, 31, 15, 3);
    for (int r = 3; r <= 10; ++r) glyph(51, r, r == thumb ? 254 : 176, 15, 3);
    std::printf("%d checks, %d failed\n", checks, fails);
    return fails ? 1 : 0;
}
