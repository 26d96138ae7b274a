// Record mode: the module plays, each space bar press makes the next lyric
// line current and stamps it with the lyric time, and the timed file is
// written at the end.
#include "app/record_mode.h"

#include <cstring>

#include "app/app.h"
#include "app/key_tempo.h"
#include "app/playback.h"
#include "app/song_clock.h"
#include "app/tick_clock.h"
#include "config/output_config.h"
#include "console/console.h"
#include "fatal/fatal.h"
#include "lyrics/lyric_files.h"
#include "lyrics/lyric_window.h"
#include "platform/dos.h"
#include "platform/kbd.h"
#include "player/mod_player.h"
#include "screen/buttons.h"

namespace {

constexpr const char* BANNER = "Recording - Press [SPACE] to advance lyrics or <ESC> to abort";

// Key and tempo keys act on the way: a fast song can be timed slowly.
uint16_t wait_for_space_or_esc() {
    for (;;) {
        uint16_t key = kbd_read();
        if (key == KEY_SPACE || key == KEY_ESC) return key;
        key_tempo_handle_key(key);
    }
}

void start_module(const char* module_name) {
    uint16_t status = MOD_OK;
    mod_play(module_name, 0, 1, output_config.playback_rate,
             static_cast<int16_t>(output_config.device_code), &status);
    if (status == MOD_LOAD_FAILED)
        app_fail("Cannot load %s !!\nPlease make sure the file is in the current directory.\n",
                 module_name);
    if (status == MOD_NO_MEMORY) app_fail("Out of memory !!\n");
}

// Stamps are in the song's own time, so a song timed at 70% plays right at
// 100%.
void stamp_current() {
    if (lyric_list.current < lyric_list.line_count)
        lyric_list.stamps[lyric_list.current] = song_clock_lyric_time();
}

// Lines after the end marker never become current; they share its stamp, so
// the written file holds no value that was never recorded.
void stamp_lines_after_current() {
    const LyricList& list = lyric_list;
    if (list.current < 0 || list.current >= list.line_count) return;
    for (int16_t i = static_cast<int16_t>(list.current + 1); i < list.line_count; ++i)
        list.stamps[i] = list.stamps[list.current];
}

}  // namespace

void lyr_record(const char* module_name) {
    con_set_fg(15);
    con_set_bg(4);
    con_put_string_at(BANNER, 9, 29);
    play_draw_button_pressed("Play", 55, 9);

    lyr_load_raw(module_name);
    // An empty list asks for 0 bytes, which the heap refuses: out of memory.
    uint16_t bytes = static_cast<uint16_t>(lyric_list.line_count * 4);
    lyric_list.stamps = static_cast<uint32_t*>(app_alloc_or_die(bytes));
    std::memset(lyric_list.stamps, 0, bytes);
    lyr_show_first_page();

    tick_reset();  // the same origin as play mode's lyric clock
    start_module(module_name);
    app_state.playing = 1;

    while (lyric_list.current < lyric_list.line_count && app_state.playing == 1) {
        if (wait_for_space_or_esc() == KEY_ESC) {
            app_shutdown();
            dos_exit(0);
        }
        play_advance_lyrics();
        stamp_current();  // taken after the window was redrawn
    }
    stamp_current();
    stamp_lines_after_current();

    lyr_save_timed(module_name);
    app_shutdown();
    dos_exit(0);
}
