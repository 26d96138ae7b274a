/*
 * Finds what one song costs the player by running the player's loaders over it. Both texts are
 * written to files in a scratch folder, the heap and the global records are reset, and the heap is
 * read after each load. Running out of heap is a result, told by the flags in out; only a failure
 * to set up the files makes the call return false.
 */
#include "kar_memory.h"

#include "catalog/catalogue.h"
#include "lyrics/lyric_files.h"
#include "platform/dos.h"
#include "platform/farheap.h"
#include "tool_files.h"

namespace {

uint32_t heap_used() { return FARHEAP_DEFAULT_CAPACITY - farheap_free_bytes(); }

// The player's records and heap as at its start (the tool's other uses of
// the heap set a capacity of their own).
void fresh_player() {
    farheap_set_capacity(FARHEAP_DEFAULT_CAPACITY);
    catalogue = Catalogue{};
    lyric_list = LyricList{};
}

}  // namespace

bool kar_player_memory(const std::string& catalogue_bytes, const std::string& timed_lyrics,
                       KarMemory* out, std::string* error) {
    *out = KarMemory{};
    bool written = false;
    bool scratch = lyt_in_scratch_folder(
        [&] {
            FILE* cat = std::fopen("Cantovo.CAT", "wb");
            FILE* lyr = std::fopen("song.lyr", "wb");
            written = cat && lyr &&
                      std::fwrite(catalogue_bytes.data(), 1, catalogue_bytes.size(), cat) ==
                          catalogue_bytes.size() &&
                      std::fwrite(timed_lyrics.data(), 1, timed_lyrics.size(), lyr) ==
                          timed_lyrics.size();
            // Buffered bytes may reach the disk only at the close, so a full disk can first show
            // here.
            if (cat && std::fclose(cat) != 0) written = false;
            if (lyr && std::fclose(lyr) != 0) written = false;
            if (!written) return;
            fresh_player();
            // The player ends with "Out of memory" where the heap runs out.
            try {
                cat_load();
                out->catalogue = heap_used();
                out->catalogue_fits = true;
                lyr_load_timed("song.mod");
                // The heap holds both by now: 100,000 bytes used after a catalogue of 60,000
                // leaves 40,000 for the lyrics.
                out->lyrics = heap_used() - out->catalogue;
                out->module_room = farheap_free_bytes();
                out->fits = true;
            } catch (const DosExit&) {
                out->fits = false;
            }
            // Runs after a caught DosExit too, so a half-loaded song does not stay in the globals.
            fresh_player();
        },
        error);
    if (scratch && !written) *error = "cannot write the files to measure the player's memory";
    return scratch && written;
}
