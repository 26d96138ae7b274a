#include "kar_title.h"

#include <cctype>
#include <string_view>

namespace {

// Names that say what a track holds, or that a program gives every track,
// not what the song is.
const char* const GENERIC_NAMES[] = {
    "control track", "conductor", "conductor track", "tempo track", "tempo map",  "untitled",
    "no name",       "noname",    "new track",       "title",       "setup",      "karaoke",
    "soft karaoke",  "words",     "lyrics",          "lyric",       "text",       "melody",
    "vocal",         "vocals",    "voice",           "lead",        "lead vocal", "chords",
    "piano",         "bass",      "drums",           "drum",        "drum kit",   "percussion",
    "guitar",        "strings",   "organ",           "brass",       "synth",      "accompaniment",
    "staff",         "instrument"};
// A sequencer's ports and set-up, a notation program's piano staves.
const char* const TOOL_NAMES[] = {"midi out", "system setup", "upper",    "lower",
                                  "up",       "down",         "treble",   "rh",
                                  "lh",       "right hand",   "left hand"};
// Words a writer numbers its tracks with: "Track 1", "track01", "Staff-2".
const char* const NUMBERED_NAMES[] = {"track", "trk",   "tr",   "untitled",   "sequence",
                                      "seq",   "staff", "part", "channel",    "ch",
                                      "midi",  "voice", "inst", "instrument", "new track"};

// Expects name in lower case already. The word must open the name, and after any spaces, dashes,
// underscores or # signs only digits may remain, at least one: "track 01" leaves "01" and matches,
// while "track" and "part 2 love" do not.
bool is_numbered(std::string_view name, std::string_view word) {
    if (name.substr(0, word.size()) != word) return false;
    std::string_view rest = name.substr(word.size());
    while (!rest.empty() && (rest[0] == ' ' || rest[0] == '-' || rest[0] == '_' || rest[0] == '#'))
        rest.remove_prefix(1);
    return !rest.empty() && rest.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string lower(std::string text) {
    // The cast matters for bytes from 0x80 up, since tolower is undefined for negative values
    // other than EOF.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A track name that may be the song's: not a header, not a generic name.
bool names_the_song(const std::string& name) {
    std::string text = trimmed(name);
    return !text.empty() && text[0] != '@' && !kar_is_generic_track_name(text);
}

// A part's name as it stands or numbered ("Melody-1", "Bass 2", "Piano #3").
bool is_part_name(std::string_view text, std::string_view part) {
    return text == part || is_numbered(text, part);
}

}  // namespace

bool kar_is_generic_track_name(const std::string& name) {
    std::string text = lower(trimmed(name));
    if (text.empty()) return true;
    // A notation program's staff label: "rh:", "treble:", "up:VA".
    if (text.find(':') != std::string::npos && text.find(' ') == std::string::npos) return true;
    for (const char* generic : GENERIC_NAMES)
        if (is_part_name(text, generic)) return true;
    for (const char* generic : TOOL_NAMES)
        if (is_part_name(text, generic)) return true;
    for (const char* word : NUMBERED_NAMES)
        if (is_numbered(text, word)) return true;
    for (int program = 0; program < 128; ++program)
        if (is_part_name(text, lower(midi_program_name(program)))) return true;
    return false;
}

std::string kar_title_bytes(const MidiFile& midi, const std::vector<std::string>& headers,
                            std::string* source) {
    std::vector<std::string> t_lines;
    // The kind of header is its second character and the text starts at the third, so a header of
    // two characters or fewer is passed over.
    for (const std::string& header : headers)
        if (header.size() > 2 && (header[1] == 'T' || header[1] == 't'))
            t_lines.push_back(trimmed(header.substr(2)));
    // Only the first two lines count: "Song" and "Artist" give "Song - Artist". A blank second
    // line leaves the first alone, and a blank first line sends the search on to the track names.
    if (!t_lines.empty() && !t_lines[0].empty()) {
        std::string title = t_lines[0];
        if (t_lines.size() > 1 && !t_lines[1].empty()) title += " - " + t_lines[1];
        *source = "the @T lines";
        return title;
    }
    const char* const WHICH[] = {"the first track's name", "the second track's name"};
    for (size_t t = 0; t < 2 && t < midi.track_names.size(); ++t) {
        if (!names_the_song(midi.track_names[t])) continue;
        *source = WHICH[t];
        return trimmed(midi.track_names[t]);
    }
    return "";
}
