#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "desktop_config.h"
#include "kar_commands.h"
#include "lyric_clock.h"
#include "tool_files.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* CATALOGUE = "Cantovo.CAT";
constexpr const char* CONFIG = "Cantovo.CFG";
constexpr const char* FONTS[] = {"ASC8x16.FNT", "GBC16x16.FNT"};
// The catalogue reads lines in pieces of 254; a title leaves room for the name.
constexpr size_t CATALOGUE_TITLE_BYTES = 200;

// Temporary files not yet renamed: a run that ends on a write failure
// removes them on its way out, so it leaves no half-written song.
std::set<std::string> pending_temps;

void remove_pending_temps() {
    for (const std::string& name : pending_temps) std::remove(name.c_str());
    pending_temps.clear();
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

// The configuration the desktop player uses, where the folder has none:
// else the first cantovo there asks on the terminal for a DOS sound device.
void put_config(const Folder& folder, bool dry_run) {
    std::string target = folder.path + "/" + CONFIG;
    struct stat st;
    if (lstat(target.c_str(), &st) == 0 || errno != ENOENT) return;
    if (dry_run)
        std::printf("would write %s (%s, the desktop player's)\n", target.c_str(), DESKTOP_CONFIG);
    else
        commit(write_temp(target, DESKTOP_CONFIG), target);
}

// What the player needs in a folder besides the songs: fonts, configuration.
void put_player_files(Folder& folder, bool dry_run) {
    if (folder.fonts_done) return;
    folder.fonts_done = true;
    put_config(folder, dry_run);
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

namespace {

// A folder the run is to write in, tried with a file made and removed at
// once: one clear line, rather than each song failing on its first file.
bool folder_writable(const std::string& path, std::string* error) {
    std::string probe = path + "/.cantovo-kar-XXXXXX";
    int fd = mkstemp(probe.data());
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

struct ImportRun {
    const KarImportRequest& request;
    Folder folder;
    KarSynth* synth = nullptr;
    bool folder_exists = false;
    bool terminal = false;
    bool folder_failed = false;  // the folder could not be made: the run stops
};

// The song a file makes: false with error set when it cannot be one.
bool make_song(ImportRun& run, const std::string& file, KarSong* song, std::string* error) {
    KarSongOptions options = run.request.song;
    options.words.stem = kar_stem(file);
    std::string bytes;
    if (!kar_read_input(file, &bytes, error) ||
        !kar_make_song(run.synth, bytes, options, song, error))
        return false;
    for (const std::string& message : kar_loss_messages(song->words))
        lyt_warn("%s: %s", file.c_str(), message.c_str());
    return true;
}

// The name a song takes in the folder: a song of the same title in the
// catalogue is the same song, replaced only with --force, under its own
// name. "" with error set when it is refused.
std::string song_name(ImportRun& run, const std::string& file, const KarSong& song,
                      std::string* error) {
    Folder& folder = run.folder;
    std::vector<KarCatalogueEntry> entries = kar_catalogue_entries(read_catalogue(folder));
    for (const KarCatalogueEntry& entry : entries) {
        std::string module = lower(entry.module);
        if (entry.title != cut_title(song.words.title) || module.size() < 5 ||
            module.substr(module.size() - 4) != ".mod" || !folder.names.count(module))
            continue;
        if (!run.request.force) {
            *error = folder.path + "/" + entry.module + " already holds \"" + entry.title +
                     "\" (--force replaces it)";
            return "";
        }
        return entry.module.substr(0, entry.module.size() - 4);
    }
    return kar_song_name(song.words.title, kar_stem(file),
                         [&](const std::string& n) { return name_taken(folder, entries, n); });
}

// One file made into a song and written; false with error set when it
// failed, which is this file's alone unless the folder could not be made.
bool import_one(ImportRun& run, size_t index, std::string* error) {
    const KarImportRequest& request = run.request;
    Folder& folder = run.folder;
    const std::string& file = request.files[index];
    KarSong song;
    if (!make_song(run, file, &song, error)) return false;
    std::string name = song_name(run, file, song, error);
    if (name.empty()) return false;
    folder.names_this_run.insert(lower(name));
    std::string module_path = folder.path + "/" + name + ".mod";
    std::string verses = kar_verse_note(song.words, request.song);
    std::string what = module_path + ": \"" +
                       lyt_console_to_utf8(song.words.title, 0, song.words.losses) + "\", " +
                       std::to_string(song.words.lines.size()) + " lines, " +
                       duration(song.music.seconds) + ", tune from MIDI channel " +
                       std::to_string(song.tune.channel + 1) + " (" + song.tune.confidence + ")" +
                       (verses.empty() ? "" : "; " + verses);
    if (request.dry_run) {
        std::printf("would write %s, with .lyr, .rly and a line in %s\n", what.c_str(), CATALOGUE);
        put_player_files(folder, true);
        return true;
    }
    if (!run.folder_exists) {
        std::error_code ec;
        fs::create_directories(folder.path, ec);
        if (ec) {
            *error = "cannot make " + folder.path + ": " + ec.message();
            run.folder_failed = true;
            return false;
        }
        run.folder_exists = true;
    }
    put_player_files(folder, false);
    write_song(folder, name, song);
    for (const char* ext : {".mod", ".lyr", ".rly"}) folder.names.insert(lower(name) + ext);
    if (run.terminal)
        std::printf("[%zu/%zu] %s -> %s\n", index + 1, request.files.size(), file.c_str(),
                    what.c_str());
    else if (!verses.empty())
        std::printf("%s: %s\n", file.c_str(), verses.c_str());
    return true;
}

// The last line: how many songs the run made, and where.
void print_summary(const ImportRun& run, int converted) {
    const KarImportRequest& request = run.request;
    size_t files = request.files.size();
    const char* folder = request.folder.c_str();
    if (request.dry_run)
        std::printf("%d of %zu files would be converted into %s\n", converted, files, folder);
    else if (run.folder_exists)
        std::printf("%d of %zu files converted into %s\n", converted, files, folder);
    else
        std::printf("%d of %zu files converted; %s not made\n", converted, files, folder);
}

}  // namespace

int kar_import(const KarImportRequest& request) {
    ImportRun run{request, {}};
    run.folder.path = request.folder;
    std::error_code ec;
    run.folder_exists = fs::is_directory(run.folder.path, ec);
    if (!run.folder_exists && fs::exists(run.folder.path, ec))
        lyt_fail("%s is not a folder", run.folder.path.c_str());
    std::string error;
    if (run.folder_exists && !request.dry_run && !folder_writable(run.folder.path, &error)) {
        lyt_warn("cannot write in %s: %s", run.folder.path.c_str(), error.c_str());
        print_summary(run, 0);
        return 1;
    }
    if (run.folder_exists) list_folder(run.folder);
    if (!kar_check_input(request.soundfont, &error) ||
        !(run.synth = kar_synth_open(request.soundfont, &error)))
        lyt_fail("%s: %s", request.soundfont.c_str(), error.c_str());
    run.terminal = isatty(STDOUT_FILENO);
    int converted = 0, failed = 0;
    for (size_t i = 0; i < request.files.size() && !run.folder_failed; ++i) {
        // What fails on the way, in the module's check as the player steps
        // it or in a write into the folder, is this file's failure alone:
        // its temporary files go, and the run goes on with the next.
        bool imported = false;
        if (!lyt_try([&] { imported = import_one(run, i, &error); }, &error))
            remove_pending_temps();
        if (imported) {
            converted += 1;
            continue;
        }
        failed += 1;
        if (run.folder_failed)
            lyt_warn("%s", error.c_str());
        else
            lyt_warn("%s: %s", request.files[i].c_str(), error.c_str());
    }
    kar_synth_close(run.synth);
    print_summary(run, converted);
    return failed ? 1 : 0;
}
