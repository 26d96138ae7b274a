// cantovo-time: times a song's lyrics from the notes of its module, as the
// player plays it: snaps tapped stamps to the melody, takes out the tap
// delay, or drafts a timing from the melody alone.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "time_commands.h"
#include "tool_files.h"

namespace {

// Turns the command line into one TimeOptions and hands it to the command named. The command word
// is checked first, because parse picks the allowed options by it. Arguments are then read from
// left to right with a shared index, which an option moves on when it takes a value; what is left
// over must be exactly one module name. A usage error ends the program, so no command starts on a
// half-read line.
const char HELP[] =
    "Usage: cantovo-time snap MODULE [--channel N] [--window MS] [--shift MS|auto] [--dry-run]\n"
    "       cantovo-time auto MODULE [--channel N] [--dry-run]\n"
    "       cantovo-time show MODULE [--channel N]\n"
    "\n"
    "snap  moves each stamp of MODULE's timed file (.lyr), plus the shift, to the\n"
    "      nearest note start within the window (default 300 ms), a note that\n"
    "      starts a phrase counting a little nearer; two lines never take one\n"
    "      note and the order is kept. A line with no note in reach keeps its\n"
    "      shifted stamp and is marked. The end of the song is shifted, not\n"
    "      snapped. --shift MS adds MS first (negative for late taps); --shift\n"
    "      auto measures the tap delay (the median of stamp minus nearest note)\n"
    "      and takes it off. The file is replaced unless --dry-run.\n"
    "auto  times MODULE's untimed file (.rly) from the melody alone: one phrase\n"
    "      start per line, found from rests, long notes, bar lines and even\n"
    "      line lengths, and the end of the song where the melody ends. A first\n"
    "      draft for record mode (cantovo -r) and snap.\n"
    "show  lists each line's time, the nearest note and the difference in ms.\n"
    "\n"
    "Notes are those of channel N (1..4 as the module stores them; default 4,\n"
    "the one the player's \"Track 1\" mutes), as the player plays the module:\n"
    "its own MOD binding steps libxmp through every speed and tempo change,\n"
    "break, jump, loop and delay, at the rate the player mixes at: that of\n"
    "Cantovo.CFG beside MODULE, or 44000 Hz without one. A module that jumps\n"
    "back for ever is scanned up to its first repeat, or on past the last\n"
    "stamp. A line is timed to the first tick of the player's clock at or\n"
    "after its note. Lyric file names are derived from MODULE as the player\n"
    "derives them (SONG.MOD: SONG.lyr, SONG.rly).\n"
    "\n"
    "  -h, --help  show this help\n";

// Callers rely on this not returning: they go on after a failed check without an else or a return.
[[noreturn]] void usage_error(const char* what, const std::string& arg = "") {
    lyt_usage_error(what + arg);
}

// A whole number of milliseconds within limit either way.
bool parse_ms(const std::string& text, long limit, double* ms) {
    // Tested apart because strtol reads an empty text as 0 with nothing left over, which would
    // pass the checks below.
    if (text.empty()) return false;
    // strtol sets errno when a number overflows but does not clear it on success, so an older
    // error would otherwise look like a bad number.
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // Text left after the digits fails, so "300ms" is refused rather than read as 300. The limit
    // is the same both ways; callers with a higher lower bound, such as channel and window, test
    // it themselves. On failure ms is left as it was.
    if (*end != '\0' || errno != 0 || value < -limit || value > limit) return false;
    *ms = static_cast<double>(value);
    return true;
}

struct Parsed {
    TimeOptions options;
    std::vector<std::string> seen;  // options given, each at most once
};

// Moves the caller's index onto the value, so the loop in parse does not read it again as an
// option or a module name. The value is taken whatever it starts with, which lets "--shift -80"
// work.
const std::string& value_of(const std::vector<std::string>& args, size_t& i) {
    if (i + 1 == args.size()) usage_error(("" + args[i] + " needs a value").c_str());
    return args[++i];
}

void take_option(Parsed& p, const std::vector<std::string>& args, size_t& i,
                 const std::vector<std::string>& allowed, const std::string& command) {
    // Refers to the option's own entry in args, so it still names the option after value_of has
    // moved i on.
    const std::string& name = args[i];
    bool known = false;
    for (const std::string& a : allowed) known = known || a == name;
    if (!known) usage_error(("unknown option for " + command + ": ").c_str(), name);
    // Since no option comes twice, "--shift auto" and a shift in ms cannot both be set.
    for (const std::string& s : p.seen)
        if (s == name) usage_error((name + " given twice").c_str());
    p.seen.push_back(name);
    TimeOptions& o = p.options;
    if (name == "--dry-run") {
        o.dry_run = true;
    } else if (name == "--channel") {
        const std::string& v = value_of(args, i);
        double channel = 0;
        if (!parse_ms(v, 4, &channel) || channel < 1)
            usage_error("--channel: not a channel 1..4: ", v);
        o.channel = static_cast<int>(channel);
    } else if (name == "--window") {
        const std::string& v = value_of(args, i);
        if (!parse_ms(v, 10000, &o.window_ms) || o.window_ms < 1)
            usage_error("--window: not a number of milliseconds 1..10000: ", v);
    } else if (name == "--shift") {
        const std::string& v = value_of(args, i);
        // shift_ms stays 0 here, and snap then sizes its scan by the window alone.
        if (v == "auto")
            o.shift_auto = true;
        else if (!parse_ms(v, 60000, &o.shift_ms))
            usage_error("--shift: not auto nor milliseconds -60000..60000: ", v);
    }
}

TimeOptions parse(const std::string& command, const std::vector<std::string>& args) {
    // This first list is the one show keeps; snap and auto replace it whole, so each list has to
    // repeat --channel.
    std::vector<std::string> allowed = {"--channel"};
    if (command == "snap") allowed = {"--channel", "--window", "--shift", "--dry-run"};
    if (command == "auto") allowed = {"--channel", "--dry-run"};
    Parsed p;
    std::vector<std::string> names;
    for (size_t i = 0; i < args.size(); ++i) {
        // A lone "-" is too short to be an option and counts as a module name.
        if (args[i].size() > 1 && args[i][0] == '-')
            take_option(p, args, i, allowed, command);
        else
            names.push_back(args[i]);
    }
    if (names.size() != 1) usage_error((command + " needs one MODULE").c_str());
    p.options.module_name = names[0];
    return p.options;
}

}  // namespace

int main(int argc, char** argv) {
    lyt_set_program("cantovo-time");
    std::string command;
    std::vector<std::string> args = lyt_command_line(argc, argv, HELP, &command);
    // This has to come before parse, which would treat an unknown command as show.
    if (command != "snap" && command != "auto" && command != "show")
        usage_error("unknown command ", command);
    TimeOptions options = parse(command, args);
    if (command == "snap") time_snap_command(options);
    if (command == "auto") time_auto_command(options);
    if (command == "show") time_show_command(options);
    // Reached after a command that succeeded; one that fails ends the program itself with exit
    // code 1.
    return 0;
}
