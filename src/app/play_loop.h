// The play-mode polling loop and its click dispatch.
#pragma once
#include <cstdint>

[[noreturn]] void app_play_loop();
void app_dispatch_click();
// A key of the play screen beyond the mouse controls: the search's (all of
// them while it is open), the key and tempo keys, then the hooks' (the
// party's, the score's). True when acted on.
bool app_handle_key(uint16_t word);
