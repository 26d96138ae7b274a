// Screenshots of the 640x480 frame as palette PNGs, named cantovo-NNN.png
// after the first number not taken in the current folder.
#include <cerrno>
#include <cstdio>

#include "platform/common/backend.h"
#include "platform/sdl/sdl_machine.h"

namespace {
constexpr int MAX_SCREENSHOTS = 999;
}

std::string sdl_save_screenshot() {
    for (int n = 1; n <= MAX_SCREENSHOTS; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "cantovo-%03d.png", n);
        errno = 0;
        if (vga_frame_write_png(name, true) == 0) return name;
        if (errno != EEXIST) return {};
    }
    return {};
}
