#include "support/font_fixture.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/glyphs.h"
#include "platform/xmsdrv.h"
#include "storage/storage_blocks.h"
#include "support/cells.h"
#include "support/test_machine.h"

namespace {

// A byte that depends on where it lies; never 00h.
uint8_t pattern_byte(uint32_t position, uint32_t salt) {
    uint32_t x = (position + salt) * 2654435761u;
    auto b = static_cast<uint8_t>(x >> 24);
    return b == 0 ? 0x5A : b;
}

std::vector<uint8_t> pattern(size_t bytes, uint32_t salt) {
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i) v[i] = pattern_byte(static_cast<uint32_t>(i), salt);
    return v;
}

}  // namespace

std::vector<uint8_t> fixture_asc_font(size_t bytes) {
    return pattern(bytes, 0x1234);
}
std::vector<uint8_t> fixture_gb_font(size_t bytes) {
    return pattern(bytes, 0xBEEF);
}

void write_font_files(const std::vector<uint8_t>& asc, const std::vector<uint8_t>& gb) {
    write_file(ASC_FONT_FILE, std::string(asc.begin(), asc.end()));
    write_file(GB_FONT_FILE, std::string(gb.begin(), gb.end()));
    // A test that leaves a file size limit behind would make every glyph
    // blank; say so instead of failing on pixels.
    EXPECT_EQ(read_file(ASC_FONT_FILE).size(), asc.size()) << "fixture font not written";
    EXPECT_EQ(read_file(GB_FONT_FILE).size(), gb.size()) << "fixture font not written";
}

FontBytes fixture_fonts() {
    return {fixture_asc_font(), fixture_gb_font()};
}

void console_fresh_start() {
    for (StorageSlot& slot : storage_table) slot = StorageSlot{};
    xms_present = 0;
    xmsdrv_configure(true, XMSDRV_DEFAULT_CAPACITY_KB);
    gb_font_handle = -1;
    asc_font_handle = -1;
    console_state = ConsoleState{};
}
