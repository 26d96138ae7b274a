// Placeholder until the storage blocks land.
#include "storage/storage_blocks.h"

StorageSlot storage_table[STORAGE_SLOTS];
uint16_t xms_present = 0;
int fstore_init() { return 0; }
int16_t fstore_alloc(uint32_t) { return -1; }
int fstore_free(int16_t) { return -1; }
int fstore_read(int16_t, void*, uint32_t, uint16_t) { return -1; }
int fstore_write(int16_t, const void*, uint32_t, uint16_t) { return -1; }
int fstore_load_file(const char*, int16_t, uint32_t, uint32_t) { return -1; }
int fstore_save_file(const char*, int16_t, uint32_t, uint32_t) { return -1; }
uint32_t fstore_free_memory() { return 0; }
