// The output configuration, Cantovo.CFG: device code and playback rate.
#pragma once
#include <cstdint>

struct OutputConfig {
    uint16_t device_code = 0;
    uint16_t playback_rate = 0;
};
extern OutputConfig output_config;

bool cfg_device_valid(uint16_t code);
void cfg_load_or_ask();
