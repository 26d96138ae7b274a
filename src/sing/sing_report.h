// What the score says, in words: the lines the lyric window shows when a
// scored song ends or the calibration is done, and the one-line summary a
// party screen may show between songs.
#pragma once
#include <string>
#include <vector>

#include "score/score_rules.h"

// "8734 Superstar (25/27 notes)".
std::string sing_summary(const ScoreResult& result);
// The lyric window's lines for a score: the score and its word (and the
// level it was scored at, unless empty), then what it is made of.
std::vector<std::string> sing_result_lines(const ScoreResult& result, const std::string& level);
// Clears the lyric window and shows the lines from its first row (white on
// black, as the lyrics are).
void sing_show_lines(const std::vector<std::string>& lines);
