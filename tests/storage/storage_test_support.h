// Fixture of the storage block tests: a fresh machine with the storage table
// empty and the extended-memory driver present or absent as the test asks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/test_machine.h"

class StorageTest : public MachineTest {
   protected:
    void SetUp() override;
    void TearDown() override;

    // Runs fstore_init with the driver present (with capacity_kb) or absent.
    void start_storage(bool xms, uint32_t capacity_kb = 16u * 1024u);
};

// Byte i of the test pattern: no period of 256, so a block read from the
// wrong place shows.
uint8_t pattern_byte(uint32_t i);
std::string pattern_bytes(uint32_t first, uint32_t count);
// The whole contents of a block of size bytes, read a chunk at a time.
std::vector<uint8_t> block_contents(int16_t handle, uint32_t size);
