// cantovo-kar's commands: import (songs written into a folder with their
// catalogue lines), show (what the tool finds in one file) and check (the
// songs of a folder against the player's memory).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "kar_song.h"

struct KarImportRequest {
    std::vector<std::string> files;
    std::string folder;
    KarSongOptions song;
    std::string soundfont;
    bool force = false;
    bool dry_run = false;
};

// Converts every file it can; returns the exit code (1 when any failed).
int kar_import(const KarImportRequest& request);
// The same with a SoundFont already open (kept open after).
int kar_import_with(KarSynth* synth, const KarImportRequest& request);
// Prints what the file holds; returns the exit code.
int kar_show(const std::string& file, const KarSongOptions& options);
// Prints each song of the folder's catalogue with the room it leaves in the
// player's memory; returns 0 when every one loads, else 1.
int kar_check(const std::string& folder);

// A short file name for a song: letters and digits of the title (else of
// the file's stem, else "song"), lower case, at most 8 characters, with a
// number in its last characters when taken says the name is used.
std::string kar_song_name(const std::string& title, const std::string& stem,
                          const std::function<bool(const std::string&)>& taken);

// The catalogue's module name and title on each line, as the player splits them.
struct KarCatalogueEntry {
    std::string module;
    std::string title;
};
std::vector<KarCatalogueEntry> kar_catalogue_entries(const std::string& bytes);
// The catalogue with the song's line: in place of a line for the same
// module (names compared without case), else added at the end; other lines
// kept as they are, every line ended by CR LF.
std::string kar_catalogue_with(const std::string& bytes, const std::string& module,
                               const std::string& title);
