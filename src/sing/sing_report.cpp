// The score's words.
#include "sing/sing_report.h"

#include <cstdio>

#include "console/console.h"
#include "console/regions.h"
#include "lyrics/lyric_window.h"

namespace {

constexpr int16_t FIRST_ROW = 15;
constexpr int16_t TEXT_COLUMN = 2;
constexpr int16_t WHITE = 15;
constexpr int16_t BLACK = 0;

}  // namespace

std::string sing_summary(const ScoreResult& result) {
    char text[96];
    std::snprintf(text, sizeof text, "%d %s (%d/%d notes)", result.score, score_word(result.score),
                  result.notes_hit, result.notes_total);
    return text;
}

std::vector<std::string> sing_result_lines(const ScoreResult& result, const std::string& level) {
    char score[64], parts[96];
    std::snprintf(score, sizeof score, "Score %d: %s", result.score, score_word(result.score));
    std::string first = level.empty() ? score : std::string(score) + " (" + level + ")";
    if (result.lines_total > 0)
        std::snprintf(parts, sizeof parts, "%d of %d notes hit, %d of %d lines sung throughout", result.notes_hit,
                      result.notes_total, result.lines_sung, result.lines_total);
    else
        std::snprintf(parts, sizeof parts, "%d of %d notes hit", result.notes_hit, result.notes_total);
    return {first, parts};
}

void sing_show_lines(const std::vector<std::string>& lines) {
    con_set_fg(WHITE);
    con_set_bg(BLACK);
    con_clear_rect(FIRST_ROW, FIRST_ROW + LYRIC_ROWS - 1, TEXT_COLUMN, TEXT_COLUMN + LYRIC_WIDTH - 1);
    for (size_t i = 0; i < lines.size() && i < static_cast<size_t>(LYRIC_ROWS); ++i) {
        std::string line = lines[i].substr(0, LYRIC_WIDTH);
        con_put_string_at(line.c_str(), TEXT_COLUMN, static_cast<int16_t>(FIRST_ROW + i));
    }
}
