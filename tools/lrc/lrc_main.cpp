// cantovo-lrc: brings LRC lyrics into the player's lyric files and takes
// recorded timings back out as LRC.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lrc_export.h"
#include "lrc_import.h"
#include "lrc_time.h"
#include "tool_files.h"

namespace {

// The 74 bytes, 1/100 s and 5 s repeat LRC_LINE_BYTES, LRC_SPLIT_STEP_MS and LRC_END_AFTER_MS from
// lrc_import.h; change them together.
const char HELP[] =
    "Usage: cantovo-lrc import SONG.lrc MODULE [--end TIME]\n"
    "       cantovo-lrc export MODULE [-o SONG.lrc]\n"
    "\n"
    "import  writes MODULE's timed (.lyr) and untimed (.rly) lyric files from an\n"
    "        LRC file in UTF-8, GBK or UTF-16 (with its byte-order mark). Lines\n"
    "        are sorted by time, a line with several time tags is repeated,\n"
    "        [offset:] is applied, word tags are dropped, and a line longer\n"
    "        than 74 bytes goes on in a line 1/100 s later. Text becomes GB2312,\n"
    "        but Latin letters the player's 8x16 font has (e, u, a with accents\n"
    "        and the like) stay one cell wide; other characters become '?' and\n"
    "        are listed. The song ends at --end TIME, else at [length:], else\n"
    "        5 s after the last line.\n"
    "export  writes MODULE's timed lyric file as UTF-8 LRC (default: MODULE's\n"
    "        name with .lrc; '-' for standard output); the end of the song\n"
    "        becomes [length:].\n"
    "\n"
    "TIME is mm:ss.xx, mm:ss or seconds (ss.xx). Lyric file names are derived\n"
    "from MODULE as the player derives them (SONG.MOD: SONG.lyr, SONG.rly).\n"
    "Each line is timed to the first tick of the player's clock at or after\n"
    "its LRC time.\n"
    "\n"
    "  -h, --help  show this help\n";

// Callers count on this not returning: after a missing option value they go straight on to read
// the next argument. The two strings are joined as they are, so what brings its own trailing
// space, and arg is "" when there is nothing to quote.
[[noreturn]] void usage_error(const char* what, const char* arg) {
    lyt_usage_error(std::string(what) + arg);
}

// Options may stand before, between or after the names, but the names themselves must come in
// order, LRC file first. If --end is given twice, the later one counts.
void run_import(const std::vector<std::string>& args) {
    LrcImportRequest request;
    std::vector<std::string> names;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--end") {
            if (i + 1 == args.size()) usage_error("--end needs a time", "");
            // Stepping i here keeps the time from being taken for a name in the next round, and
            // the message below then quotes the time rather than the option.
            if (!lrc_parse_time(args[++i], true, &request.end_ms))
                usage_error("--end: not a time: ", args[i].c_str());
            // A flag of its own is needed because 0 is also what end_ms holds when no --end was
            // given.
            request.has_end = true;
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            usage_error("unknown option ", args[i].c_str());
        } else {
            // A lone "-" is too short to count as an option, so it lands here as a name.
            names.push_back(args[i]);
        }
    }
    if (names.size() != 2) usage_error("import needs SONG.lrc and MODULE", "");
    request.lrc_name = names[0];
    request.module_name = names[1];
    lrc_import(request);
}

void run_export(const std::vector<std::string>& args) {
    LrcExportRequest request;
    std::vector<std::string> names;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o") {
            if (i + 1 == args.size()) usage_error("-o needs a file name", "");
            // The value is taken without looking for a leading dash, which lets "-o -" reach
            // lrc_export as standard output.
            request.output_name = args[++i];
            // An empty output_name tells lrc_export to derive the name from the module, so an
            // empty argument is refused rather than read as that default.
            if (request.output_name.empty()) usage_error("-o needs a file name", "");
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            usage_error("unknown option ", args[i].c_str());
        } else {
            names.push_back(args[i]);
        }
    }
    if (names.size() != 1) usage_error("export needs one MODULE", "");
    request.module_name = names[0];
    lrc_export(request);
}

}  // namespace

// The program name is set before the command line is read. The command comes back apart from its
// arguments, so the run functions see only what belongs to them. Import, export and usage errors
// end the program themselves on failure, so the return is reached only after success.
int main(int argc, char** argv) {
    lyt_set_program("cantovo-lrc");
    std::string command;
    std::vector<std::string> args = lyt_command_line(argc, argv, HELP, &command);
    if (command == "import")
        run_import(args);
    else if (command == "export")
        run_export(args);
    else
        usage_error("unknown command ", command.c_str());
    return 0;
}
