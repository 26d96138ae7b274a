// Numbered storage blocks in extended memory or on the far heap.
#pragma once
#include <cstdint>

constexpr int STORAGE_SLOTS = 10;
constexpr uint16_t STORAGE_FREE = 0;
constexpr uint16_t STORAGE_XMS = 1;
constexpr uint16_t STORAGE_HEAP = 2;
constexpr uint32_t FSTORE_CHUNK = 65520;
constexpr uint32_t FSTORE_HEAP_MARGIN = 65535;

struct StorageSlot {
    uint16_t kind = STORAGE_FREE;
    uint16_t xms_handle = 0;
    uint8_t* heap_block = nullptr;
    // The far-heap block's size, so that a read or write past its end is
    // refused instead of touching the memory beyond it (the XMS driver makes
    // that check for its own blocks).
    uint32_t heap_size = 0;
};
extern StorageSlot storage_table[STORAGE_SLOTS];
extern uint16_t xms_present;

int fstore_init();
int16_t fstore_alloc(uint32_t size);
int fstore_free(int16_t handle);
int fstore_read(int16_t handle, void* dest, uint32_t offset, uint16_t count);
int fstore_write(int16_t handle, const void* src, uint32_t offset, uint16_t count);
int fstore_load_file(const char* name, int16_t handle, uint32_t offset, uint32_t length);
int fstore_save_file(const char* name, int16_t handle, uint32_t offset, uint32_t length);
uint32_t fstore_free_memory();
