/*
 * Sets up and clears the state that storage tests share: the slot table, the driver flag and
 * entry, and the two memory pools. A test calls start_storage after SetUp, then fills blocks from
 * the pattern functions and compares them through block_contents.
 */
#include "storage_test_support.h"

#include "platform/farheap.h"
#include "platform/xmsdrv.h"
#include "storage/storage_blocks.h"
#include "storage/xms_client.h"

void StorageTest::SetUp() {
    MachineTest::SetUp();
    xmsdrv_configure(true, XMSDRV_DEFAULT_CAPACITY_KB);
    for (StorageSlot& s : storage_table) s = StorageSlot{};
    xms_present = 0;
    xms_entry = nullptr;
}

void StorageTest::TearDown() {
    // Give back what the test left, so the pools start empty next time.
    if (xms_entry) xms_entry = &xmsdrv_call;
    // Must run before the table is cleared, which would lose the far-heap blocks. Extended blocks
    // are left to the driver's reconfiguration below.
    for (int16_t i = 0; i < STORAGE_SLOTS; ++i)
        if (storage_table[i].kind == STORAGE_HEAP) fstore_free(i);
    for (StorageSlot& s : storage_table) s = StorageSlot{};
    xms_present = 0;
    xms_entry = nullptr;
    xmsdrv_configure(true, XMSDRV_DEFAULT_CAPACITY_KB);
    farheap_set_capacity(FARHEAP_DEFAULT_CAPACITY);
    MachineTest::TearDown();
}

void StorageTest::start_storage(bool xms, uint32_t capacity_kb) {
    xmsdrv_configure(xms, capacity_kb);
    fstore_init();
}

uint8_t pattern_byte(uint32_t i) {
    // The second term shifts the sequence by 7 every 256 bytes: byte 0 is 1 and byte 256 is 8.
    return static_cast<uint8_t>(i * 131u + (i >> 8) * 7u + 1u);
}

std::string pattern_bytes(uint32_t first, uint32_t count) {
    std::string s(count, '\0');
    for (uint32_t i = 0; i < count; ++i) s[i] = static_cast<char>(pattern_byte(first + i));
    return s;
}

std::vector<uint8_t> block_contents(int16_t handle, uint32_t size) {
    std::vector<uint8_t> out(size);
    for (uint32_t at = 0; at < size; at += 32768) {
        // Keeps the count within fstore_read's 16 bits.
        uint32_t n = size - at < 32768 ? size - at : 32768;
        EXPECT_EQ(fstore_read(handle, out.data() + at, at, static_cast<uint16_t>(n)), 0) << at;
    }
    return out;
}
