// The keyboard buffer: keys and typed characters in the order they came,
// the BIOS reads passing characters over, and the buffer's bound.
#include <gtest/gtest.h>

#include <vector>

#include "platform/common/kbd_buffer.h"
#include "platform/kbd.h"
#include "support/test_machine.h"

namespace {

class KbdBufferTest : public MachineTest {};

TEST_F(KbdBufferTest, TypedCharactersComeInTheirPlaceAmongTheKeys) {
    EXPECT_FALSE(headless_text_input());
    kbd_text_input(true);
    EXPECT_TRUE(headless_text_input());
    headless_queue_key(0x352F);  // keypad /
    headless_queue_text(U'\u4E24');
    headless_queue_key(0x0E08);  // Backspace
    headless_queue_text(U'l');
    struct Item {
        uint16_t word;
        char32_t text;
    };
    std::vector<Item> got;
    uint16_t word = 1;
    char32_t text = 1;
    while (kbd_poll_typed(&word, &text)) got.push_back({word, text});
    ASSERT_EQ(got.size(), 4u);
    const Item want[] = {{0x352F, 0}, {0, U'\u4E24'}, {0x0E08, 0}, {0, U'l'}};
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].word, want[i].word) << i;
        EXPECT_EQ(got[i].text, want[i].text) << i;
    }
    kbd_text_input(false);
    EXPECT_FALSE(headless_text_input());
}

TEST_F(KbdBufferTest, TheBiosReadsPassCharactersOver) {
    headless_queue_text(U'x');
    headless_queue_key(0x011B);
    headless_queue_text(U'y');
    headless_queue_key(0x3920);
    uint16_t word = 0;
    ASSERT_TRUE(kbd_poll(&word));
    EXPECT_EQ(word, 0x011B);
    EXPECT_EQ(kbd_read(), 0x3920);
    EXPECT_FALSE(kbd_poll(&word));
}

TEST_F(KbdBufferTest, AFullBufferDropsWhatComesNext) {
    KbdBuffer buffer{{}, 2};
    EXPECT_TRUE(kbd_buffer_put(&buffer, {0x1E61, 0}));
    EXPECT_TRUE(kbd_buffer_put(&buffer, {0, U'b'}));
    EXPECT_FALSE(kbd_buffer_put(&buffer, {0x2E63, 0}));
    KbdItem item{};
    ASSERT_TRUE(kbd_buffer_take(&buffer, false, &item));
    EXPECT_EQ(item.word, 0x1E61);
    EXPECT_FALSE(kbd_buffer_take(&buffer, false, &item));  // 'b' passed over
    EXPECT_TRUE(buffer.items.empty());
}

}  // namespace
