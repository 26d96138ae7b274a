// Writing LRC: each line at the time of the tick at which the player makes
// it current, the end marker as [length:], text in UTF-8.
#include "lrc_export.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "lrc_files.h"
#include "lrc_text.h"
#include "lrc_time.h"
#include "lyrics/lyric_files.h"
#include "platform/dos.h"
#include "platform/farheap.h"
#include "platform/headless/headless.h"

namespace {

std::string lyric_name(const std::string& module_name, const char* extension) {
    char name[128];
    if (!lyr_derive_name(module_name.c_str(), extension, name))
        lrc_fail("%s: module name too long for its lyric files", module_name.c_str());
    return name;
}

std::string time_tag(uint32_t stamp) {
    return "[" + lrc_format_centiseconds(lrc_centiseconds_of_tick(lrc_due_tick(stamp))) + "]";
}

// Reads the timed file with the player's own reader.
void load_timed(const std::string& module_name, const std::string& timed_name) {
    // A clear message for a missing or unreadable file before the reader
    // would end the program with the player's own.
    if (lrc_read_file(timed_name).empty()) lrc_fail("%s is empty", timed_name.c_str());
    // The tool is no DOS machine: any file the reader takes fits in memory.
    farheap_set_capacity(64u << 20);
    try {
        lyr_load_timed(module_name.c_str());
    } catch (const DosExit&) {
        // The reader's own message, such as running out of the player's memory.
        std::string why = headless_stdout().substr(0, headless_stdout().find('\n'));
        lrc_fail("cannot read %s: %s", timed_name.c_str(), why.c_str());
    }
    if (lyric_list.line_count == 0) lrc_fail("%s holds no lyric line", timed_name.c_str());
}

std::string lrc_text(const std::string& timed_name, int* written) {
    std::string body;
    std::string length;
    std::vector<LrcLoss> losses;
    int16_t i = 0;
    for (; i < lyric_list.line_count; ++i) {
        const char* line = lyric_list.lines[i];
        if (lyr_is_end_marker(line)) {
            length = "[length:" + time_tag(lyric_list.stamps[i]).substr(1);
            break;
        }
        // The text of record i is on physical line 2 i + 2 of the timed file.
        body += time_tag(lyric_list.stamps[i]) + lrc_console_to_utf8(line, 2 * i + 2, losses) +
                "\n";
    }
    for (const LrcLoss& loss : losses)
        lrc_warn("%s:%d: %s shows no character, written as ?", timed_name.c_str(), loss.line,
                 lrc_describe(loss.character).c_str());
    *written = i;
    int16_t after = i < lyric_list.line_count ? static_cast<int16_t>(lyric_list.line_count - i - 1)
                                               : int16_t{0};
    if (after > 0)
        lrc_warn("%s: %d %s after the end marker never %s; left out", timed_name.c_str(), after,
                 after == 1 ? "line" : "lines", after == 1 ? "plays" : "play");
    return "[re:cantovo-lrc]\n" + (length.empty() ? "" : length + "\n") + body;
}

}  // namespace

void lrc_export(const LrcExportRequest& request) {
    std::string timed_name = lyric_name(request.module_name, "lyr");
    std::string output = request.output_name.empty() ? lyric_name(request.module_name, "lrc")
                                                     : request.output_name;
    load_timed(request.module_name, timed_name);
    std::error_code error;
    if (output != "-" && std::filesystem::equivalent(output, timed_name, error))
        lrc_fail("%s is the timed lyric file itself; choose another output", output.c_str());
    int written = 0;
    std::string text = lrc_text(timed_name, &written);
    if (output == "-") {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
            std::fflush(stdout) != 0)
            lrc_fail("cannot write to standard output: %s", std::strerror(errno));
        return;
    }
    lrc_commit(lrc_write_temp(output, text), output);
    std::printf("%s: %d lines from %s\n", output.c_str(), written, timed_name.c_str());
}
