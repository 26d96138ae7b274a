// Any Cantovo.CAT: read it, then draw the song list and page through it.
#include "catalog/catalogue.h"
#include "catalog/song_list.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_fresh_machine();
    fuzz_write_file("Cantovo.CAT", data, size);
    fuzz_run([] {
        cat_load();
        if (catalogue.entry_count == 0) return;
        cat_draw_list();
        cat_highlight_selected();
        cat_page_down();
        cat_scroll_down_one();
        cat_page_up();
        cat_scroll_up_one();
    });
    return 0;
}
