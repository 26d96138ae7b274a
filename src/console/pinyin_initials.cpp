#include "console/pinyin_initials.h"

namespace {

// The Chinese characters of GB2312: both levels, rows 16 to 87.
constexpr unsigned char LEAD_FIRST = 0xB0, LEAD_LAST = 0xF7;
constexpr unsigned char TRAIL_FIRST = 0xA1, TRAIL_LAST = 0xFE;
constexpr int TRAILS = TRAIL_LAST - TRAIL_FIRST + 1;

}  // namespace

// Generated (build/generated/pinyin_table.cpp).
extern const uint32_t CON_PINYIN_TABLE[(LEAD_LAST - LEAD_FIRST + 1) * TRAILS];

uint32_t con_pinyin_initials(unsigned char lead, unsigned char trail) {
    if (lead < LEAD_FIRST || lead > LEAD_LAST || trail < TRAIL_FIRST || trail > TRAIL_LAST)
        return 0;
    return CON_PINYIN_TABLE[(lead - LEAD_FIRST) * TRAILS + (trail - TRAIL_FIRST)];
}

uint32_t con_initial_bit(char letter) {
    if (letter < 'a' || letter > 'z') return 0;
    return uint32_t{1} << (letter - 'a');
}
