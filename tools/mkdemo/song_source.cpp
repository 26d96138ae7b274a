/*
 * Turns a song text file into a SongSource in one pass over the lines, followed by checks on the
 * whole song. Until the first block opens, lines are read as header fields; from then on they are
 * notes or chords added to the newest block. The token parsers turn beat lengths into rows with
 * song.beat, which is settled by then because the header is closed. They only report success or
 * failure, and song_read adds the file name and line number. After a failed parse the song may be
 * partly filled.
 */
#include "song_source.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

std::vector<std::string> split_words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// "1.5", ".25", "2" -> rows; false unless it gives a whole positive number.
bool beats_to_rows(const std::string& text, int beat, int& rows) {
    char* end = nullptr;
    double beats = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || beats <= 0) return false;
    // With 4 rows per beat, "0.5" gives 2.0 and passes as 2 rows, while "0.3" gives 1.2, rounds to
    // 1 and is refused because it would end between rows. The tolerance only absorbs
    // floating-point error. rows is overwritten even when the answer is then false.
    double r = beats * beat;
    rows = static_cast<int>(std::lround(r));
    return rows > 0 && std::fabs(r - rows) < 1e-9;
}

int pitch_class(char letter) {
    switch (letter) {
        case 'C': return 0;
        case 'D': return 2;
        case 'E': return 4;
        case 'F': return 5;
        case 'G': return 7;
        case 'A': return 9;
        case 'B': return 11;
    }
    return -1;
}

// Letter, optional # or b; returns the characters used, 0 when none.
size_t parse_root(const std::string& s, int& pc) {
    if (s.empty() || pitch_class(s[0]) < 0) return 0;
    pc = pitch_class(s[0]);
    if (s.size() > 1 && (s[1] == '#' || s[1] == 'b')) {
        // Adding 11 modulo 12 goes down one semitone without turning negative: Cb gives (0 + 11) %
        // 12 = 11 and Bb gives (11 + 11) % 12 = 10.
        pc = (pc + (s[1] == '#' ? 1 : 11)) % 12;
        return 2;
    }
    return 1;
}

// No colon means one beat, but a colon with nothing after it is refused, since beats_to_rows
// rejects empty text.
bool parse_note(const std::string& token, int beat, SourceNote& note) {
    std::string name = token, length = "1";
    if (size_t colon = token.find(':'); colon != std::string::npos) {
        name = token.substr(0, colon);
        length = token.substr(colon + 1);
    }
    if (!beats_to_rows(length, beat, note.rows)) return false;
    if (name == "r") {
        note.midi = -1;
        return true;
    }
    int pc = 0;
    size_t used = parse_root(name, pc);
    // The size test comes before name[used] is read, so a root without an octave digit is refused
    // without indexing past it.
    if (used == 0 || used + 1 != name.size() || name[used] < '0' || name[used] > '9') return false;
    // The octave digit follows the letter; B#/Cb would cross octaves, keep them out.
    if (name.substr(0, used) == "B#" || name.substr(0, used) == "Cb") return false;
    // C4 gives 12 * (4 + 1) + 0 = 60, and Bb3 gives 12 * (3 + 1) + 10 = 58.
    note.midi = 12 * (name[used] - '0' + 1) + pc;
    return true;
}

// Unlike in a note, an empty length after the colon counts as no length, so "G7:" fills a bar.
// "Am:0.5" at 4 rows per beat gives root 9, intervals 0, 3, 7 and 2 rows.
bool parse_chord(const std::string& token, int beat, int bar, SourceChord& chord) {
    std::string name = token, length;
    if (size_t colon = token.find(':'); colon != std::string::npos) {
        name = token.substr(0, colon);
        length = token.substr(colon + 1);
    }
    if (length.empty())
        chord.rows = beat * bar;
    else if (!beats_to_rows(length, beat, chord.rows))
        return false;
    size_t used = parse_root(name, chord.root);
    if (used == 0) return false;
    std::string kind = name.substr(used);
    if (kind == "") chord.intervals = {0, 4, 7};
    else if (kind == "m") chord.intervals = {0, 3, 7};
    else if (kind == "7") chord.intervals = {0, 4, 7, 10};
    else if (kind == "m7") chord.intervals = {0, 3, 7, 10};
    else if (kind == "maj7") chord.intervals = {0, 4, 7, 11};
    else if (kind == "6") chord.intervals = {0, 4, 7, 9};
    else if (kind == "sus4") chord.intervals = {0, 5, 7};
    else return false;
    return true;
}

bool valid_pattern(const std::string& p, const std::string& letters, size_t rows) {
    if (p.size() != rows) return false;
    for (char c : p)
        if (letters.find(c) == std::string::npos) return false;
    return true;
}

int rows_of(const std::vector<SourceNote>& v) {
    int n = 0;
    for (const auto& x : v) n += x.rows;
    return n;
}

int rows_of(const std::vector<SourceChord>& v) {
    int n = 0;
    for (const auto& x : v) n += x.rows;
    return n;
}

}  // namespace

bool song_read(const std::string& path, SongSource& song, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    // Drops whatever the caller's object held, so a reused one keeps no old blocks; a file that
    // cannot be opened leaves it untouched.
    song = SongSource{};
    song.path = path;
    int number = 0;
    // Holds number by reference, so a message names the line current at the time of the call. The
    // result is always false so that callers can return it directly.
    auto fail = [&](const std::string& why) {
        error = path + ":" + std::to_string(number) + ": " + why;
        return false;
    };
    for (std::string raw; std::getline(in, raw);) {
        ++number;
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '>' || line[0] == '~') {
            SourceBlock b;
            b.lyric = line[0] == '>';
            b.text = trim(line.substr(1));
            b.source_line = number;
            if (b.lyric && b.text.empty()) return fail("a lyric line without words");
            song.blocks.push_back(b);
            continue;
        }
        // The first block closes the header for good: a later "tempo 90" would be taken for notes
        // and refused.
        if (song.blocks.empty()) {
            std::vector<std::string> w = split_words(line);
            std::string key = w[0];
            std::string value = trim(line.substr(key.size()));
            if (key == "title") song.title = value;
            else if (key == "module") song.module = value;
            else if (key == "name") song.name = value;
            else if (key == "text") song.text = value;
            else if (key == "drums") song.drums = value;
            else if (key == "bass") song.bass = value;
            else if (key == "arp") song.arp = value;
            else if (key == "tempo" || key == "speed" || key == "beat" || key == "bar" ||
                     key == "tail" || key == "practice") {
                char* end = nullptr;
                long v = std::strtol(value.c_str(), &end, 10);
                // strtol leaves end on the terminator for an empty string too, hence the separate
                // test; "120x" fails because end stops at the x.
                if (value.empty() || *end != '\0') return fail("a number expected after " + key);
                // tail is the fallback, so a new numeric key needs its own arm here as well as a
                // place in the test above, or it would overwrite tail.
                int& field = key == "tempo"   ? song.tempo
                             : key == "speed" ? song.speed
                             : key == "beat"  ? song.beat
                             : key == "bar"   ? song.bar
                             : key == "practice" ? song.practice
                                              : song.tail;
                field = static_cast<int>(v);
            } else
                return fail("unknown header line '" + key + "'");
            continue;
        }
        // Lines add to the newest block, so its notes and chords may be spread over several lines
        // in either order.
        SourceBlock& b = song.blocks.back();
        bool chords = line[0] == '=';
        for (const std::string& t : split_words(chords ? line.substr(1) : line)) {
            if (t == "|") continue;
            if (chords) {
                SourceChord c;
                if (!parse_chord(t, song.beat, song.bar, c)) return fail("bad chord '" + t + "'");
                b.chords.push_back(c);
            } else {
                SourceNote n;
                if (!parse_note(t, song.beat, n)) return fail("bad note '" + t + "'");
                b.notes.push_back(n);
            }
        }
    }
    number = 0;
    if (song.module.empty()) return fail("no module name");
    if (song.title.empty()) return fail("no title");
    if (song.name.empty()) return fail("no name");
    if (song.text != "gb2312" && song.text != "cp437") return fail("text must be gb2312 or cp437");
    for (char c : song.module)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return fail("module: letters, digits and _ only");
    if (song.practice != 0 && (song.practice < 32 || song.practice >= song.tempo))
        return fail("practice tempo must be 32 or more and below the tempo");
    if (song.tempo < 32 || song.tempo > 255) return fail("tempo must be 32..255");
    if (song.speed < 1 || song.speed > 31) return fail("speed must be 1..31");
    if (song.beat < 1 || song.bar < 1 || song.tail < 1) return fail("beat, bar and tail must be positive");
    // Computed only once beat and bar are known to be positive; the defaults give 4 * 4 = 16, so
    // each pattern then needs 16 letters.
    size_t bar_rows = static_cast<size_t>(song.beat * song.bar);
    if (!valid_pattern(song.drums, "KSHh-", bar_rows)) return fail("drums: one of K S H h - per row of a bar");
    if (!valid_pattern(song.bass, "158-", bar_rows)) return fail("bass: one of 1 5 8 - per row of a bar");
    if (!valid_pattern(song.arp, "13578-", bar_rows)) return fail("arp: one of 1 3 5 7 8 - per row of a bar");
    if (song.blocks.empty()) return fail("no blocks");
    // A later block may omit its chords and keep the one before, but the first has none to keep.
    if (song.blocks[0].chords.empty()) {
        number = song.blocks[0].source_line;
        return fail("the first block needs chords");
    }
    for (const SourceBlock& b : song.blocks) {
        number = b.source_line;
        if (b.notes.empty()) return fail("a block without notes");
        if (b.lyric && b.notes[0].midi < 0) return fail("a lyric block must start on a note");
        if (!b.chords.empty() && rows_of(b.chords) != rows_of(b.notes))
            return fail("the chords are not as long as the notes");
    }
    return true;
}
