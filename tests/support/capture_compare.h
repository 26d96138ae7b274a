// Captures of the player's sound held against the module as libxmp renders
// it: for the end-to-end tools that check what was heard.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// A raw signed 16-bit little-endian mono capture; empty when unreadable.
std::vector<double> capture_read(const std::string& path);
// The module as the player starts it (Protracker mode, mono at the rate),
// samples long; with mute_fourth its fourth channel at level 0. Empty when
// the module cannot be rendered.
std::vector<double> capture_render(const std::string& module, int rate, size_t samples,
                                   bool mute_fourth);
// The same with every note moved by key semitones (within C-1..B-3, the
// notes Protracker plays) and libxmp's tempo factor for tempo_percent.
std::vector<double> capture_render_keyed(const std::string& module, int rate, size_t samples,
                                         bool mute_fourth, int key, int tempo_percent);
// Normalised correlation of a[offset + i] with b[i] for i in [from, to).
double capture_correlation(const std::vector<double>& a, const std::vector<double>& b,
                           size_t offset, size_t from, size_t to, size_t step = 1);
