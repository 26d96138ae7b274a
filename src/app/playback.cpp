// Play, Stop and Exit, the channel indicators and the volume arrows: the
// actions behind the controls on the right of the play screen.
#include "app/playback.h"

#include <algorithm>
#include <cstdio>

#include "app/app.h"
#include "fatal/fatal.h"
#include "app/play_hooks.h"
#include "app/search_keys.h"
#include "player/mod_player.h"
#include "app/tick_clock.h"
#include "catalog/catalogue.h"
#include "catalog/song_list.h"
#include "config/output_config.h"
#include "console/console.h"
#include "console/pointer.h"
#include "lyrics/lyric_files.h"
#include "lyrics/lyric_window.h"
#include "screen/buttons.h"
#include "screen/main_screen.h"

MixerState mixer_state;

namespace {

constexpr int16_t BUTTON_ROW = 9;
constexpr int16_t PLAY_COLUMN = 55;
constexpr int16_t STOP_COLUMN = 63;
constexpr int16_t EXIT_COLUMN = 71;
constexpr int16_t INDICATOR_COLUMN = 55;
constexpr int16_t INDICATOR_FIRST_ROW = 2;
constexpr int16_t VOLUME_COLUMN = 70;
constexpr int16_t VOLUME_ROW = 3;
constexpr uint16_t CHAR_BLANK = 32;
constexpr int16_t FLASH_TICKS = 3;

void send_levels() {
    mod_set_volumes(mixer_state.channel_volume[0], mixer_state.channel_volume[1],
                    mixer_state.channel_volume[2], mixer_state.channel_volume[3]);
}

}  // namespace

// play_volume_step keeps the percent within 0 to 100, so the level is 0 to 255; 50 gives 127.5 and
// so 127, 5 gives 12.75 and so 12.
uint16_t play_level_for_percent() {
    // Extended precision, truncated: exactly percent x 255 / 100 for every
    // step of 5.
    long double level = static_cast<long double>(mixer_state.volume_percent) / 100.0f * 255.0f;
    return static_cast<uint16_t>(level);
}

void play_start() {
    if (app_state.playing == 1) play_stop();
    search_keys_song_starting();
    play_draw_button_pressed("Play", PLAY_COLUMN, BUTTON_ROW);
    const char* name = catalogue.file_names[song_list_view.selected_entry];
    lyr_load_timed(name);
    lyr_show_first_page();
    tick_reset();
    uint16_t status = MOD_OK;
    mod_play(name, 0, 1, output_config.playback_rate, static_cast<int16_t>(output_config.device_code),
             &status);
    if (status == MOD_LOAD_FAILED)
        app_fail("Cannot load %s !!\nPlease make sure the file is in the current directory.\n", name);
    if (status == MOD_NO_MEMORY) app_fail("Out of memory !!\n");
    send_levels();
    app_state.playing = 1;
    hooks_song_started();
}

std::string play_why_unplayable(int16_t entry) {
    if (entry < 0 || entry >= catalogue.entry_count) return "no such song";
    const char* name = catalogue.file_names[entry];
    // A song that plays is stopped by Play before it loads the next: its
    // memory is given back first.
    if (app_state.playing == 1) return "";
    LyricList trial;
    LyricTrial lyrics = lyr_try_load_timed(name, &trial);
    if (lyrics == LYRIC_TRIAL_NO_FILE) {
        char lyr[128];
        return std::string(lyr_derive_name(name, "lyr", lyr) ? lyr : name) + " cannot be opened";
    }
    if (lyrics == LYRIC_TRIAL_NO_MEMORY) return "its lyrics do not fit in memory";
    // With the lyrics held, as they are when the module loads.
    uint16_t module = mod_check(name);
    lyr_free_list(&trial);
    if (module == MOD_LOAD_FAILED) return std::string(name) + " cannot be loaded";
    if (module == MOD_NO_MEMORY) return "it does not fit in memory";
    return "";
}

void play_stop() {
    if (app_state.playing == 0) return;
    play_draw_button_pressed("Stop", STOP_COLUMN, BUTTON_ROW);
    tick_wait(FLASH_TICKS);
    play_draw_button("Stop", STOP_COLUMN, BUTTON_ROW);
    play_draw_button("Play", PLAY_COLUMN, BUTTON_ROW);
    if (lyric_list.current != -1 && lyric_list.current < lyric_list.line_count - 1)
        lyr_draw_current(15, 0);
    mod_stop();
    if (app_state.record_mode == 0) lyr_free();
    app_state.playing = 0;
    hooks_song_stopped();
}

void play_advance_lyrics() {
    ptr_hide();
    if (lyr_advance()) play_stop();
    ptr_show();
}

void play_exit() {
    if (app_state.playing == 1) play_draw_button("Play", PLAY_COLUMN, BUTTON_ROW);
    play_draw_button_pressed("Exit", EXIT_COLUMN, BUTTON_ROW);
    tick_wait(FLASH_TICKS);
    play_draw_button("Exit", EXIT_COLUMN, BUTTON_ROW);
    app_shutdown();
}

void play_toggle_channel(int i) {
    if (i < 0 || i > 3) return;
    uint16_t& level = mixer_state.channel_volume[i];
    // The 1 only marks the channel as on; the level for the present volume replaces it below, 127
    // at 50 percent.
    level = level == 0 ? 1 : 0;
    con_set_fg(SCR_NOTE_COLOUR);
    con_set_bg(3);
    int16_t row = static_cast<int16_t>(INDICATOR_FIRST_ROW + i);
    if (level != 0) {
        level = play_level_for_percent();
        con_put_char_at(SCR_NOTE_CHAR, INDICATOR_COLUMN, row);
    } else {
        con_put_char_at(CHAR_BLANK, INDICATOR_COLUMN, row);
    }
    send_levels();
}

void play_volume_step(int direction) {
    bool louder = direction == VOLUME_LOUDER && mixer_state.volume_percent < 100;
    bool softer = direction == VOLUME_SOFTER && mixer_state.volume_percent > 0;
    if (!louder && !softer) return;
    mixer_state.volume_percent =
        static_cast<int16_t>(mixer_state.volume_percent + (louder ? VOLUME_STEP : -VOLUME_STEP));
    char text[8];
    std::snprintf(text, sizeof text, "%d%%", mixer_state.volume_percent);
    uint16_t level = play_level_for_percent();
    for (uint16_t& v : mixer_state.channel_volume) v = level;
    send_levels();
    con_set_fg(15);
    con_set_bg(0);
    con_put_string_at("    ", VOLUME_COLUMN, VOLUME_ROW);
    con_put_string_at(text, VOLUME_COLUMN, VOLUME_ROW);
}

void play_set_volume(int percent) {
    int target = (std::clamp(percent, 0, 100) + VOLUME_STEP / 2) / VOLUME_STEP * VOLUME_STEP;
    ptr_hide();
    while (mixer_state.volume_percent < target) play_volume_step(VOLUME_LOUDER);
    while (mixer_state.volume_percent > target) play_volume_step(VOLUME_SOFTER);
    ptr_show();
}
