// Checks that a screenshot of the real program's window shows a text on
// the screen's cells, glyph by glyph against the font files' bytes.
//
//   e2e_text_probe shot.png scale x-offset y-offset font-folder col row fg bg TEXT
//
// TEXT is a console string (GB2312 pairs, code page 437 bytes). Prints what
// it found; exits 1 when a cell differs, 2 when an input cannot be read.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/cells.h"

int main(int argc, char** argv) {
    if (argc != 11) {
        std::fprintf(stderr, "usage: e2e_text_probe shot.png scale ox oy fonts col row fg bg text\n");
        return 2;
    }
    std::vector<uint8_t> frame;
    FontBytes fonts;
    if (!cells_read_probe_args(argv, &frame, &fonts)) return 2;
    std::string why;
    int col = std::atoi(argv[6]), row = std::atoi(argv[7]);
    if (!cells_show_text(frame.data(), fonts, col, row, argv[10], std::atoi(argv[8]), std::atoi(argv[9]), &why)) {
        std::printf("row %d from column %d does not show \"%s\": %s\n", row, col, argv[10], why.c_str());
        return 1;
    }
    std::printf("row %d from column %d shows \"%s\"\n", row, col, argv[10]);
    return 0;
}
