// The player's timed lyric file out as UTF-8 LRC.
#pragma once
#include <string>

struct LrcExportRequest {
    std::string module_name;
    std::string output_name;  // empty: beside the module, as MODULE's .lrc; "-": standard output
};

// Ends the program with a message on failure.
void lrc_export(const LrcExportRequest& request);
