// A button's face and label. Both leave the colours at white on the face's.
#include "screen/buttons.h"

#include "console/console.h"

namespace {

constexpr uint16_t CHAR_FULL_BLOCK = 219;
constexpr int16_t FACE_NORMAL = 3;   // cyan
constexpr int16_t FACE_PRESSED = 4;  // red

void draw_button_face(const char* label, int16_t column, int16_t row, int16_t face) {
    int16_t n = 0;
    while (label[n]) ++n;
    con_set_fg(face);
    con_set_bg(face);
    for (int16_t i = 0; i <= n + 1; ++i)
        for (int16_t j = 0; j <= 2; ++j)
            con_put_char_at(CHAR_FULL_BLOCK, static_cast<int16_t>(column + i),
                            static_cast<int16_t>(row + j));
    con_set_fg(15);
    con_set_bg(face);
    con_put_string_at(label, static_cast<int16_t>(column + 1), static_cast<int16_t>(row + 1));
}

}  // namespace

void play_draw_button(const char* label, int16_t column, int16_t row) {
    draw_button_face(label, column, row, FACE_NORMAL);
}

void play_draw_button_pressed(const char* label, int16_t column, int16_t row) {
    draw_button_face(label, column, row, FACE_PRESSED);
}
