// The song catalogue, Cantovo.CAT: module file name and title per line.
#pragma once
#include <cstdint>

constexpr int16_t CAT_GROW_STEP = 50;
constexpr int CAT_LINE_MAX = 254;
constexpr int16_t CAT_MAX_ENTRIES = 16350;

struct Catalogue {
    char** file_names = nullptr;
    char** titles = nullptr;
    int16_t entry_count = 0;
    int16_t capacity = 0;
};
extern Catalogue catalogue;

void cat_load();
