// Whole runs of the program on the headless machine, in the current folder,
// driven the way a user drives it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Play mode: Play clicked at virtual tick play_at, Exit at exit_at. For each
// line index below lines, the lyric clock (ticks since the song started)
// when the line first became current, UINT32_MAX if it never did; on_current
// runs at that moment with the line's index, for checks of the screen. The
// keys are typed the tick before Play.
std::vector<uint32_t> play_selected_song(size_t lines, uint32_t play_at, uint32_t exit_at,
                                         const std::function<void(int16_t)>& on_current = {},
                                         const std::vector<uint16_t>& keys = {});

// Record mode on the module: the space bar pressed when the tick clock
// reaches each of the ticks, the keys typed as the module starts. The exit
// code.
int record_song(const std::string& module_name, const std::vector<uint32_t>& press_ticks,
                const std::vector<uint16_t>& keys = {});
