// The play-mode polling loop and its click dispatch.
#pragma once

[[noreturn]] void app_play_loop();
void app_dispatch_click();
