// Font files for console tests: every glyph a pattern of its own, so a cell
// that shows the wrong glyph, a shifted line or a blank is told apart.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/cells.h"

// The first bytes of an 8x16 or 16x16 font file of fixture glyphs (of any
// length, also one that ends inside a glyph). No glyph line is 00h, so
// a blank cell always means nothing was read.
std::vector<uint8_t> fixture_asc_font(size_t bytes = 4096);
std::vector<uint8_t> fixture_gb_font(size_t bytes = 94 * 94 * 32);

// Writes ASC8x16.FNT and GBC16x16.FNT into the current directory.
void write_font_files(const std::vector<uint8_t>& asc, const std::vector<uint8_t>& gb);

// Both fixture fonts as FontBytes for cell_shows.
FontBytes fixture_fonts();

// Puts the storage table, the extended-memory model (present, default
// capacity) and the console state back to program start, for tests that
// share one process.
void console_fresh_start();
