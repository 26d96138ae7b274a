// Writes a short song for the end-to-end tests of cantovo-time: a melody on
// the module's fourth channel whose three lines start on notes almost two
// seconds apart, its untimed lyrics and a one-entry catalogue, and beside
// them the timing a perfect recording would give.
//
//   e2e_write_melody <folder>
//
// Files: song.mod, song.rly, Cantovo.CAT; exact.lyr, the timed file with
// each line on the first timer tick at or after its note; notes.txt, the
// milliseconds of each line's note and of the end, one a line.
#include <cstdint>
#include <cstdio>
#include <string>

#include "mod_writer.h"
#include "support/mod_fixtures.h"
#include "support/test_machine.h"

namespace {

constexpr int SPEED = 6;
constexpr int TEMPO = 125;
constexpr int RATE = 44000;                          // the folder's Cantovo.CFG
constexpr int FRAMES_PER_ROW = SPEED * 44000 / 50;   // 125 BPM: 880 frames a tick
constexpr int LINE_ROWS[] = {8, 24, 40};
constexpr int END_ROW = 56;
const char* const LINES[] = {"First line of the melody", "Second line", "Third line"};

ModSong make_song() {
    ModSong song;
    song.title = "e2e melody";
    song.samples.push_back(fixture_square_sample());
    ModPattern p{};
    p.rows[0][0] = ModNote{0, 0, 0xF, SPEED};
    p.rows[0][1] = ModNote{0, 0, 0xF, TEMPO};
    for (int row : LINE_ROWS) {
        // A line: a note, and another three quarters of a second later.
        p.rows[row][3] = ModNote{1, mod_period(24), 0, 0};
        p.rows[row + 6][3] = ModNote{1, mod_period(28), 0, 0};
        p.rows[row + 10][3] = ModNote{0, 0, 0xC, 0};  // a rest before the next line
    }
    song.patterns.push_back(p);
    song.orders = {0};
    return song;
}

// The first timer tick (1193182/65536 Hz) at or after the row's first frame.
uint64_t tick_of_row(int row) {
    uint64_t frame = static_cast<uint64_t>(row) * FRAMES_PER_ROW;
    return (frame * 1193182 + 65536ull * RATE - 1) / (65536ull * RATE);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e_write_melody <folder>\n");
        return 2;
    }
    std::string dir = argv[1];
    std::string untimed, exact, notes;
    for (size_t i = 0; i < sizeof LINE_ROWS / sizeof LINE_ROWS[0]; ++i) {
        untimed += std::string(LINES[i]) + "\r\n";
        exact += std::to_string(tick_of_row(LINE_ROWS[i]) * 11 / 2) + "\r\n" + LINES[i] + "\r\n";
        notes += std::to_string(LINE_ROWS[i] * FRAMES_PER_ROW * 1000ull / RATE) + "\n";
    }
    untimed += "@ END-SONG @\r\n";
    exact += std::to_string(tick_of_row(END_ROW) * 11 / 2) + "\r\n@ END-SONG @\r\n";
    notes += std::to_string(END_ROW * FRAMES_PER_ROW * 1000ull / RATE) + "\n";
    if (!mod_write_file(dir + "/song.mod", make_song()) ||
        !write_file(dir + "/song.rly", untimed) || !write_file(dir + "/exact.lyr", exact) ||
        !write_file(dir + "/notes.txt", notes) ||
        !write_file(dir + "/Cantovo.CAT", "song.mod Melody\r\n")) {
        std::fprintf(stderr, "e2e_write_melody: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
