// The keyboard buffer both back-ends keep: key words and, while a line is
// typed, characters, in the order they came.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

struct KbdItem {
    uint16_t word;  // 0 for a character
    char32_t text;  // 0 for a key
};

struct KbdBuffer {
    std::deque<KbdItem> items;
    size_t capacity;  // further keys are dropped
    bool text_input = false;
};

// False (the item dropped) when the buffer is full.
bool kbd_buffer_put(KbdBuffer* buffer, KbdItem item);
// The next item; without with_text, characters before the next key are
// dropped. False when none is left.
bool kbd_buffer_take(KbdBuffer* buffer, bool with_text, KbdItem* item);
