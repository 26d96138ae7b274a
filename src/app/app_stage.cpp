// The stage's view from the app's records, and its actions: each action
// runs as the control it stands for would, then fills the view again.
#include "app/app_stage.h"

#include "app/app.h"
#include "app/key_tempo.h"
#include "app/playback.h"
#include "app/search_keys.h"
#include "app/tick_clock.h"
#include "app/window_title.h"
#include "catalog/catalogue.h"
#include "catalog/song_list.h"
#include "console/pointer.h"
#include "lyrics/lyric_files.h"
#include "sing/sing_session.h"

namespace {

StageView view;

void fill_view() {
    view.record_mode = app_state.record_mode != 0;
    view.playing = app_state.playing != 0;
    view.song_count = catalogue.entry_count;
    view.song_titles = catalogue.titles;
    view.song_files = catalogue.file_names;
    view.selected = song_list_view.selected_entry;
    view.line_count = lyric_list.line_count;
    view.lines = lyric_list.lines;
    view.stamps = lyric_list.stamps;
    view.current_line = lyric_list.current;
    view.key = key_tempo.key;
    view.tempo_percent = key_tempo.tempo_percent;
    view.volume_percent = mixer_state.volume_percent;
    for (int i = 0; i < 4; ++i) view.channel_levels[i] = mixer_state.channel_volume[i];
    view.ticks = tick_count.load();
    view.button_down = pointer_state.left_down != 0;
    view.score_level = static_cast<uint8_t>(sing_level());
}

void play_entry(int16_t entry, int16_t key) {
    key_tempo_set_key(key);
    ptr_hide();
    search_keys_song_starting();
    cat_select_entry(entry);
    ptr_show();
    play_start();
    fill_view();
}

void stop() {
    play_stop();
    fill_view();
}

void set_volume(int percent) {
    play_set_volume(percent);
    fill_view();
}

void set_key(int16_t key) {
    key_tempo_set_key(key);
    fill_view();
}

void set_score_level(uint8_t level) {
    sing_set_level(app_stage(), level);
    fill_view();
}

// Hear yourself is not in this player yet: its flow fills set_mic (and the
// view's mic_* in fill_view), and the party's host page offers it then.
constexpr StageActions ACTIONS = {&play_entry, &stop,    &play_why_unplayable, &set_volume,
                                  &set_key,    &window_title_update, nullptr,  &set_score_level};
const Stage STAGE{view, ACTIONS};

}  // namespace

const Stage& app_stage() {
    fill_view();
    return STAGE;
}
