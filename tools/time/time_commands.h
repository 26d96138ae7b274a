// The three commands of cantovo-time. Each ends the program with a one-line
// message and exit code 1 on failure, before anything is written.
#pragma once
#include <string>

constexpr int TIME_DEFAULT_CHANNEL = 4;
constexpr double TIME_DEFAULT_WINDOW_MS = 300;

struct TimeOptions {
    std::string module_name;
    int channel = TIME_DEFAULT_CHANNEL;  // 1..4
    double window_ms = TIME_DEFAULT_WINDOW_MS;
    bool shift_auto = false;
    double shift_ms = 0;
    bool dry_run = false;
};

// Moves the timed file's stamps onto the channel's notes.
void time_snap_command(const TimeOptions& options);
// Times the untimed file from the channel's melody alone.
void time_auto_command(const TimeOptions& options);
// Lists each line's time beside the nearest note.
void time_show_command(const TimeOptions& options);
