#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "kar_commands.h"
#include "lyric_clock.h"
#include "tool_files.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* CATALOGUE = "Cantovo.CAT";
constexpr const char* FONTS[] = {"ASC8x16.FNT", "GBC16x16.FNT"};
// The catalogue reads lines in pieces of 254; a title leaves room for the name.
constexpr size_t CATALOGUE_TITLE_BYTES = 200;

// Temporary files not yet renamed: a run that ends on a write failure
// removes them on its way out, so it leaves no half-written song.
std::set<std::string> pending_temps;

void remove_pending_temps() {
    for (const std::string& name : pending_temps) std::remove(name.c_str());
}

std::string write_temp(const std::string& name, const std::string& bytes) {
    static bool registered = false;
    if (!registered) registered = std::atexit(remove_pending_temps) == 0;
    std::string temp = lyt_write_temp(name, bytes);
    pending_temps.insert(temp);
    return temp;
}

void commit(const std::string& temp, const std::string& name) {
    pending_temps.erase(temp);
    lyt_commit(temp, name);
}

bool readable(const std::string& name, std::string* error) {
    FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) {
        *error = std::string("cannot read it: ") + std::strerror(errno);
        return false;
    }
    std::fclose(file);
    if (fs::is_directory(name)) {
        *error = "is a folder";
        return false;
    }
    return true;
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

std::string cut_title(const std::string& title) {
    size_t end = 0;
    while (end < title.size()) {
        size_t next = end + (static_cast<unsigned char>(title[end]) >= 0xA0 ? 2 : 1);
        if (next > CATALOGUE_TITLE_BYTES || next > title.size()) break;
        end = next;
    }
    return title.substr(0, end);
}

// The fonts beside the program in the build tree, else the installed ones.
std::string font_folder() {
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    fs::path dir = program.parent_path();
    for (fs::path candidate : {dir / "fonts", dir.parent_path() / "share" / "cantovo" / "fonts"})
        if (fs::exists(candidate / FONTS[0], ec) && fs::exists(candidate / FONTS[1], ec))
            return candidate.string();
    return "";
}

// The fonts a folder lacks, to be copied so that the player starts there.
std::vector<std::string> missing_fonts(const std::string& folder) {
    std::vector<std::string> missing;
    std::error_code ec;
    for (const char* font : FONTS)
        if (!fs::exists(fs::path(folder) / font, ec)) missing.push_back(font);
    return missing;
}

struct Folder {
    std::string path;
    std::set<std::string> names;  // file names in it, lower case
    std::set<std::string> names_this_run;
    bool fonts_done = false;
};

void list_folder(Folder& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder.path, ec))
        folder.names.insert(lower(entry.path().filename().string()));
}

bool name_taken(const Folder& folder, const std::vector<KarCatalogueEntry>& entries,
                const std::string& name) {
    if (folder.names_this_run.count(name)) return true;
    for (const char* ext : {".mod", ".lyr", ".rly"})
        if (folder.names.count(name + ext)) return true;
    for (const KarCatalogueEntry& entry : entries)
        if (lower(entry.module) == name + ".mod") return true;
    return false;
}

std::string read_catalogue(const Folder& folder) {
    std::string path = folder.path + "/" + CATALOGUE;
    std::error_code ec;
    return fs::exists(path, ec) ? lyt_read_file(path) : "";
}

void put_fonts(Folder& folder, bool dry_run) {
    if (folder.fonts_done) return;
    folder.fonts_done = true;
    std::vector<std::string> missing = missing_fonts(folder.path);
    if (missing.empty()) return;
    std::string source = font_folder();
    if (source.empty()) {
        lyt_warn("the player's fonts were not found; copy %s and %s into %s to play there",
                 FONTS[0], FONTS[1], folder.path.c_str());
        return;
    }
    for (const std::string& font : missing) {
        std::string target = folder.path + "/" + font;
        if (dry_run) {
            std::printf("would copy %s/%s to %s\n", source.c_str(), font.c_str(), target.c_str());
            continue;
        }
        commit(write_temp(target, lyt_read_file(source + "/" + font)), target);
    }
}

std::string duration(double seconds) {
    return lyt_format_centiseconds(uint64_t(seconds * 100));
}

// Writes one song: module, untimed and timed lyrics, each through a
// temporary name; the catalogue line comes last, once the song is there.
void write_song(Folder& folder, const std::string& name, const KarSong& song) {
    std::string module_path = folder.path + "/" + name + ".mod";
    std::string module_temp =
        write_temp(module_path, std::string(song.music.module.begin(), song.music.module.end()));
    lyt_save_both(module_path, song.records, [&] { lyt_discard(module_temp); });
    commit(module_temp, module_path);
    std::string catalogue_path = folder.path + "/" + CATALOGUE;
    std::string catalogue =
        kar_catalogue_with(read_catalogue(folder), name + ".mod", cut_title(song.words.title));
    commit(write_temp(catalogue_path, catalogue), catalogue_path);
}

}  // namespace

std::string kar_song_name(const std::string& title, const std::string& stem,
                          const std::function<bool(const std::string&)>& taken) {
    auto letters = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
            if (out.size() == 8) break;
        }
        return out;
    };
    std::string base = letters(title);
    if (base.empty()) base = letters(stem);
    if (base.empty()) base = "song";
    if (!taken(base)) return base;
    for (int n = 2;; ++n) {
        std::string number = std::to_string(n);
        std::string name = base.substr(0, 8 - std::min<size_t>(number.size(), 8)) + number;
        if (!taken(name)) return name;
    }
}

std::vector<KarCatalogueEntry> kar_catalogue_entries(const std::string& bytes) {
    std::vector<KarCatalogueEntry> entries;
    size_t end = bytes.find('\x1A');
    std::string text = bytes.substr(0, end);
    size_t start = 0;
    while (start < text.size()) {
        size_t eol = text.find('\n', start);
        std::string line = text.substr(start, eol == std::string::npos ? eol : eol - start);
        start = eol == std::string::npos ? text.size() : eol + 1;
        std::string clean;
        for (char c : line)
            if (c != '\r') clean += c;
        size_t name_start = clean.find_first_not_of(" \t");
        if (name_start == std::string::npos) continue;
        size_t name_end = clean.find_first_of(" \t", name_start);
        KarCatalogueEntry entry;
        entry.module = clean.substr(name_start, name_end - name_start);
        if (name_end != std::string::npos) {
            size_t title_start = clean.find_first_not_of(" \t", name_end);
            if (title_start != std::string::npos) entry.title = clean.substr(title_start);
            while (!entry.title.empty() &&
                   (entry.title.back() == ' ' || entry.title.back() == '\t'))
                entry.title.pop_back();
        }
        entries.push_back(entry);
    }
    return entries;
}

std::string kar_catalogue_with(const std::string& bytes, const std::string& module,
                               const std::string& title) {
    std::string text = bytes.substr(0, bytes.find('\x1A'));
    std::string song_line = module + " " + title;
    std::string out;
    bool placed = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t eol = text.find('\n', start);
        std::string line = text.substr(start, eol == std::string::npos ? eol : eol - start);
        start = eol == std::string::npos ? text.size() : eol + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<KarCatalogueEntry> entry = kar_catalogue_entries(line);
        if (!entry.empty() && strcasecmp(entry[0].module.c_str(), module.c_str()) == 0) {
            if (placed) continue;
            line = song_line;
            placed = true;
        }
        out += line + "\r\n";
    }
    if (!placed) out += song_line + "\r\n";
    return out;
}

int kar_import(const KarImportRequest& request) {
    Folder folder;
    folder.path = request.folder;
    std::error_code ec;
    bool folder_exists = fs::is_directory(folder.path, ec);
    if (!folder_exists && fs::exists(folder.path, ec))
        lyt_fail("%s is not a folder", folder.path.c_str());
    if (folder_exists) list_folder(folder);
    std::string error;
    KarSynth* synth = kar_synth_open(request.soundfont, &error);
    if (!synth) lyt_fail("%s: %s", request.soundfont.c_str(), error.c_str());
    bool terminal = isatty(STDOUT_FILENO);
    int converted = 0, failed = 0;
    for (size_t i = 0; i < request.files.size(); ++i) {
        const std::string& file = request.files[i];
        KarSongOptions options = request.song;
        options.words.stem = kar_stem(file);
        KarSong song;
        if (!readable(file, &error) ||
            !kar_make_song(synth, lyt_read_file(file), options, &song, &error)) {
            lyt_warn("%s: %s", file.c_str(), error.c_str());
            failed += 1;
            continue;
        }
        for (const std::string& message : kar_loss_messages(song.words))
            lyt_warn("%s: %s", file.c_str(), message.c_str());
        std::vector<KarCatalogueEntry> entries = kar_catalogue_entries(read_catalogue(folder));
        // The same title in the catalogue is the same song: replaced only
        // with --force, under its own name.
        std::string name;
        bool refused = false;
        for (const KarCatalogueEntry& entry : entries) {
            std::string module = lower(entry.module);
            if (entry.title != cut_title(song.words.title) || module.size() < 5 ||
                module.substr(module.size() - 4) != ".mod" || !folder.names.count(module))
                continue;
            if (!request.force) {
                lyt_warn("%s: %s/%s already holds \"%s\" (--force replaces it)", file.c_str(),
                         folder.path.c_str(), entry.module.c_str(), entry.title.c_str());
                refused = true;
            }
            name = entry.module.substr(0, entry.module.size() - 4);
            break;
        }
        if (refused) {
            failed += 1;
            continue;
        }
        if (name.empty())
            name = kar_song_name(song.words.title, options.words.stem, [&](const std::string& n) {
                return name_taken(folder, entries, n);
            });
        folder.names_this_run.insert(lower(name));
        std::string module_path = folder.path + "/" + name + ".mod";
        std::string what =
            module_path + ": \"" + lyt_console_to_utf8(song.words.title, 0, song.words.losses) +
            "\", " + std::to_string(song.words.lines.size()) + " lines, " +
            duration(song.music.seconds) + ", tune from MIDI channel " +
            std::to_string(song.tune.channel + 1) + " (" + song.tune.confidence + ")";
        if (request.dry_run) {
            std::printf("would write %s, with .lyr, .rly and a line in %s\n", what.c_str(),
                        CATALOGUE);
            put_fonts(folder, true);
        } else {
            if (!folder_exists) {
                fs::create_directories(folder.path, ec);
                if (ec) lyt_fail("cannot make %s: %s", folder.path.c_str(), ec.message().c_str());
                folder_exists = true;
            }
            put_fonts(folder, false);
            write_song(folder, name, song);
            for (const char* ext : {".mod", ".lyr", ".rly"}) folder.names.insert(lower(name) + ext);
            if (terminal)
                std::printf("[%zu/%zu] %s -> %s\n", i + 1, request.files.size(), file.c_str(),
                            what.c_str());
        }
        converted += 1;
    }
    kar_synth_close(synth);
    std::printf("%d of %zu files %s %s\n", converted, request.files.size(),
                request.dry_run ? "would be converted into" : "converted into",
                request.folder.c_str());
    return failed ? 1 : 0;
}
