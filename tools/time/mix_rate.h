// The rate the player would mix a module at: Cantovo.CFG beside the module
// (the folder the player runs in), clamped as the player clamps it, or
// 44000 Hz when there is none. Onset times depend a little on the rate,
// since libxmp makes every module tick a whole number of frames.
#pragma once
#include <cstdint>
#include <string>

constexpr uint32_t TIME_DEFAULT_RATE = 44000;

struct TimeRate {
    uint32_t rate = TIME_DEFAULT_RATE;
    std::string origin;  // where it comes from, for the report
};

// Fails with a message naming the configuration file when it is there but
// cannot be read or names a device the player refuses.
TimeRate time_player_rate(const std::string& module_name);
