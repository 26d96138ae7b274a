// The song catalogue, Cantovo.CAT: module file name and title per line.
#pragma once
#include <cstdint>

constexpr int16_t CAT_GROW_STEP = 50;
constexpr int CAT_LINE_MAX = 254;
// Each list is one heap block of references, and a block holds at most 65535
// bytes: the largest multiple of CAT_GROW_STEP that fits bounds the catalogue.
constexpr int16_t CAT_MAX_ENTRIES =
    static_cast<int16_t>(65535u / sizeof(char*) / CAT_GROW_STEP * CAT_GROW_STEP);

struct Catalogue {
    char** file_names = nullptr;
    char** titles = nullptr;
    int16_t entry_count = 0;
    int16_t capacity = 0;
};
extern Catalogue catalogue;

void cat_load();
