// A song's lyric files, read and written by the player's own reader and
// writer so that a tool sees and leaves exactly what the player would.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One record of a timed file.
struct LytRecord {
    uint32_t stamp;
    std::string text;
};

// The lyric file the player derives from the module name ("lyr" or "rly");
// fails when the name is too long for one.
std::string lyt_lyric_name(const std::string& module_name, const char* extension);

// The records of the module's timed file as the player reads them; fails
// with a message naming the file when it cannot be read or holds no line.
std::vector<LytRecord> lyt_load_timed(const std::string& module_name);
// The lines of the module's untimed file, the same way.
std::vector<std::string> lyt_load_untimed(const std::string& module_name);

// Replaces the module's timed file through the player's writer (a temporary
// file renamed over the old one once complete). When it fails, on_failure
// runs (to take back other files of the same change) and the tool ends with
// a message naming the file.
void lyt_save_timed(const std::string& module_name, const std::vector<LytRecord>& records,
                    const std::function<void()>& on_failure = {});
// The bytes of the timed file the player's writer makes of the records;
// false with error set when it cannot be made.
bool lyt_timed_file_bytes(const std::vector<LytRecord>& records, std::string* bytes,
                          std::string* error);
// Replaces both of the module's lyric files, the untimed one holding the
// records' texts (CR LF lines): both are complete before either takes the
// place of an old one. on_failure as above.
void lyt_save_both(const std::string& module_name, const std::vector<LytRecord>& records,
                   const std::function<void()>& on_failure = {});
