// Entry point, the fixed start-up order and shutdown.
#include "app/app.h"

#include <strings.h>

#include "player/mod_player.h"
#include "app/play_hooks.h"
#include "app/play_loop.h"
#include "console/pointer.h"
#include "app/playback.h"
#include "app/tick_clock.h"
#include "catalog/catalogue.h"
#include "catalog/song_list.h"
#include "config/output_config.h"
#include "console/glyphs.h"
#include "fatal/fatal.h"
#include "app/record_mode.h"
#include "platform/dos.h"
#include "screen/main_screen.h"
#include "storage/storage_blocks.h"

AppState app_state;

namespace {

constexpr const char* USAGE = "Format: Cantovo or Cantovo -r [modfile]\n";
constexpr const char* NO_CONSOLE =
    "Cannot initialize Chinese I/O !! Please check that you have a VGA card\n"
    "installed in your system, and all relevant font files (ASC8x16.FNT and\n"
    "GBC16x16.FNT) are in the current directory.\n";

}  // namespace

void app_shutdown() {
    hooks_shutdown();  // what sits beside the player lets go of it first
    mod_stop();    // the player gives the timer back to our hook first
    con_close();   // text mode, fonts released
    tick_remove(); // then our hook gives it back to the system
}

void app_main(int argc, char** argv) {
    fatal_set_shutdown(&app_shutdown);
    if (argc == 3 && strcasecmp(argv[1], "-r") == 0) {
        app_state.record_mode = 1;
    } else if (argc != 1) {
        dos_printf("%s", USAGE);
        dos_exit(255);
    }

    cfg_load_or_ask();
    fstore_init();
    if (con_open(1) != 0) {
        dos_printf("%s", NO_CONSOLE);
        dos_exit(255);
    }
    mod_init();
    mod_set_volumes(mixer_state.channel_volume[0], mixer_state.channel_volume[1],
                    mixer_state.channel_volume[2], mixer_state.channel_volume[3]);
    tick_install();

    cat_load();
    if (catalogue.entry_count == 0)
        app_fail("Your Cantovo catalog is empty !! Cantovo cannot execute.\n");

    scr_draw_main();
    cat_draw_list();
    cat_highlight_selected();

    if (ptr_reset() != 0)
        app_fail("You need a mouse to run Cantovo.\n"
                 "Please check to see if you have installed the mouse driver.\n");
    ptr_show();

    if (app_state.record_mode) lyr_record(argv[2]);
    app_play_loop();
}
