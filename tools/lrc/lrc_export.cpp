// Writing LRC: each line at the time of the tick at which the player makes
// it current, the end marker as [length:], text in UTF-8.
#include "lrc_export.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "console/lyric_text.h"
#include "lyric_clock.h"
#include "lyric_io.h"
#include "lyrics/lyric_files.h"
#include "tool_files.h"

namespace {

// The line tags and the [length:] tag are both built here, so the end of the song goes through the
// same rounding as the lines. The stamp is first moved to its due tick and only then turned into
// centiseconds.
std::string time_tag(uint32_t stamp) {
    return "[" + lyt_format_centiseconds(lyt_centiseconds_of_tick(lyt_due_tick(stamp))) + "]";
}

std::string lrc_text(const std::vector<LytRecord>& records, const std::string& timed_name,
                     int* written) {
    std::string body;
    std::string length;
    std::vector<ConTextLoss> losses;
    size_t i = 0;
    for (; i < records.size(); ++i) {
        const LytRecord& record = records[i];
        if (lyr_is_end_marker(record.text.c_str())) {
            length = "[length:" + time_tag(record.stamp).substr(1);
            break;
        }
        // The text of record i is on physical line 2 i + 2 of the timed file.
        body += time_tag(record.stamp) +
                con_string_to_utf8(record.text, static_cast<int>(2 * i + 2), losses) + "\n";
    }
    for (const ConTextLoss& loss : losses)
        lyt_warn("%s:%d: %s shows no character, written as ?", timed_name.c_str(), loss.line,
                 con_describe_char(loss.character).c_str());
    *written = static_cast<int>(i);
    size_t after = i < records.size() ? records.size() - i - 1 : 0;
    if (after > 0)
        lyt_warn("%s: %zu %s after the end marker never %s; left out", timed_name.c_str(), after,
                 after == 1 ? "line" : "lines", after == 1 ? "plays" : "play");
    return "[re:cantovo-lrc]\n" + (length.empty() ? "" : length + "\n") + body;
}

}  // namespace

void lrc_export(const LrcExportRequest& request) {
    std::string timed_name = lyt_lyric_name(request.module_name, "lyr");
    std::string output = request.output_name.empty() ? lyt_lyric_name(request.module_name, "lrc")
                                                     : request.output_name;
    std::vector<LytRecord> records = lyt_load_timed(request.module_name);
    std::error_code error;
    // This compares the files, not the spelling of their names, so another path to the timed file
    // is caught too. With the error argument an output that does not exist yet gives false instead
    // of an exception.
    if (output != "-" && std::filesystem::equivalent(output, timed_name, error))
        lyt_fail("%s is the timed lyric file itself; choose another output", output.c_str());
    int written = 0;
    std::string text = lrc_text(records, timed_name, &written);
    if (output == "-") {
        // A short write may show up only when the buffer is flushed, so both results are tested.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
            std::fflush(stdout) != 0)
            lyt_fail("cannot write to standard output: %s", std::strerror(errno));
        // Returning here keeps the summary below out of the LRC text on standard output.
        return;
    }
    lyt_commit(lyt_write_temp(output, text), output);
    std::printf("%s: %d lines from %s\n", output.c_str(), written, timed_name.c_str());
}
