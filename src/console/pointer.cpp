// The mouse wrapper over the driver's functions 0 to 3.
#include "console/pointer.h"

#include "platform/mouse.h"

PointerState pointer_state;

int ptr_reset() { return mouse_reset() == 0 ? -1 : 0; }

void ptr_show() { mouse_show(); }

void ptr_hide() { mouse_hide(); }

void ptr_poll() {
    int16_t x = 0, y = 0;
    uint16_t buttons = 0;
    mouse_get_state(&x, &y, &buttons);
    pointer_state.x = x;
    pointer_state.y = y;
    pointer_state.left_down = buttons & 1u;
}
