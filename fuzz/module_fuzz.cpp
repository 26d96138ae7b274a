// Any module file: load it through the player, render a few seconds of it
// with the channels at different levels, stop.
#include "player/mod_player.h"
#include "fuzz_support.h"
#include "platform/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialised = false;
    fuzz_fresh_machine();
    if (!initialised) {
        mod_init();
        initialised = true;
    }
    const int16_t end_mode = size ? data[0] & 1 : 0;
    const int16_t skip_slide = size ? (data[0] >> 1) & 1 : 0;
    fuzz_write_file("song.mod", data, size);
    fuzz_run([=] {
        uint16_t status = 0xFFFF;
        mod_set_volumes(255, 128, 0, 64);
        mod_play("song.mod", end_mode, skip_slide, 8000, 7, &status);
        if (status != MOD_OK) return;
        for (int second = 0; second < 3; ++second) headless_pull_audio(8000);
        mod_stop();
    });
    return 0;
}
