// The window title from the parts each capability gives.
#include "app/window_title.h"

#include "app/key_tempo.h"
#include "sing/sing_session.h"
#include "party/party_session.h"
#include "platform/vga.h"

std::string window_title_of(const std::vector<std::string>& parts) {
    std::string title = "Cantovo";
    const char* separator = " - ";
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        title += separator;
        title += part;
        separator = ", ";
    }
    return title;
}

void window_title_update() {
    std::string title =
        window_title_of({key_tempo_caption_part(), party_caption_part(), sing_caption_part()});
    vga_set_caption(title.c_str());
}
