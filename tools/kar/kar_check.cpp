// check: which songs of a folder the player can play there, and the room
// each leaves in its memory beside the folder's catalogue.
#include <cstdio>
#include <filesystem>

#include "kar_commands.h"
#include "kar_memory.h"
#include "platform/farheap.h"
#include "tool_files.h"

int kar_check(const std::string& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) lyt_fail("%s is not a folder", folder.c_str());
    std::string path = folder + "/Cantovo.CAT";
    if (!std::filesystem::exists(path, ec)) lyt_fail("%s has no Cantovo.CAT", folder.c_str());
    KarFolderRoom room;
    std::string error;
    if (!kar_folder_room(folder, {lyt_read_file(path)}, &room, &error))
        lyt_fail("%s", error.c_str());
    uint32_t catalogue = room.catalogue[0];
    std::printf("%s: %zu songs in Cantovo.CAT, which takes %s of the player's %s\n", folder.c_str(),
                room.songs.size(), kar_kib(catalogue).c_str(),
                kar_kib(FARHEAP_DEFAULT_CAPACITY).c_str());
    size_t fitting = 0;
    const KarFolderSong* least = nullptr;
    for (const KarFolderSong& song : room.songs) {
        const char* name = song.module.c_str();
        if (!song.missing.empty()) {
            std::printf("  %s: does not load: %s\n", name, song.missing.c_str());
            continue;
        }
        int64_t left = kar_song_room(catalogue, song);
        std::string sizes =
            "(module " + kar_kib(song.module_bytes) + ", lyrics " + kar_kib(song.lyrics) + ")";
        if (left < 0) {
            std::printf("  %s: does not fit, %s short %s\n", name, kar_kib(-left).c_str(),
                        sizes.c_str());
            continue;
        }
        std::printf("  %s: fits, %s left %s\n", name, kar_kib(left).c_str(), sizes.c_str());
        fitting += 1;
        if (!least || left < kar_song_room(catalogue, *least)) least = &song;
    }
    std::printf("%zu of %zu songs fit", fitting, room.songs.size());
    if (least)
        std::printf("; the least room left is %s (%s)",
                    kar_kib(kar_song_room(catalogue, *least)).c_str(), least->module.c_str());
    std::printf("\n");
    return fitting == room.songs.size() ? 0 : 1;
}
