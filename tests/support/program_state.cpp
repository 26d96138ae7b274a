#include "program_state.h"

#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "app/app_stage.h"
#include "app/key_tempo.h"
#include "player/mod_player.h"
#include "app/play_loop.h"
#include "console/pointer.h"
#include "app/playback.h"
#include "sing/sing_session.h"
#include "app/tick_clock.h"
#include "catalog/catalogue.h"
#include "catalog/song_list.h"
#include "catalog/song_search.h"
#include "config/output_config.h"
#include "console/console.h"
#include "console/glyphs.h"
#include "fatal/fatal.h"
#include "lyrics/lyric_files.h"
#include "platform/farheap.h"
#include "platform/headless/headless.h"
#include "platform/xmsdrv.h"
#include "storage/storage_blocks.h"
#include "support/test_machine.h"

void reset_program_state() {
    sing_shutdown(app_stage());  // a run that stopped short may have left the score on
    mod_stop();  // a run that ended at a fatal path may have left a module loaded
    headless_reset();
    farheap_set_capacity(FARHEAP_DEFAULT_CAPACITY);  // frees every block of the last run
    xmsdrv_configure(true, XMSDRV_DEFAULT_CAPACITY_KB);
    app_state = AppState{};
    fatal_set_shutdown(&app_shutdown);  // as app_main registers it
    mixer_state = MixerState{};
    key_tempo = KeyTempoState{};
    mod_set_key(0);
    mod_set_tempo(100);
    pointer_state = PointerState{};
    catalogue = Catalogue{};
    song_list_view = SongListView{};
    song_search = SongSearch{};
    lyric_list = LyricList{};
    output_config = OutputConfig{};
    console_state = ConsoleState{};
    gb_font_handle = -1;
    asc_font_handle = -1;
    for (auto& slot : storage_table) slot = StorageSlot{};
    xms_present = 0;
    tick_count = 0;
    previous_timer_handler = nullptr;
}

void fresh_console_with_catalogue(const std::string& catalogue_text, const char* who) {
    enter_scratch_folder_with_fonts(who);
    con_close();
    reset_program_state();
    write_file("Cantovo.CAT", catalogue_text);
    fstore_init();
    if (con_open(1) != 0) {
        std::fprintf(stderr, "%s: cannot open the console on the build's fonts\n", who);
        std::exit(1);
    }
}
