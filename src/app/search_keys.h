// The keys of the play screen's search (src/catalog/song_search.h): / (the
// keypad's too) or Ctrl+F opens it; while it is open it takes every key,
// the play screen's own included, and every character typed, so that +, S
// or P are text there: Backspace takes one back, Up and Down step through
// the titles found, Enter keeps the one selected, Esc puts the list back.
// The keyboard types text while it is open.
#pragma once
#include <cstdint>

// A key's word: true when it was the search's (it opened it, or it is open).
bool search_keys_handle_key(uint16_t word);
// A character typed through the keyboard's text input: true when taken.
bool search_keys_handle_text(char32_t character);
// A song is starting: the search closes, keeping the selection.
void search_keys_song_starting();
