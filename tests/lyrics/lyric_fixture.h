// Shared set-up for the lyric tests: a fresh lyric list and program state on a
// fresh headless machine, and small writers and readers of lyric files.
#pragma once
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

constexpr const char* MARKER_ATS = "@ END-SONG @";
constexpr const char* MARKER_BLOCKS = "\xFE END-SONG \xFE";
