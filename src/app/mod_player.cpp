// Placeholder until the MOD player binding lands.
#include "app/mod_player.h"

void mod_init() {}
void mod_set_volumes(uint16_t, uint16_t, uint16_t, uint16_t) {}
void mod_play(const char*, int16_t, int16_t, uint16_t, int16_t, uint16_t* status) { *status = MOD_OK; }
void mod_stop() {}
