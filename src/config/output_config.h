// The output configuration, Cantovo.CFG: device code and playback rate.
#pragma once
#include <cstdint>
#include <cstdio>

struct OutputConfig {
    uint16_t device_code = 0;
    uint16_t playback_rate = 0;
};
extern OutputConfig output_config;

bool cfg_device_valid(uint16_t code);
void cfg_load_or_ask();
// Reads an open configuration file into output_config as cfg_load_or_ask
// does; an unknown device code ends the program with "Error in Cantovo.CFG !!".
void cfg_read_file(FILE* f);
