// cantovo-kar: songs from MIDI karaoke files, a module whose fourth channel
// carries the tune plus its timed and untimed lyrics and a catalogue line.
#include <cstdio>
#include <string>
#include <vector>

#include "kar_commands.h"
#include "tool_files.h"

namespace {

const char HELP[] =
    "Usage: cantovo-kar import FILE... -o DIR [options]\n"
    "       cantovo-kar show FILE [options]\n"
    "       cantovo-kar check DIR\n"
    "\n"
    "import  makes a song of each MIDI karaoke file (.kar, or .mid with lyric\n"
    "        events) in DIR: NAME.mod, whose channel 4 (\"Track 1\") carries the\n"
    "        tune and channels 1..3 the band, NAME.lyr and NAME.rly with the\n"
    "        words, and a line in DIR/Cantovo.CAT. A DIR without them gets the\n"
    "        player's fonts and configuration, so that cantovo plays there.\n"
    "show    tells what the file holds: tracks, channels and instruments, the\n"
    "        words and their encoding, the tune's channel and why, the lines\n"
    "        with the times the player shows them.\n"
    "check   tells which songs of DIR's catalogue the player can load there, and\n"
    "        how much of its memory each leaves.\n"
    "\n"
    "  --melody N        the MIDI channel (1..16) that carries the tune (default: found)\n"
    "  --encoding ENC    auto, utf-8, gbk, cp1252, latin1 or shift-jis (default auto)\n"
    "  --title TEXT      the song's title (one file only)\n"
    "  --verse N         of verses stacked on one track, the one sung alone\n"
    "                    (default: each in turn, the music played once a verse)\n"
    "  --soundfont FILE  the General MIDI SoundFont (default " CANTOVO_SOUNDFONT
    ")\n"
    "  --force           replace a song of the same title in DIR\n"
    "  --dry-run         say what would be written, write nothing\n"
    "  -h, --help        show this help\n";

[[noreturn]] void usage_error(const std::string& what) {
    lyt_usage_error(what);
}

int parse_channel(const std::string& word) {
    // The length and digit tests come before stoi, which would throw on a word without digits or
    // one too large for an int. Signs and blanks are refused too, while "05" passes as 5.
    if (word.empty() || word.size() > 2 ||
        word.find_first_not_of("0123456789") != std::string::npos)
        usage_error("--melody: not a channel 1..16: " + word);
    int channel = std::stoi(word);
    if (channel < 1 || channel > 16) usage_error("--melody: not a channel 1..16: " + word);
    // "4" is kept as 3; the import adds the 1 back when it prints the tune's channel.
    return channel - 1;
}

int parse_verse(const std::string& word) {
    // stoi is reached only with one or two digits, so it cannot throw; it is there to refuse "0"
    // and "00".
    if (word.empty() || word.size() > 2 ||
        word.find_first_not_of("0123456789") != std::string::npos || std::stoi(word) < 1)
        usage_error("--verse: not a verse number 1..99: " + word);
    return std::stoi(word) - 1;
}

}  // namespace

int main(int argc, char** argv) {
    lyt_set_program("cantovo-kar");
    std::string command;
    std::vector<std::string> args = lyt_command_line(argc, argv, HELP, &command);
    if (command != "import" && command != "show" && command != "check")
        usage_error("unknown command " + command);
    if (command == "check") {
        if (args.size() != 1 || (args[0].size() > 1 && args[0][0] == '-'))
            usage_error("check needs one DIR and no options");
        return kar_check(args[0]);
    }
    KarImportRequest request;
    request.soundfont = CANTOVO_SOUNDFONT;
    bool has_folder = false;
    auto value = [&](size_t& i) -> const std::string& {
        if (i + 1 == args.size()) usage_error(args[i] + " needs a value");
        return args[++i];
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-o") {
            request.folder = value(i);
            if (request.folder.empty()) usage_error("-o needs a folder");
            has_folder = true;
        } else if (arg == "--melody") {
            request.song.melody_channel = parse_channel(value(i));
        } else if (arg == "--encoding") {
            const std::string& word = value(i);
            if (word != "auto") {
                if (!kar_parse_encoding(word, &request.song.words.encoding))
                    usage_error("--encoding: unknown encoding " + word);
                request.song.words.encoding_given = true;
            }
        } else if (arg == "--verse") {
            request.song.words.verse = parse_verse(value(i));
        } else if (arg == "--title") {
            request.song.words.title = value(i);
        } else if (arg == "--soundfont") {
            request.soundfont = value(i);
        } else if (arg == "--force") {
            request.force = true;
        } else if (arg == "--dry-run") {
            request.dry_run = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            usage_error("unknown option " + arg);
        } else {
            request.files.push_back(arg);
        }
    }
    if (command == "show") {
        if (request.files.size() != 1) usage_error("show needs one FILE");
        return kar_show(request.files[0], request.song);
    }
    if (request.files.empty()) usage_error("import needs at least one FILE");
    if (!has_folder) usage_error("import needs -o DIR");
    if (!request.song.words.title.empty() && request.files.size() > 1)
        usage_error("--title is for one file");
    return kar_import(request);
}
