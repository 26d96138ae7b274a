// The play-mode loop: poll the mouse, turn a left click into the action of
// the region under it, and advance the lyric window when its time comes.
#include "app/play_loop.h"

#include <algorithm>

#include "app/app.h"
#include "app/key_tempo.h"
#include "app/play_hooks.h"
#include "app/playback.h"
#include "app/search_keys.h"
#include "app/song_clock.h"
#include "app/tick_clock.h"
#include "catalog/song_list.h"
#include "console/pointer.h"
#include "lyrics/lyric_files.h"
#include "lyrics/lyric_window.h"
#include "platform/dos.h"
#include "platform/idle.h"
#include "platform/kbd.h"

namespace {

constexpr int16_t CLICK_WAIT_TICKS = 3;

enum ClickAction : uint8_t {
    ACT_CHANNEL_0,
    ACT_CHANNEL_1,
    ACT_CHANNEL_2,
    ACT_CHANNEL_3,
    ACT_LOUDER,
    ACT_SOFTER,
    ACT_PLAY,
    ACT_STOP,
    ACT_EXIT,
    ACT_LIST_UP_ONE,
    ACT_LIST_DOWN_ONE,
    ACT_LIST_PAGE_UP,
    ACT_LIST_PAGE_DOWN,
};

// Pixel rectangles, bounds inclusive. Some edges are a pixel off the cells
// they cover; they are kept as the controls have always answered.
struct ClickRegion {
    int16_t x0, x1, y0, y1;
    ClickAction action;
};

constexpr ClickRegion FIXED_REGIONS[] = {
    {440, 447, 32, 47, ACT_CHANNEL_0},
    {440, 447, 48, 63, ACT_CHANNEL_1},
    {440, 447, 64, 79, ACT_CHANNEL_2},
    {440, 447, 80, 96, ACT_CHANNEL_3},
    {608, 615, 32, 47, ACT_LOUDER},
    {608, 615, 48, 63, ACT_SOFTER},
    {439, 487, 143, 191, ACT_PLAY},
    {504, 551, 143, 191, ACT_STOP},
    {568, 614, 143, 191, ACT_EXIT},
    {407, 416, 32, 49, ACT_LIST_UP_ONE},
    {407, 416, 175, 191, ACT_LIST_DOWN_ONE},
};

// The track above and below the thumb; their bounds follow the thumb.
constexpr int16_t TRACK_X0 = 407;
constexpr int16_t TRACK_X1 = 416;
constexpr int16_t TRACK_TOP = 49;
constexpr int16_t TRACK_BOTTOM = 175;

bool ptr_in(int16_t x, int16_t y, int16_t x0, int16_t x1, int16_t y0, int16_t y1) {
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

// The first region holding (x, y); false when none does.
bool ptr_find_action(int16_t x, int16_t y, ClickAction* action) {
    for (const ClickRegion& r : FIXED_REGIONS) {
        if (ptr_in(x, y, r.x0, r.x1, r.y0, r.y1)) {
            *action = r.action;
            return true;
        }
    }
    int16_t thumb_y = song_list_view.thumb_y;
    if (ptr_in(x, y, TRACK_X0, TRACK_X1, TRACK_TOP, static_cast<int16_t>(thumb_y - 8))) {
        *action = ACT_LIST_PAGE_UP;
        return true;
    }
    if (ptr_in(x, y, TRACK_X0, TRACK_X1, static_cast<int16_t>(thumb_y + 8), TRACK_BOTTOM)) {
        *action = ACT_LIST_PAGE_DOWN;
        return true;
    }
    return false;
}

[[noreturn]] void app_exit_regularly() {
    play_exit();
    dos_exit(0);
}

void app_run_action(ClickAction action) {
    switch (action) {
        case ACT_CHANNEL_0: play_toggle_channel(0); break;
        case ACT_CHANNEL_1: play_toggle_channel(1); break;
        case ACT_CHANNEL_2: play_toggle_channel(2); break;
        case ACT_CHANNEL_3: play_toggle_channel(3); break;
        case ACT_LOUDER: play_volume_step(VOLUME_LOUDER); break;
        case ACT_SOFTER: play_volume_step(VOLUME_SOFTER); break;
        case ACT_PLAY: play_start(); break;
        case ACT_STOP: play_stop(); break;
        case ACT_EXIT: app_exit_regularly();
        case ACT_LIST_UP_ONE: cat_scroll_up_one(); break;
        case ACT_LIST_DOWN_ONE: cat_scroll_down_one(); break;
        case ACT_LIST_PAGE_UP: cat_page_up(); break;
        case ACT_LIST_PAGE_DOWN: cat_page_down(); break;
    }
}

// The next lyric line is due: a song plays, a line follows the current one,
// and the lyric clock has reached its stamp. The lyric clock is the song's
// own, which is the tick clock while the song plays at its own tempo.
bool app_lyric_due() {
    if (!app_state.playing) return false;
    int32_t next = lyric_list.current + 1;
    if (next >= lyric_list.line_count) return false;
    return song_clock_lyric_time() >= lyric_list.stamps[next];
}

// Sleeps until input comes or the next lyric line is due, whichever is
// first: nothing else changes between two ticks.
void app_wait() {
    uint32_t ticks = hooks_wait_limit();
    int32_t next = lyric_list.current + 1;
    if (app_state.playing && next < lyric_list.line_count)
        ticks = std::min(ticks, song_clock_ticks_until(lyric_list.stamps[next], key_tempo.tempo_percent));
    if (ticks == UINT32_MAX)
        platform_wait_input();
    else
        platform_idle_ticks(ticks);
}

}  // namespace

void app_dispatch_click() {
    int16_t x = pointer_state.x;
    int16_t y = pointer_state.y;
    ClickAction action;
    if (ptr_find_action(x, y, &action)) app_run_action(action);
    cat_select_at(static_cast<int16_t>(x / 8), static_cast<int16_t>(y / 16));
}

bool app_handle_key(uint16_t word) {
    return search_keys_handle_key(word) || key_tempo_handle_key(word) || hooks_handle_key(word);
}

void app_play_loop() {
    for (;;) {
        // Closing the window is the Exit button.
        if (platform_quit_requested()) app_exit_regularly();

        ptr_poll();
        // The keys beside the mouse controls, which never wait for them.
        uint16_t key = 0;
        char32_t typed = 0;
        bool keyed = kbd_poll_typed(&key, &typed) &&
                     (typed != 0 ? search_keys_handle_text(typed) : app_handle_key(key));
        bool clicked = false;
        if (pointer_state.left_down) {
            // The action takes the position read before the wait; holding the
            // button repeats it on every pass, one wait apart.
            tick_wait(CLICK_WAIT_TICKS);
            ptr_hide();
            app_dispatch_click();
            ptr_show();
            clicked = true;
        }

        bool advanced = false;
        if (app_lyric_due()) {
            play_advance_lyrics();
            advanced = true;
        }
        if (hooks_pass()) advanced = true;

        // A pass that waited for a click, or drew a lyric line, only presents
        // and takes events: more lines may be due at once and follow without
        // delay, and a held button already waits. Any other pass sleeps until
        // the next input or the tick the next line is due on, so an idle
        // player costs next to nothing.
        if (clicked || advanced || keyed)
            platform_poll();
        else
            app_wait();
    }
}
