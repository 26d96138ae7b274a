// Placeholder until the XMS client lands.
#include "storage/xms_client.h"

int xms_detect() { return -1; }
uint32_t xms_query_free() { return 0; }
int32_t xms_alloc(uint32_t) { return -1; }
int xms_free(uint16_t) { return -1; }
int xms_read(uint16_t, void*, uint32_t, uint16_t) { return -1; }
int xms_write(uint16_t, const void*, uint32_t, uint16_t) { return -1; }
