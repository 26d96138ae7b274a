// Any timed or untimed lyric file: the first byte picks the reader, the rest
// is the file. A timed list is then walked through the lyric window.
#include "fuzz_support.h"
#include "lyrics/lyric_files.h"
#include "lyrics/lyric_window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool timed = data[0] & 1;
    fuzz_fresh_machine();
    fuzz_write_file(timed ? "song.lyr" : "song.rly", data + 1, size - 1);
    fuzz_run([timed] {
        if (timed) {
            lyr_load_timed("song.mod");
            lyr_show_first_page();
            for (int i = 0; i < 40 && i <= lyric_list.line_count; ++i) lyr_advance();
        } else {
            lyr_load_raw("song.mod");
        }
        lyr_free();
    });
    return 0;
}
