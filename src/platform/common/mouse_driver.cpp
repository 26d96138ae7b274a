// The mouse driver's show count: the pointer is visible only while every hide
// has been matched by a show. Reset leaves it hidden at -1; shows never raise
// it above 0.
#include "platform/common/backend.h"
#include "platform/mouse.h"

namespace {
int show_count = -1;
}

uint16_t mouse_reset() {
    show_count = -1;
    backend_pointer_visible(false);
    return backend_mouse_present() ? 0xFFFF : 0;
}

void mouse_show() {
    if (show_count < 0 && ++show_count == 0) backend_pointer_visible(true);
}

void mouse_hide() {
    if (show_count-- == 0) backend_pointer_visible(false);
}

int mouse_show_count() { return show_count; }
