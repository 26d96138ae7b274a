#include "app/search_keys.h"

#include "app/app.h"
#include "catalog/song_search.h"
#include "console/pointer.h"
#include "platform/kbd.h"
#include "sing/sing_session.h"

namespace {

constexpr uint16_t KEY_ENTER = 0x1C0D;
constexpr uint16_t KEY_BACKSPACE = 0x0E08;
constexpr uint16_t KEY_UP = 0x4800;
constexpr uint16_t KEY_DOWN = 0x5000;
constexpr uint16_t KEY_CTRL_F = 0x2106;
constexpr unsigned char CHAR_SLASH = '/';

bool opens(uint16_t word) {
    return (word & 0xFF) == CHAR_SLASH || word == KEY_CTRL_F;
}

void close_text_input() {
    if (!song_search.open) kbd_text_input(false);
}

// A key while the search is open; every key is its own.
void open_key(uint16_t word) {
    unsigned char ch = static_cast<unsigned char>(word & 0xFF);
    if (word == KEY_ESC)
        cat_search_cancel();
    else if (word == KEY_ENTER)
        cat_search_choose();
    else if (word == KEY_BACKSPACE)
        cat_search_erase();
    else if (word == KEY_UP)
        cat_search_step(-1);
    else if (word == KEY_DOWN)
        cat_search_step(1);
    else if (ch >= 0x20 && ch < 0x7F)
        cat_search_type(ch);
    close_text_input();
}

}  // namespace

bool search_keys_handle_key(uint16_t word) {
    if (!song_search.open) {
        if (!opens(word)) return false;
        // While a scored song plays its pitch lane covers the list.
        if (app_state.playing && sing_is_on()) return false;
        ptr_hide();
        cat_search_open();
        ptr_show();
        kbd_text_input(true);
        return true;
    }
    ptr_hide();
    open_key(word);
    ptr_show();
    return true;
}

bool search_keys_handle_text(char32_t character) {
    if (!song_search.open) return false;
    ptr_hide();
    cat_search_type(character);
    ptr_show();
    return true;
}

void search_keys_song_starting() {
    if (!song_search.open) return;
    cat_search_close();
    kbd_text_input(false);
}
