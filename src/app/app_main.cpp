// Entry point, the fixed start-up order, shutdown and the fatal wrappers.
#include "app/app.h"

#include <cstdarg>
#include <strings.h>

#include "player/mod_player.h"
#include "app/play_extras.h"
#include "app/play_loop.h"
#include "app/playback.h"
#include "app/tick_clock.h"
#include "catalog/catalogue.h"
#include "catalog/song_list.h"
#include "config/output_config.h"
#include "console/glyphs.h"
#include "lyrics/record_mode.h"
#include "platform/dos.h"
#include "platform/farheap.h"
#include "screen/main_screen.h"
#include "storage/storage_blocks.h"

AppState app_state;

namespace {

constexpr const char* USAGE = "Format: Cantovo or Cantovo -r [modfile]\n";
constexpr const char* NO_CONSOLE =
    "Cannot initialize Chinese I/O !! Please check that you have a VGA card\n"
    "installed in your system, and all relevant font files (ASC8x16.FNT and\n"
    "GBC16x16.FNT) are in the current directory.\n";

// Shutdown runs before the print because con_close brings back text mode, where the message can be
// read. The text goes through "%s", so a percent sign in a file name is not taken as a format.
[[noreturn]] void fail_with(const char* message) {
    app_shutdown();
    dos_printf("%s", message);
    dos_exit(255);
}

void* alloc_or_die(uint32_t size) {
    void* block = farheap_alloc(size);
    if (!block) fail_with("Out of memory error !!\n");
    return block;
}

void* realloc_or_die(void* block, uint32_t size) {
    void* moved = farheap_realloc(block, size);
    if (!moved) fail_with("Out of memory error !\n");
    return moved;
}

// Worked in 32 bits: with 8-byte pointers, 10000 entries need 80000 bytes, more than a uint16_t
// holds. The count must not be negative, since -1 would turn into a request for nearly 4 GB.
uint32_t pointer_array_bytes(int16_t count) {
    return static_cast<uint32_t>(count) * static_cast<uint32_t>(sizeof(char*));
}

}  // namespace

void app_shutdown() {
    extras_shutdown();  // what sits beside the player lets go of it first
    mod_stop();    // the player gives the timer back to our hook first
    con_close();   // text mode, fonts released
    tick_remove(); // then our hook gives it back to the system
}

void app_fail(const char* fmt, ...) {
    // vsnprintf cuts a longer message to 1023 characters. It is formatted in full before fail_with
    // starts the shutdown.
    char message[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);
    fail_with(message);
}

FILE* app_open_or_die(const char* name, const char* mode) {
    FILE* f = std::fopen(name, mode);
    if (!f)
        app_fail("Cannot open %s !!\nPlease make sure that the file is in the current directory.\n",
                 name);
    return f;
}

void* app_alloc_or_die(uint16_t size) { return alloc_or_die(size); }

void* app_realloc_or_die(void* block, uint16_t size) { return realloc_or_die(block, size); }

char** app_alloc_pointers_or_die(int16_t count) {
    return static_cast<char**>(alloc_or_die(pointer_array_bytes(count)));
}

char** app_realloc_pointers_or_die(char** array, int16_t count) {
    return static_cast<char**>(realloc_or_die(array, pointer_array_bytes(count)));
}

void app_main(int argc, char** argv) {
    // Either no arguments or exactly -r (in either case) with a file name. Anything else, such as
    // -r alone, gets the usage line and leaves before anything has been started.
    if (argc == 3 && strcasecmp(argv[1], "-r") == 0) {
        app_state.record_mode = 1;
    } else if (argc != 1) {
        dos_printf("%s", USAGE);
        dos_exit(255);
    }

    cfg_load_or_ask();
    fstore_init();
    // A failure here exits directly, without app_shutdown, because the player and the tick hook
    // are not set up yet.
    if (con_open(1) != 0) {
        dos_printf("%s", NO_CONSOLE);
        dos_exit(255);
    }
    mod_init();
    mod_set_volumes(mixer_state.channel_volume[0], mixer_state.channel_volume[1],
                    mixer_state.channel_volume[2], mixer_state.channel_volume[3]);
    // From here on a failure has to leave through app_shutdown, so that the timer hook is removed
    // and the screen returns to text mode.
    tick_install();

    cat_load();
    if (catalogue.entry_count == 0)
        fail_with("Your Cantovo catalog is empty !! Cantovo cannot execute.\n");

    scr_draw_main();
    cat_draw_list();
    cat_highlight_selected();

    // The pointer is reset and shown only after the whole screen has been drawn. ptr_reset gives
    // -1 when the mouse driver's reset reports 0.
    if (ptr_reset() != 0)
        fail_with("You need a mouse to run Cantovo.\n"
                  "Please check to see if you have installed the mouse driver.\n");
    ptr_show();

    // argv[2] exists here, since record mode is set only when argc is 3. If recording returns, the
    // play loop follows, and that loop ends only by exiting the program.
    if (app_state.record_mode) lyr_record(argv[2]);
    app_play_loop();
}
