// The song catalogue, Cantovo.CAT: module file name and title per line.
#pragma once
#include <cstdint>

constexpr int16_t CAT_GROW_STEP = 50;
constexpr int CAT_LINE_MAX = 254;
// Each list was one far-heap block of 4-byte far pointers, and a block holds
// less than 64 KiB: the largest multiple of CAT_GROW_STEP that fits is the
// bound. It stays the bound here whatever the size of a host pointer.
constexpr int16_t CAT_FAR_POINTER_BYTES = 4;
constexpr int16_t CAT_MAX_ENTRIES = 16350;
static_assert(CAT_MAX_ENTRIES % CAT_GROW_STEP == 0);
static_assert(int32_t{CAT_MAX_ENTRIES} * CAT_FAR_POINTER_BYTES < 65536);
static_assert((int32_t{CAT_MAX_ENTRIES} + CAT_GROW_STEP) * CAT_FAR_POINTER_BYTES >= 65536);

struct Catalogue {
    char** file_names = nullptr;
    char** titles = nullptr;
    int16_t entry_count = 0;
    int16_t capacity = 0;
};
extern Catalogue catalogue;

// Reads Cantovo.CAT once at start-up. Past CAT_MAX_ENTRIES entries it stops
// and keeps the first ones, with one line on standard error.
void cat_load();
