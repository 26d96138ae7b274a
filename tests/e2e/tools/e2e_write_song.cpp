// Writes a song folder for the end-to-end tests: a loud 4-channel module of
// about 15 s, its timed and untimed lyrics and a one-entry catalogue.
//
//   e2e_write_song <folder> <base name> [lines [spacing]]
//
// The timed lyrics put line i at lyric time spacing * i (100 by default,
// about one second apart) and end with an end marker after the last line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mod_writer.h"
#include "support/mod_fixtures.h"
#include "support/test_machine.h"

namespace {

ModSong make_song() {
    ModSong song;
    song.title = "e2e square";
    song.samples.push_back(fixture_square_sample());
    for (int p = 0; p < 2; ++p) {
        ModPattern pattern{};
        for (int row = 0; row < MOD_ROWS; ++row) {
            for (int ch = 0; ch < MOD_CHANNELS; ++ch) {
                if (row % 4 != 0) continue;
                ModNote& n = pattern.rows[row][ch];
                n.sample = 1;
                n.period = mod_period((row / 4 + ch * 5 + p * 3) % 36);
            }
        }
        song.patterns.push_back(pattern);
    }
    song.orders = {0, 1};
    return song;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: e2e_write_song <folder> <base name> [lines [spacing]]\n");
        return 2;
    }
    std::string dir = argv[1];
    std::string base = argv[2];
    int lines = argc >= 4 ? std::atoi(argv[3]) : 8;
    int spacing = argc == 5 ? std::atoi(argv[4]) : 100;
    if (lines < 1 || lines > 100 || spacing < 1 || spacing > 10000) {
        std::fprintf(stderr, "e2e_write_song: lines must be 1..100, spacing 1..10000\n");
        return 2;
    }
    std::string timed, untimed;
    for (int i = 0; i < lines; ++i) {
        std::string text = "Line " + std::to_string(i + 1) + " of the test song";
        timed += std::to_string(spacing * i) + "\r\n" + text + "\r\n";
        untimed += text + "\r\n";
    }
    timed += std::to_string(spacing * lines) + "\r\n@ END-SONG @\r\n";
    untimed += "@ END-SONG @\r\n";
    std::string stem = dir + "/" + base;
    if (!mod_write_file(stem + ".mod", make_song()) || !write_file(stem + ".lyr", timed) ||
        !write_file(stem + ".rly", untimed) ||
        !write_file(dir + "/Cantovo.CAT", base + ".mod Test song\r\n")) {
        std::fprintf(stderr, "e2e_write_song: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
