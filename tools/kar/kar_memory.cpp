#include "kar_memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <set>

#include "catalog/catalogue.h"
#include "lyric_io.h"
#include "lyrics/lyric_files.h"
#include "platform/dos.h"
#include "platform/farheap.h"
#include "tool_files.h"

namespace {

// Room enough for any catalogue or lyric file the player reads, so that
// what one takes is known even where it is more than the player has.
constexpr uint32_t MEASURING_CAPACITY = 64u << 20;

uint32_t heap_used() {
    return MEASURING_CAPACITY - farheap_free_bytes();
}

// The player's records and an empty heap, as at its start.
void fresh_player() {
    farheap_set_capacity(MEASURING_CAPACITY);
    catalogue = Catalogue{};
    lyric_list = LyricList{};
}

bool write_bytes(const char* name, const std::string& bytes) {
    FILE* file = std::fopen(name, "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

struct Measured {
    std::vector<uint32_t> catalogues;          // far-heap bytes of each
    std::vector<std::string> modules, titles;  // the first one's entries
    std::vector<uint32_t> lyrics;              // of each timed file
};

// Each catalogue through cat_load and each timed file through
// lyr_load_timed, on a heap of its own: the heap counts every block's cost,
// so what they take together on Play is the sum. The player ends where a
// file cannot be opened, which a file just written can.
bool measure(const std::vector<std::string>& catalogues, const std::vector<std::string>& lyrics,
             Measured* out, std::string* error) {
    *out = Measured{};
    bool written = true;
    bool scratch = lyt_in_scratch_folder(
        [&] {
            try {
                for (size_t i = 0; i < catalogues.size() && written; ++i) {
                    written = write_bytes("Cantovo.CAT", catalogues[i]);
                    if (!written) break;
                    fresh_player();
                    cat_load();
                    out->catalogues.push_back(heap_used());
                    for (int16_t e = 0; i == 0 && e < catalogue.entry_count; ++e) {
                        out->modules.push_back(catalogue.file_names[e]);
                        out->titles.push_back(catalogue.titles[e]);
                    }
                }
                for (size_t i = 0; i < lyrics.size() && written; ++i) {
                    written = write_bytes("song.lyr", lyrics[i]);
                    if (!written) break;
                    fresh_player();
                    lyr_load_timed("song.mod");
                    out->lyrics.push_back(heap_used());
                }
            } catch (const DosExit&) {
                written = false;
            }
            fresh_player();
            farheap_set_capacity(FARHEAP_DEFAULT_CAPACITY);
        },
        error);
    if (scratch && !written) *error = "cannot write the files to measure the player's memory";
    return scratch && written;
}

// A file of the folder the player opens by this name from there.
std::string in_folder(const std::string& folder, const std::string& name) {
    return !name.empty() && name[0] == '/' ? name : folder + "/" + name;
}

// The lyric lists of these songs as the player loads them on Play: its
// lyr_load_timed run in the folder on the very files, each on a heap of its
// own; -1 for one the player cannot read. false with error set when the
// folder cannot be entered.
bool lyric_lists_in(const std::string& folder, const std::vector<std::string>& modules,
                    std::vector<int64_t>* costs, std::string* error) {
    if (modules.empty()) return true;
    int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0 || chdir(folder.c_str()) != 0) {
        *error = "cannot measure the songs of " + folder + ": " + std::strerror(errno);
        if (here >= 0) close(here);
        return false;
    }
    std::exception_ptr failure;
    try {
        for (const std::string& module : modules) {
            fresh_player();
            // The player ends where it cannot open or read the file.
            try {
                lyr_load_timed(module.c_str());
                costs->push_back(heap_used());
            } catch (const DosExit&) {
                costs->push_back(-1);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    fresh_player();
    farheap_set_capacity(FARHEAP_DEFAULT_CAPACITY);
    bool back = fchdir(here) == 0;
    close(here);
    if (!back) lyt_fail("cannot return to the folder it started in");
    if (failure) std::rethrow_exception(failure);
    return true;
}

}  // namespace

bool kar_player_memory(const std::string& catalogue_bytes, const std::string& timed_lyrics,
                       KarMemory* out, std::string* error) {
    *out = KarMemory{};
    Measured measured;
    if (!measure({catalogue_bytes}, {timed_lyrics}, &measured, error)) return false;
    const uint32_t capacity = FARHEAP_DEFAULT_CAPACITY;
    out->catalogue = measured.catalogues[0];
    out->catalogue_fits = out->catalogue <= capacity;
    if (!out->catalogue_fits) return true;
    out->lyrics = measured.lyrics[0];
    out->fits = out->lyrics <= capacity - out->catalogue;
    if (out->fits) out->module_room = capacity - out->catalogue - out->lyrics;
    return true;
}

bool KarRoomCache::Timed::same_file(const Timed& o) const {
    return device == o.device && inode == o.inode && size == o.size && seconds == o.seconds &&
           nanoseconds == o.nanoseconds;
}

bool kar_folder_room(const std::string& folder, const std::vector<std::string>& catalogues,
                     KarFolderRoom* out, std::string* error, KarRoomCache* cache) {
    *out = KarFolderRoom{};
    // The catalogues first, and the entries of the first as the player
    // reads them; then each module's files.
    Measured listed;
    if (!measure(catalogues, {}, &listed, error)) return false;
    out->catalogue = listed.catalogues;
    std::set<std::string> seen;
    std::vector<std::string> to_measure;
    std::vector<size_t> measured_song;
    std::vector<std::pair<std::string, KarRoomCache::Timed>> to_keep;
    for (size_t e = 0; e < listed.modules.size(); ++e) {
        if (!seen.insert(listed.modules[e]).second) continue;
        KarFolderSong song;
        song.module = listed.modules[e];
        song.title = listed.titles[e];
        struct stat st;
        char lyric_name[128];
        std::string lyric_path;
        if (stat(in_folder(folder, song.module).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            song.missing = song.module + " is missing";
        } else {
            song.module_bytes = uint32_t(std::min<off_t>(st.st_size, UINT32_MAX));
            if (!lyr_derive_name(song.module.c_str(), "lyr", lyric_name))
                song.missing = "its name is too long for a lyric file's";
            else if (stat((lyric_path = in_folder(folder, lyric_name)).c_str(), &st) != 0)
                song.missing = std::string(lyric_name) + " is missing";
        }
        if (song.missing.empty()) {
            // A file as it was when measured: the same inode, size and time.
            KarRoomCache::Timed file{st.st_dev,         st.st_ino,          st.st_size,
                                     st.st_mtim.tv_sec, st.st_mtim.tv_nsec, 0};
            const KarRoomCache::Timed* known = nullptr;
            if (cache) {
                auto it = cache->timed.find(lyric_path);
                if (it != cache->timed.end() && it->second.same_file(file)) known = &it->second;
            }
            if (known) {
                song.lyrics = known->lyrics;
            } else {
                to_measure.push_back(song.module);
                measured_song.push_back(out->songs.size());
                to_keep.push_back({lyric_path, file});
            }
        }
        out->songs.push_back(song);
    }
    std::vector<int64_t> costs;
    if (!lyric_lists_in(folder, to_measure, &costs, error)) return false;
    for (size_t i = 0; i < measured_song.size(); ++i) {
        KarFolderSong& song = out->songs[measured_song[i]];
        if (costs[i] < 0) {
            song.missing = lyt_lyric_name(song.module, "lyr") + " cannot be read";
            continue;
        }
        song.lyrics = uint32_t(costs[i]);
        to_keep[i].second.lyrics = song.lyrics;
        if (cache) cache->timed[to_keep[i].first] = to_keep[i].second;
    }
    return true;
}

int64_t kar_song_room(uint32_t catalogue_bytes, const KarFolderSong& song) {
    return int64_t(FARHEAP_DEFAULT_CAPACITY) - catalogue_bytes - song.lyrics - song.module_bytes;
}

std::string kar_kib(uint64_t bytes) {
    char text[32];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%llu bytes", (unsigned long long)bytes);
    else
        std::snprintf(text, sizeof text, bytes % 1024 ? "%.1f KiB" : "%.0f KiB", bytes / 1024.0);
    return text;
}
