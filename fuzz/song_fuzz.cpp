// Any bytes as a MIDI karaoke file imported into a folder as cantovo-kar
// imports it: the words and the tune, the arrangement, the samples from the
// SoundFont (opened once for the whole run), the module and its check
// through the player's binding, the player's memory, and the folder's
// change with its lock. The folder goes after each input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "kar_commands.h"
#include "tool_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static KarSynth* synth = [] {
        lyt_set_program("cantovo-kar");
        std::string error;
        KarSynth* s = kar_synth_open(CANTOVO_SOUNDFONT, &error);
        if (!s) {
            std::fprintf(stderr, "song_fuzz: %s\n", error.c_str());
            std::abort();
        }
        // The summary line of every input is of no use here.
        if (!std::freopen("/dev/null", "w", stdout)) std::abort();
        return s;
    }();
    fuzz_fresh_machine();
    fuzz_write_file("song.kar", data, size);
    KarImportRequest request;
    request.files = {"song.kar"};
    request.folder = "songs";
    request.soundfont = CANTOVO_SOUNDFONT;
    fuzz_run([&] { kar_import_with(synth, request); });
    std::error_code ec;
    std::filesystem::remove_all("songs", ec);
    return 0;
}
