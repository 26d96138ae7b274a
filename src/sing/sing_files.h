// The score's two files in the data folder, both DOS text (CR LF).
//
// Cantovo.SCO: one line per scored song, its fields separated by tabs:
//   YYYY-MM-DD HH:MM <tab> title <tab> singer <tab> score <tab> hit/total <tab> level
// (local time when the song ended; the title as the catalogue has it; the
// party's singer or "-", a console string as the title is, so the file is
// one encoding; 0..10000; notes hit of the notes reached; the level's name,
// "normal", "easy" or "hard"). A line of five fields, with no level, was
// written before there were levels, at the rules of then. A line
// is appended with one write to the file opened for appending, then synced:
// the file only ever grows, no earlier line is rewritten, and two players
// appending at once each leave whole lines. A write that falls short (a
// full disk) is cut off again, so no half line stays.
//
// Cantovo.LAT: the room's round trip from the speaker to the microphone, as
// the calibration measured it: one line, whole milliseconds (0..2000).
// Replaced as a whole (written beside, synced, renamed over).
#pragma once
#include <string>

constexpr const char* SING_SCORE_FILE = "Cantovo.SCO";
constexpr const char* SING_LATENCY_FILE = "Cantovo.LAT";
constexpr int SING_ROUND_TRIP_MAX_MS = 2000;

struct SingScoreLine {
    std::string when;  // "YYYY-MM-DD HH:MM"
    std::string title;
    std::string singer;
    int score = 0;
    int hit = 0;
    int total = 0;
    std::string level;  // the level's name
};

// Now in local time as the score file writes it.
std::string sing_now_text();
// The line with its CR LF; a tab, CR or LF inside a field (a title, a name
// typed on a guest's phone) becomes a space, so every line keeps its fields.
std::string sing_score_text(const SingScoreLine& line);
// Appends the text to the file (made when missing); false with the reason.
bool sing_append_score(const char* path, const std::string& text, std::string* error);

// The round trip kept, or false when there is none (or it is not a number
// the calibration writes).
bool sing_read_round_trip(const char* path, int* ms);
bool sing_write_round_trip(const char* path, int ms, std::string* error);
