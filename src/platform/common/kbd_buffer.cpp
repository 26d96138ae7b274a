#include "platform/common/kbd_buffer.h"

bool kbd_buffer_put(KbdBuffer* buffer, KbdItem item) {
    if (buffer->items.size() >= buffer->capacity) return false;
    buffer->items.push_back(item);
    return true;
}

bool kbd_buffer_take(KbdBuffer* buffer, bool with_text, KbdItem* item) {
    while (!buffer->items.empty()) {
        KbdItem next = buffer->items.front();
        buffer->items.pop_front();
        if (next.text != 0 && !with_text) continue;
        *item = next;
        return true;
    }
    return false;
}
