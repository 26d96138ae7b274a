// cantovo-mkdemo: composes the demo songs from the text sources in a folder
// (every *.song file, in name order) and writes the modules, their timed and
// untimed lyrics, the catalogue and the configuration into an output folder.
//
//   cantovo-mkdemo <source folder> <output folder> [<list file>]
//
// The list file, when named, gets the names of the files the demo folder
// holds as made (one a line), so that an install takes those and nothing
// a player may have left there.
//
// Channel use in every module: 1 drums, 2 bass, 3 arpeggio, 4 the tune, so
// that muting the player's "Track 1" (the module's fourth channel) leaves
// the accompaniment for the singer.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop_config.h"
#include "mod_writer.h"
#include "song_source.h"
#include "synth.h"

namespace fs = std::filesystem;

namespace {

constexpr int CH_DRUMS = 0;
constexpr int CH_BASS = 1;
constexpr int CH_ARP = 2;
constexpr int CH_LEAD = 3;

// The player's limits: a lyric line is read into a 76-byte buffer with its
// line feed, the song list shows 48 cells of a title.
constexpr size_t LYRIC_LINE_MAX = 74;
constexpr size_t TITLE_CELLS_MAX = 48;
const char END_MARKER[] = "@ END-SONG @";
const char PRACTICE_SUFFIX[] = " (slow practice copy)";

// The timer ticks 1193182/65536 times a second and lyric time is ticks x
// 11/2. A module row lasts speed x 2.5/tempo seconds.
constexpr uint64_t PIT_HZ = 1193182;
constexpr uint64_t PIT_DIVISOR = 65536;

struct Arrangement {
    ModSong mod;
    std::vector<int> line_rows;  // first row of every lyric block
    int marker_row = 0;          // where the end marker falls
    int total_rows = 0;
};

// Lyric time of the first tick at or after the start of a row: the line
// must never light up before its note.
uint32_t stamp_of_row(int row, int speed, int tempo) {
    // ticks = row x speed x 2.5 / tempo x PIT_HZ / PIT_DIVISOR, rounded up
    uint64_t num = static_cast<uint64_t>(row) * speed * 5 * PIT_HZ;
    uint64_t den = static_cast<uint64_t>(tempo) * 2 * PIT_DIVISOR;
    uint64_t ticks = (num + den - 1) / den;
    return static_cast<uint32_t>(ticks * 11 / 2);
}

bool convert(const std::string& utf8, const std::string& encoding, std::string& out,
             std::string& error) {
    iconv_t cd = iconv_open(encoding == "gb2312" ? "GB2312" : "CP437", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        error = "no converter from UTF-8 to " + encoding;
        return false;
    }
    std::string in = utf8;
    std::vector<char> buf(in.size() * 2 + 8);
    char* src = in.data();
    size_t src_left = in.size();
    char* dst = buf.data();
    size_t dst_left = buf.size();
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || src_left != 0) {
        error = "'" + utf8 + "' cannot be written in " + encoding;
        return false;
    }
    out.assign(buf.data(), dst);
    return true;
}

// Checks a converted text against what the console draws: bytes from 0xA0
// open a GB2312 pair, 0x80 swaps the colours. Returns the cells it takes, or
// -1 with a reason.
int console_cells(const std::string& text, const std::string& encoding, std::string& why) {
    int cells = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F || b == 0x80) {
            why = "a control byte";
            return -1;
        }
        if (b >= 0xA0) {
            auto t = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
            if (encoding != "gb2312" || b < 0xA1 || b > 0xF7 || t < 0xA1 || t > 0xFE) {
                why = "a character the console would misread";
                return -1;
            }
            ++i;
        }
        ++cells;
        if (b >= 0xA0) ++cells;
    }
    return cells;
}

int sum_rows(const std::vector<SourceNote>& notes) {
    int n = 0;
    for (const SourceNote& x : notes) n += x.rows;
    return n;
}

ModNote* cell(ModSong& mod, int row, int channel) {
    size_t pattern = static_cast<size_t>(row / MOD_ROWS);
    if (mod.patterns.size() <= pattern) mod.patterns.resize(pattern + 1);
    return &mod.patterns[pattern].rows[row % MOD_ROWS][channel];
}

bool place_note(ModSong& mod, int row, int channel, int sample, int midi, int base_midi,
                std::string& error) {
    int note = midi - base_midi;
    if (note < 0 || note > 35) {
        error = "pitch " + std::to_string(midi) + " out of the instrument's three octaves";
        return false;
    }
    ModNote* n = cell(mod, row, channel);
    n->sample = static_cast<uint8_t>(sample);
    n->period = mod_period(note);
    return true;
}

void place_drum(ModSong& mod, int row, char letter) {
    int sample = 0, note = 0;
    switch (letter) {
        case 'K': sample = SMP_KICK, note = KICK_NOTE; break;
        case 'S': sample = SMP_SNARE, note = SNARE_NOTE; break;
        case 'H': sample = SMP_HAT, note = HAT_NOTE; break;
        case 'h': sample = SMP_SOFT_HAT, note = HAT_NOTE; break;
        default: return;
    }
    ModNote* n = cell(mod, row, CH_DRUMS);
    n->sample = static_cast<uint8_t>(sample);
    n->period = mod_period(note);
}

// The chord's root in the bass octave (C2..B2) and in the arpeggio's
// (G3..F#4, below the tune).
int bass_root(const SourceChord& c) { return 36 + c.root; }
int arp_root(const SourceChord& c) { return 55 + (c.root + 5) % 12; }

int chord_tone(const SourceChord& c, char letter, int root) {
    switch (letter) {
        case '3': return root + c.intervals[1];
        case '5': return root + c.intervals[2];
        case '7': return root + (c.intervals.size() > 3 ? c.intervals[3] : 12);
        case '8': return root + 12;
    }
    return root;
}

bool arrange(const SongSource& song, int tempo, Arrangement& a, std::string& error) {
    a = Arrangement{};
    ModSong& mod = a.mod;
    mod.title = song.title;
    mod.samples = synth_instruments();

    // The chord sounding at every row, and the rows where a new one starts.
    std::vector<const SourceChord*> chord_at;
    std::vector<bool> chord_starts;
    int song_rows = 0;
    const SourceChord* last = nullptr;
    for (const SourceBlock& b : song.blocks) {
        int rows = sum_rows(b.notes);
        if (b.chords.empty()) {
            chord_at.insert(chord_at.end(), rows, last);
            chord_starts.insert(chord_starts.end(), rows, false);
        } else {
            for (const SourceChord& c : b.chords) {
                for (int i = 0; i < c.rows; ++i) {
                    chord_at.push_back(&c);
                    chord_starts.push_back(i == 0);
                }
                last = &c;
            }
        }
        song_rows += rows;
    }
    const int bar_rows = song.beat * song.bar;
    const int tail_rows = song.tail * song.beat;
    a.marker_row = song_rows + tail_rows;
    // One more beat of ringing after the marker, so that the player stops on
    // the marker and not on the end of the music.
    a.total_rows = a.marker_row + song.beat;

    // The tune, with a cut on the last tick of a held note so that repeated
    // notes are heard as two.
    int row = 0;
    for (const SourceBlock& b : song.blocks) {
        if (b.lyric) a.line_rows.push_back(row);
        for (const SourceNote& n : b.notes) {
            if (n.midi < 0) {
                ModNote* c = cell(mod, row, CH_LEAD);
                c->effect = 0xC;
                c->param = 0;
            } else {
                if (!place_note(mod, row, CH_LEAD, SMP_LEAD, n.midi, LEAD_BASE_MIDI, error))
                    return false;
                if (n.rows > 1 && song.speed > 1) {
                    ModNote* c = cell(mod, row + n.rows - 1, CH_LEAD);
                    c->effect = 0xE;
                    c->param = static_cast<uint8_t>(0xC0 | std::min(song.speed - 1, 15));
                }
            }
            row += n.rows;
        }
    }
    ModNote* stop = cell(mod, song_rows, CH_LEAD);
    stop->effect = 0xC;
    stop->param = 0;

    // Drums, bass and arpeggio follow the bar patterns over the chords.
    for (int r = 0; r < song_rows; ++r) {
        int p = r % bar_rows;
        place_drum(mod, r, song.drums[p]);
        const SourceChord* c = chord_at[r];
        char bl = song.bass[p], al = song.arp[p];
        if (chord_starts[r]) {
            if (bl == '-') bl = '1';
            if (al == '-') al = '1';
        }
        if (bl != '-' &&
            !place_note(mod, r, CH_BASS, SMP_BASS, chord_tone(*c, bl, bass_root(*c)),
                        BASS_BASE_MIDI, error))
            return false;
        if (al != '-' &&
            !place_note(mod, r, CH_ARP, SMP_PLUCK, chord_tone(*c, al, arp_root(*c)),
                        PLUCK_BASE_MIDI, error))
            return false;
    }
    // The last chord rings through the tail.
    const SourceChord* end = chord_at.back();
    place_drum(mod, song_rows, 'K');
    if (!place_note(mod, song_rows, CH_BASS, SMP_BASS, bass_root(*end), BASS_BASE_MIDI, error) ||
        !place_note(mod, song_rows, CH_ARP, SMP_PLUCK, arp_root(*end), PLUCK_BASE_MIDI, error))
        return false;
    cell(mod, a.total_rows - 1, CH_DRUMS);  // the patterns reach the last row

    ModNote* first_speed = cell(mod, 0, CH_DRUMS);
    first_speed->effect = 0xF;
    first_speed->param = static_cast<uint8_t>(song.speed);
    ModNote* first_tempo = cell(mod, 0, CH_BASS);
    first_tempo->effect = 0xF;
    first_tempo->param = static_cast<uint8_t>(tempo);
    if (a.total_rows % MOD_ROWS != 0) {
        // End the song on its last row rather than on the pattern's.
        ModNote* brk = cell(mod, a.total_rows - 1, CH_ARP);
        brk->effect = 0xD;
        brk->param = 0;
    }
    if (mod.patterns.size() > 128) {
        error = "the song is longer than 128 patterns";
        return false;
    }
    for (size_t i = 0; i < mod.patterns.size(); ++i) mod.orders.push_back(static_cast<uint8_t>(i));
    return true;
}

// Renames a completely written temporary file over path; otherwise (written
// is false, or the rename fails) removes it and says which file failed.
bool put_in_place(const fs::path& tmp, const fs::path& path, bool written, std::string& error) {
    std::error_code ec;
    if (written) fs::rename(tmp, path, ec);
    if (written && !ec) return true;
    fs::remove(tmp, ec);
    error = path.string() + ": cannot be written";
    return false;
}

// Writes DOS text lines (CR LF), through a temporary file so that a failed
// run leaves no half-written file behind.
bool write_text(const fs::path& path, const std::vector<std::string>& lines, bool line_ends,
                std::string& error) {
    fs::path tmp = path;
    tmp += ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    bool ok = f != nullptr;
    for (size_t i = 0; ok && i < lines.size(); ++i) {
        ok = std::fputs(lines[i].c_str(), f) >= 0;
        if (ok && line_ends) ok = std::fputs("\r\n", f) >= 0;
    }
    if (f && std::fclose(f) != 0) ok = false;
    return put_in_place(tmp, path, ok, error);
}

bool write_module(const fs::path& path, const ModSong& mod, std::string& error) {
    fs::path tmp = path;
    tmp += ".tmp";
    return put_in_place(tmp, path, mod_write_file(tmp.string(), mod), error);
}

struct CatalogueLine {
    std::string file;
    std::string title;
};

// Writes one song at one tempo: module, timed and untimed lyrics.
bool write_song(const SongSource& song, const std::vector<std::string>& lines, int tempo,
                const std::string& base, const fs::path& out, std::string& error) {
    Arrangement a;
    if (!arrange(song, tempo, a, error)) return false;
    std::vector<std::string> timed, raw;
    for (size_t i = 0; i < lines.size(); ++i) {
        timed.push_back(std::to_string(stamp_of_row(a.line_rows[i], song.speed, tempo)));
        timed.push_back(lines[i]);
        raw.push_back(lines[i]);
    }
    timed.push_back(std::to_string(stamp_of_row(a.marker_row, song.speed, tempo)));
    timed.push_back(END_MARKER);
    raw.push_back(END_MARKER);
    return write_module(out / (base + ".mod"), a.mod, error) &&
           write_text(out / (base + ".lyr"), timed, true, error) &&
           write_text(out / (base + ".rly"), raw, true, error);
}

// The files of one song at one tempo, as write_song names them.
void add_song_files(const std::string& base, std::vector<std::string>& files) {
    for (const char* extension : {".mod", ".lyr", ".rly"}) files.push_back(base + extension);
}

bool make_song(const fs::path& source, const fs::path& out, std::vector<CatalogueLine>& songs,
               std::vector<CatalogueLine>& practice, std::string& error) {
    SongSource song;
    if (!song_read(source.string(), song, error)) return false;
    auto where = [&](int line) {
        return source.string() + (line ? ":" + std::to_string(line) : "") + ": ";
    };

    std::string title, why;
    if (!convert(song.name, song.text, title, error)) return error = where(0) + error, false;
    int title_cells = console_cells(title, song.text, why);
    if (title_cells < 0) return error = where(0) + "name: " + why, false;
    if (title_cells + (song.practice ? sizeof PRACTICE_SUFFIX - 1 : 0) > TITLE_CELLS_MAX)
        return error = where(0) + "name: longer than the song list's 48 cells", false;

    std::vector<std::string> lines;
    for (const SourceBlock& b : song.blocks) {
        if (!b.lyric) continue;
        std::string text;
        if (!convert(b.text, song.text, text, error)) return error = where(b.source_line) + error, false;
        if (console_cells(text, song.text, why) < 0) return error = where(b.source_line) + why, false;
        if (text.size() > LYRIC_LINE_MAX)
            return error = where(b.source_line) + "longer than a lyric line's 74 bytes", false;
        if (text == END_MARKER) return error = where(b.source_line) + "the end marker as words", false;
        lines.push_back(text);
    }
    if (lines.empty()) return error = where(0) + "no lyric lines", false;

    if (!write_song(song, lines, song.tempo, song.module, out, error))
        return error = where(0) + error, false;
    songs.push_back({song.module + ".mod", title});
    if (song.practice) {
        std::string base = song.module + "-p";
        if (!write_song(song, lines, song.practice, base, out, error))
            return error = where(0) + error, false;
        practice.push_back({base + ".mod", title + PRACTICE_SUFFIX});
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: cantovo-mkdemo <source folder> <output folder> [<list file>]\n");
        return 2;
    }
    fs::path source = argv[1], out = argv[2];
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(source, ec))
        if (e.path().extension() == ".song") files.push_back(e.path());
    if (ec || files.empty()) {
        std::fprintf(stderr, "cantovo-mkdemo: no .song files in %s\n", source.c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());
    fs::create_directories(out, ec);

    std::vector<CatalogueLine> songs, practice;
    std::string error;
    for (const fs::path& f : files) {
        if (!make_song(f, out, songs, practice, error)) {
            std::fprintf(stderr, "cantovo-mkdemo: %s\n", error.c_str());
            return 1;
        }
    }
    std::vector<std::string> catalogue, made;
    for (const auto* list : {&songs, &practice})
        for (const CatalogueLine& c : *list) {
            catalogue.push_back(c.file + " " + c.title);
            add_song_files(c.file.substr(0, c.file.size() - 4), made);
        }
    made.push_back("Cantovo.CFG");
    made.push_back("Cantovo.CAT");

    // The configuration is the user's once it exists: written only when it
    // is missing, so that a rebuild keeps the answers given at the prompt.
    if (!fs::exists(out / "Cantovo.CFG") &&
        !write_text(out / "Cantovo.CFG", {DESKTOP_CONFIG}, false, error)) {
        std::fprintf(stderr, "cantovo-mkdemo: %s\n", error.c_str());
        return 1;
    }
    std::string listing;
    for (const std::string& f : made) listing += f + "\n";
    // The catalogue last: the build takes it as the sign that all is made.
    if ((argc == 4 && !write_text(argv[3], {listing}, false, error)) ||
        !write_text(out / "Cantovo.CAT", catalogue, true, error)) {
        std::fprintf(stderr, "cantovo-mkdemo: %s\n", error.c_str());
        return 1;
    }
    std::printf("cantovo-mkdemo: %zu songs, %zu catalogue entries in %s\n", songs.size(),
                catalogue.size(), out.c_str());
    return 0;
}
