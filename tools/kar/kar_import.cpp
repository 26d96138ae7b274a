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
#include "kar_folder.h"
#include "kar_memory.h"
#include "lyric_clock.h"
#include "platform/farheap.h"
#include "tool_files.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* CATALOGUE = "Cantovo.CAT";
constexpr const char* CONFIG = "Cantovo.CFG";
constexpr const char* FONTS[] = {"ASC8x16.FNT", "GBC16x16.FNT"};
// The catalogue reads lines in pieces of 254; a title leaves room for the name.
constexpr size_t CATALOGUE_TITLE_BYTES = 200;
// The module leaves the player's memory room for this many more catalogue
// lines like the song's own, so that a folder can grow by that much before
// its songs stop loading.
constexpr int LATER_LINES = 100;
// A refusal names this many of the songs it would leave without room.
constexpr size_t NAMED_SONGS = 8;
// A name as long as any the tool gives, for the room before the name is known.
constexpr const char* LONGEST_NAME = "songname.mod";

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

struct Folder {
    KarFolder disk;
    std::set<std::string> names;  // file names in it, lower case
    std::set<std::string> names_this_run;
    bool fonts_warned = false;
    KarRoomCache room;  // what the folder's songs took, for the next song's check
};

void list_folder(Folder& folder) {
    folder.names.clear();
    for (const std::string& name : kar_folder_names(folder.disk)) folder.names.insert(lower(name));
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

// What the player needs in a folder besides the songs, where the folder
// lacks it, to go in with the song: the fonts, and the configuration the
// desktop player uses (else the first cantovo there asks on the terminal
// for a DOS sound device).
std::vector<KarNewFile> player_files(Folder& folder, bool dry_run) {
    std::vector<KarNewFile> files;
    const std::string& path = folder.disk.path;
    struct stat st;
    if (lstat((path + "/" + CONFIG).c_str(), &st) != 0 && errno == ENOENT) {
        if (dry_run)
            std::printf("would write %s/%s (%s, the desktop player's)\n", path.c_str(), CONFIG,
                        DESKTOP_CONFIG);
        else
            files.push_back({CONFIG, DESKTOP_CONFIG, false});
    }
    std::vector<std::string> missing;
    std::error_code ec;
    for (const char* font : FONTS)
        if (!fs::exists(fs::path(path) / font, ec)) missing.push_back(font);
    if (missing.empty()) return files;
    std::string source = font_folder();
    if (source.empty()) {
        if (!folder.fonts_warned)
            lyt_warn("the player's fonts were not found; copy %s and %s into %s to play there",
                     FONTS[0], FONTS[1], path.c_str());
        folder.fonts_warned = true;
        return files;
    }
    for (const std::string& font : missing) {
        if (dry_run)
            std::printf("would copy %s/%s to %s/%s\n", source.c_str(), font.c_str(), path.c_str(),
                        font.c_str());
        else
            files.push_back({font, lyt_read_file(source + "/" + font), false});
    }
    return files;
}

std::string duration(double seconds) {
    return lyt_format_centiseconds(uint64_t(seconds * 100));
}

// The player's memory on Play with this catalogue (room kept for later
// lines like the song's) and these lyrics.
KarMemory memory_with(const std::string& catalogue, const std::string& song_line,
                      const std::string& timed) {
    std::string measured = catalogue;
    for (int i = 0; i < LATER_LINES; ++i) measured += song_line + "\r\n";
    KarMemory memory;
    std::string error;
    if (!kar_player_memory(measured, timed, &memory, &error)) lyt_fail("%s", error.c_str());
    return memory;
}

// Why a song cannot be played from the folder, in the player's figures.
std::string memory_refusal(const KarMemory& memory, const KarSong& song, const Folder& folder,
                           const std::string& music_error) {
    std::string where =
        "the player's memory (" + kar_kib(FARHEAP_DEFAULT_CAPACITY) + ") in " + folder.disk.path;
    if (!memory.catalogue_fits)
        return "too big for " + where + ": the catalogue with its line and room for " +
               std::to_string(LATER_LINES) + " more lines does not fit in it";
    std::string taken = "the catalogue with room for " + std::to_string(LATER_LINES) +
                        " more lines takes " + kar_kib(memory.catalogue) + ", and its " +
                        std::to_string(song.words.lines.size()) + " lyric lines ";
    if (!memory.fits) return "too big for " + where + ": " + taken + "do not fit beside it";
    return "too big for " + where + ": " + taken + "take " + kar_kib(memory.lyrics) +
           ", which leaves " + kar_kib(memory.module_room) + " for the module; " + music_error;
}

// The songs of the folder that load beside its catalogue as it is and would
// not beside the new one, which holds the song's line (module_name, whose
// own old files are replaced): "" when there are none, else the refusal
// that names them.
std::string earlier_songs_refusal(Folder& folder, const std::string& catalogue,
                                  const std::string& new_catalogue,
                                  const std::string& module_name) {
    KarFolderRoom room;
    std::string error;
    if (!kar_folder_room(folder.disk.path, {new_catalogue, catalogue}, &room, &error, &folder.room))
        lyt_fail("%s", error.c_str());
    std::vector<std::string> named;
    for (const KarFolderSong& song : room.songs) {
        if (!song.missing.empty() || strcasecmp(song.module.c_str(), module_name.c_str()) == 0)
            continue;
        int64_t after = kar_song_room(room.catalogue[0], song);
        if (after >= 0 || kar_song_room(room.catalogue[1], song) < 0) continue;
        named.push_back(song.module + " (" + kar_kib(uint64_t(-after)) + " short)");
    }
    if (named.empty()) return "";
    std::string list;
    for (size_t i = 0; i < named.size() && i < NAMED_SONGS; ++i) list += (i ? ", " : "") + named[i];
    if (named.size() > NAMED_SONGS)
        list += " and " + std::to_string(named.size() - NAMED_SONGS) + " more";
    return "its line in " + std::string(CATALOGUE) + " would leave the player's memory (" +
           kar_kib(FARHEAP_DEFAULT_CAPACITY) + ") too small for " +
           (named.size() == 1 ? std::string("a song") : std::to_string(named.size()) + " songs") +
           " of " + folder.disk.path + ": " + list +
           "; importing them again with --force fits them to the folder as it is";
}

// The song's module within what the player's memory leaves; false with
// error set when no module of it fits there.
bool make_music(KarSynth* synth, const KarMemory& memory, const Folder& folder, KarSong* song,
                std::string* error) {
    if (!memory.fits) {
        *error = memory_refusal(memory, *song, folder, "");
        return false;
    }
    size_t budget = std::min<size_t>(KAR_MODULE_BYTES, memory.module_room);
    std::string music_error;
    if (kar_make_song_music(synth, budget, song, &music_error)) return true;
    *error = budget < KAR_MODULE_BYTES && music_error != KAR_NO_WORDS
                 ? memory_refusal(memory, *song, folder, music_error)
                 : music_error;
    return false;
}

bool module_fits(const KarMemory& memory, const KarSong& song) {
    return memory.fits && song.music.module.size() <= memory.module_room;
}

std::string untimed_bytes(const std::vector<LytRecord>& records) {
    std::string text;
    for (const LytRecord& record : records) text += record.text + "\r\n";
    return text;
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
    bool terminal = false;
    bool folder_failed = false;  // the folder could not be made: the run stops
    bool written_any = false;    // a song of this run is in the folder
};

// The file read and understood, its music not yet made: false with error
// set when it cannot be a song.
bool read_song(ImportRun& run, const std::string& file, KarSong* song, std::string* error) {
    KarSongOptions options = run.request.song;
    options.words.stem = kar_stem(file);
    std::string bytes;
    if (!kar_read_input(file, &bytes, error) || !kar_read_song(bytes, options, song, error))
        return false;
    for (const std::string& message : kar_loss_messages(song->words))
        lyt_warn("%s: %s", file.c_str(), message.c_str());
    return true;
}

// The name a song takes in the folder: a song of the same title in the
// catalogue is the same song, replaced only with --force, under its own
// name. "" with error set when it is refused.
std::string song_name(ImportRun& run, const std::string& file, const KarSong& song,
                      const std::vector<KarCatalogueEntry>& entries, std::string* error) {
    Folder& folder = run.folder;
    for (const KarCatalogueEntry& entry : entries) {
        std::string module = lower(entry.module);
        if (entry.title != cut_title(song.words.title) || module.size() < 5 ||
            module.substr(module.size() - 4) != ".mod" || !folder.names.count(module))
            continue;
        if (!run.request.force) {
            *error = folder.disk.path + "/" + entry.module + " already holds \"" + entry.title +
                     "\" (--force replaces it)";
            return "";
        }
        return entry.module.substr(0, entry.module.size() - 4);
    }
    return kar_song_name(song.words.title, kar_stem(file),
                         [&](const std::string& n) { return name_taken(folder, entries, n); });
}

// The song named, measured again against the folder as it is now, and
// written as one change (the lock held; in a dry run, said); false with
// error set when it is not.
bool write_song(ImportRun& run, size_t index, KarSong& song, const std::string& timed,
                std::string* error) {
    const KarImportRequest& request = run.request;
    Folder& folder = run.folder;
    const std::string& file = request.files[index];
    std::error_code ec;
    if (fs::is_directory(folder.disk.path, ec)) list_folder(folder);
    std::string catalogue = kar_folder_catalogue(folder.disk);
    std::vector<KarCatalogueEntry> entries = kar_catalogue_entries(catalogue);
    std::string name = song_name(run, file, song, entries, error);
    if (name.empty()) return false;
    folder.names_this_run.insert(lower(name));
    std::string module_name = name + ".mod";
    std::string title = cut_title(song.words.title);
    std::string new_catalogue = kar_catalogue_with(catalogue, module_name, title);
    *error = earlier_songs_refusal(folder, catalogue, new_catalogue, module_name);
    if (!error->empty()) return false;
    // Another run may have added lines meanwhile: measured again, and the
    // music made again for less room where it must be.
    KarMemory memory = memory_with(new_catalogue, module_name + " " + title, timed);
    if (!module_fits(memory, song) && !make_music(run.synth, memory, folder, &song, error))
        return false;
    if (!module_fits(memory, song)) {
        *error = memory_refusal(memory, song, folder, "");
        return false;
    }

    std::string verses = kar_verse_note(song.words, request.song);
    std::string what = folder.disk.path + "/" + module_name + ": \"" +
                       con_string_to_utf8(song.words.title, 0, song.words.losses) + "\", " +
                       std::to_string(song.words.lines.size()) + " lines, " +
                       duration(song.music.seconds) + ", tune from MIDI channel " +
                       std::to_string(song.tune.channel + 1) + " (" + song.tune.confidence + ")" +
                       (verses.empty() ? "" : "; " + verses);
    if (request.dry_run) {
        std::printf("would write %s, with .lyr, .rly and a line in %s\n", what.c_str(), CATALOGUE);
        player_files(folder, true);
        return true;
    }
    KarChange change;
    change.files = player_files(folder, false);
    change.files.push_back(
        {module_name, std::string(song.music.module.begin(), song.music.module.end())});
    change.files.push_back({name + ".lyr", timed});
    change.files.push_back({name + ".rly", untimed_bytes(song.records)});
    change.catalogue = new_catalogue;
    if (kar_folder_commit(folder.disk, change, error) != KarCommit::DONE) return false;
    run.written_any = true;
    if (run.terminal)
        std::printf("[%zu/%zu] %s -> %s\n", index + 1, request.files.size(), file.c_str(),
                    what.c_str());
    else if (!verses.empty())
        std::printf("%s: %s\n", file.c_str(), verses.c_str());
    return true;
}

// Lets go of the folder after a song: its lock, and the folders this run
// made while no song of it is there; a Ctrl-C that came meanwhile then ends
// the run.
void let_go(ImportRun& run, const std::string& file, bool written) {
    kar_folder_leave(run.folder.disk, !run.written_any);
    if (!kar_folder_interrupted()) return;
    lyt_warn("%s: interrupted; %s", file.c_str(),
             written ? "it was written whole" : "nothing of it was written");
    kar_folder_die();
}

// One file made into a song and written: read, measured against the
// player's memory and its music made, then under the folder's lock named,
// measured again and written as one change. False with error set when it
// failed, which is this file's alone unless the folder could not be made.
bool import_one(ImportRun& run, size_t index, std::string* error) {
    Folder& folder = run.folder;
    KarSong song;
    std::string timed;
    if (!read_song(run, run.request.files[index], &song, error) ||
        !lyt_timed_file_bytes(song.records, &timed, error))
        return false;
    // The music is made outside the lock, for the folder as it is now.
    std::string title = cut_title(song.words.title);
    KarMemory memory =
        memory_with(kar_catalogue_with(kar_folder_catalogue(folder.disk), LONGEST_NAME, title),
                    std::string(LONGEST_NAME) + " " + title, timed);
    if (!make_music(run.synth, memory, folder, &song, error)) return false;
    if (run.request.dry_run) return write_song(run, index, song, timed, error);
    // Whatever ends the song once the folder is being made lets go of it
    // first.
    bool written = false;
    if (!kar_folder_make(folder.disk, error)) {
        run.folder_failed = true;
    } else if (kar_folder_lock(folder.disk, error)) {
        std::string thrown;
        if (!lyt_try([&] { written = write_song(run, index, song, timed, error); }, &thrown))
            *error = thrown;
    }
    let_go(run, run.request.files[index], written);
    return written;
}

// The last line: how many songs the run made, and where.
void print_summary(const KarImportRequest& request, int converted) {
    size_t files = request.files.size();
    const char* folder = request.folder.c_str();
    std::error_code ec;
    if (request.dry_run)
        std::printf("%d of %zu files would be converted into %s\n", converted, files, folder);
    else if (fs::is_directory(request.folder, ec))
        std::printf("%d of %zu files converted into %s\n", converted, files, folder);
    else
        std::printf("%d of %zu files converted; %s not made\n", converted, files, folder);
}

}  // namespace

int kar_import_with(KarSynth* synth, const KarImportRequest& request) {
    ImportRun run{request, {}};
    run.folder.disk.path = request.folder;
    run.synth = synth;
    run.terminal = isatty(STDOUT_FILENO);
    int converted = 0, failed = 0;
    std::string error;
    for (size_t i = 0; i < request.files.size() && !run.folder_failed; ++i) {
        // What fails on the way, in the module's check as the player steps
        // it or in a write into the folder, is this file's failure alone,
        // and the run goes on with the next.
        bool imported = false;
        if (lyt_try([&] { imported = import_one(run, i, &error); }, &error) && imported) {
            converted += 1;
            continue;
        }
        failed += 1;
        if (run.folder_failed)
            lyt_warn("%s", error.c_str());
        else
            lyt_warn("%s: %s", request.files[i].c_str(), error.c_str());
    }
    print_summary(request, converted);
    return failed ? 1 : 0;
}

int kar_import(const KarImportRequest& request) {
    std::error_code ec;
    bool folder_exists = fs::is_directory(request.folder, ec);
    if (!folder_exists && fs::exists(request.folder, ec))
        lyt_fail("%s is not a folder", request.folder.c_str());
    std::string error;
    if (!request.dry_run) {
        kar_folder_catch_signals();
        // What an earlier run left half made is settled before anything is
        // read (where the folder cannot be locked, each song says why), and
        // the folder is tried for writing; both in the folder, so that a
        // Ctrl-C leaves neither the lock file nor the probe.
        KarFolder folder;
        folder.path = request.folder;
        bool writable = true;
        if (folder_exists) {
            kar_folder_lock(folder, &error);
            writable = folder_writable(request.folder, &error);
            kar_folder_leave(folder, false);
            if (kar_folder_interrupted()) kar_folder_die();
        }
        if (!writable) {
            lyt_warn("cannot write in %s: %s", request.folder.c_str(), error.c_str());
            print_summary(request, 0);
            return 1;
        }
    }
    KarSynth* synth = nullptr;
    if (!kar_check_input(request.soundfont, &error) ||
        !(synth = kar_synth_open(request.soundfont, &error)))
        lyt_fail("%s: %s", request.soundfont.c_str(), error.c_str());
    int code = kar_import_with(synth, request);
    kar_synth_close(synth);
    return code;
}
