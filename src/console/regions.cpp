// Clearing and scrolling rectangles of cells directly on the frame's pixels.
// Rectangles are clipped to the grid, so nothing outside the frame is touched.
#include "console/regions.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "platform/vga.h"

namespace {

struct Span {
    int first;
    int last;  // inclusive; empty when last < first
};

Span clip(int first, int last, int limit) {
    return {std::max(first, 0), std::min(last, limit - 1)};
}

uint8_t* cell_line(int row, int line, int col) {
    return vga_frame() + (row * CELL_HEIGHT + line) * VGA_WIDTH + col * CELL_WIDTH;
}

// Tells the display which cells changed.
void mark_cells(Span rows, Span cols) {
    if (rows.last < rows.first || cols.last < cols.first) return;
    vga_mark_rect(cols.first * CELL_WIDTH, rows.first * CELL_HEIGHT,
                  (cols.last - cols.first + 1) * CELL_WIDTH, (rows.last - rows.first + 1) * CELL_HEIGHT);
}

// The grid as far as it lies on the frame.
int grid_rows() {
    return std::min<int>(con_mode().rows, VGA_HEIGHT / CELL_HEIGHT);
}
int grid_columns() {
    return std::min<int>(con_mode().columns, VGA_WIDTH / CELL_WIDTH);
}

void clear_rows(Span rows, Span cols) {
    if (rows.last < rows.first || cols.last < cols.first) return;
    uint8_t colour = static_cast<uint8_t>(console_state.bg_colour & 0x0F);
    size_t bytes = static_cast<size_t>(cols.last - cols.first + 1) * CELL_WIDTH;
    for (int r = rows.first; r <= rows.last; ++r)
        for (int line = 0; line < CELL_HEIGHT; ++line)
            std::memset(cell_line(r, line, cols.first), colour, bytes);
}

void copy_row(int from, int to, Span cols) {
    size_t bytes = static_cast<size_t>(cols.last - cols.first + 1) * CELL_WIDTH;
    for (int line = 0; line < CELL_HEIGHT; ++line)
        std::memcpy(cell_line(to, line, cols.first), cell_line(from, line, cols.first), bytes);
}

// The row a scroll step clears: the given one when it is on the grid; when the
// rectangle only runs off the grid beyond it, the grid's own edge row; -1 for
// none.
int vacated_row(int row, int other_end, int rows, bool bottom) {
    if (bottom) {
        if (row >= rows) return other_end < rows ? rows - 1 : -1;
    } else if (row < 0) {
        return other_end >= 0 ? 0 : -1;
    }
    return (row >= 0 && row < rows) ? row : -1;
}

// Once every row of the rectangle has been vacated, more steps change nothing.
int useful_steps(int16_t count, Span rows) {
    int height = std::max(rows.last - rows.first + 1, 1);
    return std::min<int>(count, height);
}

// Moves the rows of the rectangle count steps towards its first row (up) or
// its last row, clearing the row each step vacates.
void scroll(int first_row, int last_row, int first_col, int last_col, int count, bool up) {
    if (count <= 0) return;
    int rows_on_grid = grid_rows();
    Span rows = clip(first_row, last_row, rows_on_grid);
    Span cols = clip(first_col, last_col, grid_columns());
    if (cols.last < cols.first) return;
    int vacated = up ? vacated_row(last_row, first_row, rows_on_grid, true)
                     : vacated_row(first_row, last_row, rows_on_grid, false);
    for (int step = useful_steps(count, rows); step > 0; --step) {
        // Copies run from the end that is overwritten first, so every source
        // row is read before it is overwritten.
        if (up)
            for (int r = rows.first; r < rows.last; ++r) copy_row(r + 1, r, cols);
        else
            for (int r = rows.last; r > rows.first; --r) copy_row(r - 1, r, cols);
        if (vacated >= 0) clear_rows(clip(vacated, vacated, rows_on_grid), cols);
    }
    mark_cells(rows, cols);
}

}  // namespace

void con_clear_rect(int16_t first_row, int16_t last_row, int16_t first_col, int16_t last_col) {
    Span rows = clip(first_row, last_row, grid_rows());
    Span cols = clip(first_col, last_col, grid_columns());
    clear_rows(rows, cols);
    mark_cells(rows, cols);
}

void con_scroll_up(int16_t first_row, int16_t last_row, int16_t first_col, int16_t last_col,
                   int16_t count) {
    scroll(first_row, last_row, first_col, last_col, count, true);
}

void con_scroll_down(int16_t first_row, int16_t last_row, int16_t first_col, int16_t last_col,
                     int16_t count) {
    scroll(first_row, last_row, first_col, last_col, count, false);
}
