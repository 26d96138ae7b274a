// Shared set-up for the lyric tests: a fresh lyric list and program state on a
// fresh headless machine, and small writers and readers of lyric files.
#pragma once
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/tick_clock.h"
#include "lyrics/lyric_files.h"
#include "support/test_machine.h"

struct StampedLine {
    uint32_t stamp;
    std::string text;
    bool operator==(const StampedLine&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const StampedLine& l) {
    return os << "{" << l.stamp << ", \"" << l.text << "\"}";
}

class LyricTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        lyric_list = LyricList{};
        app_state = AppState{};
        tick_count = 0;
    }
};

// The texts of the lyric list as it stands.
inline std::vector<std::string> list_texts() {
    std::vector<std::string> texts;
    for (int16_t i = 0; i < lyric_list.line_count; ++i) texts.emplace_back(lyric_list.lines[i]);
    return texts;
}

// Texts and stamps of a list read from a timed file.
inline std::vector<StampedLine> list_stamped() {
    std::vector<StampedLine> lines;
    for (int16_t i = 0; i < lyric_list.line_count; ++i)
        lines.push_back({lyric_list.stamps[i], lyric_list.lines[i]});
    return lines;
}

// Lines "Line 00", "Line 01", ... each ended by a line feed, optionally
// followed by an end marker line.
inline std::string numbered_lines(int count, const char* marker = nullptr) {
    std::string text;
    char line[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "Line %02d\n", i);
        text += line;
    }
    if (marker) text += std::string(marker) + "\n";
    return text;
}

inline std::string numbered_line(int i) {
    char line[32];
    std::snprintf(line, sizeof line, "Line %02d", i);
    return line;
}

// The names in the current folder, sorted.
std::vector<std::string> folder_entries();

// A file size limit makes every write past it fail, for root as well: the
// failure a full disk gives. Lifted again when it goes out of scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    sighandler_t old_handler_;
};

constexpr const char* MARKER_ATS = "@ END-SONG @";
constexpr const char* MARKER_BLOCKS = "\xFE END-SONG \xFE";

// ---- The lyric window on the screen ----

constexpr int WINDOW_TOP = 15;
constexpr int WINDOW_BOTTOM = 27;
constexpr int TEXT_COLUMN = 2;
constexpr int LAST_TEXT_COLUMN = 77;
// What the screen showed before the window was drawn: rows 14..28 painted
// in a colour the window never uses.
constexpr int OLD_PAINT = 5;

// A machine with the console open on fixture fonts (every glyph, the space
// too, a pattern of its own), the timer hooked, the pointer shown, and rows
// 14..28 painted.
class ScreenLyricTest : public LyricTest {
protected:
    void SetUp() override;
    // Player stopped, text mode, timer handed back, as a program end leaves it.
    void TearDown() override {
        app_shutdown();
        LyricTest::TearDown();
    }
};

// The machine of ScreenLyricTest, opened again in the current folder (font
// files already there).
void open_screen_machine();

// Paints rows 14..28 in OLD_PAINT again.
void paint_old_screen();

// What a drawn line should look like: the bytes drawn one cell each from
// TEXT_COLUMN (single-byte text only), a byte 0x80 exchanging the colours.
// padded: filled with spaces to 76 bytes, as the window draws whole lines.
// Checks the cells, and that the cells after the drawn ones through
// LAST_TEXT_COLUMN show after_colour (-1: not checked). Returns the column
// after the last drawn cell.
int expect_line_at(int row, const std::string& line, int fg, int bg, bool padded,
                   int after_colour = -1);

// Only the text of the line, colours as given; the rest of the row not checked.
void expect_text_at(int row, const std::string& line, int fg, int bg);

// True when a pixel of the row's window cells has the colour.
bool row_has_colour(int row, int colour);
