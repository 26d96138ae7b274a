// Checks a screenshot of the real program's window for a console string at
// a cell, cell by cell against the font bytes, and that the cells after it
// up to a last column are blank in its background.
//
//   e2e_text_probe shot.png scale x-offset y-offset font-folder
//                  column row fg bg text [last-blank-column]
//
// The text is a console string (a GB2312 pair takes two cells). Prints why
// on a failure and exits 1; exits 2 when an input cannot be read.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/cells.h"

int main(int argc, char** argv) {
    if (argc != 11 && argc != 12) {
        std::fprintf(stderr,
                     "usage: e2e_text_probe shot.png scale ox oy fonts column row fg bg text "
                     "[last-blank-column]\n");
        return 2;
    }
    std::vector<uint8_t> frame;
    FontBytes fonts;
    if (!cells_read_probe_shot(argv, &frame, &fonts)) return 2;
    const int col = std::atoi(argv[6]), row = std::atoi(argv[7]);
    const int fg = std::atoi(argv[8]), bg = std::atoi(argv[9]);
    const std::string text = argv[10];
    int end = col;
    std::string why;
    if (!cells_show_text(frame.data(), fonts, col, row, text, fg, bg, &end, &why)) {
        std::printf("FAIL \"%s\" at %d,%d in %d on %d\n%s\n", text.c_str(), col, row, fg, bg,
                    why.c_str());
        return 1;
    }
    const int last = argc == 12 ? std::atoi(argv[11]) : end - 1;
    for (int c = end; c <= last; ++c)
        if (!cell_is_filled(frame.data(), c, row, bg)) {
            std::printf("FAIL cell %d,%d after \"%s\" is not blank in %d\n", c, row, text.c_str(),
                        bg);
            return 1;
        }
    std::printf("\"%s\" at %d,%d, blank to column %d\n", text.c_str(), col, row, last);
    return 0;
}
