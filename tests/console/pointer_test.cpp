// The mouse wrapper on the headless machine's driver.
#include <gtest/gtest.h>

#include "console/pointer.h"
#include "platform/mouse.h"
#include "support/test_machine.h"

namespace {

constexpr uint16_t LEFT = 1, RIGHT = 2, MIDDLE = 4;

class PointerTest : public MachineTest {};

TEST_F(PointerTest, PointerWrapperFollowsTheDriver) {
    headless_set_mouse_present(false);
    EXPECT_EQ(ptr_reset(), -1);
    headless_set_mouse_present(true);
    EXPECT_EQ(ptr_reset(), 0);
    // Reset leaves the pointer hidden; it shows only while every hide has
    // been matched by a show, and shows never bank up.
    struct Step {
        void (*call)();
        int count;
    };
    const Step steps[] = {{ptr_show, 0}, {ptr_show, 0}, {ptr_hide, -1}, {ptr_hide, -2},
                          {ptr_show, -1}, {ptr_show, 0}};
    EXPECT_EQ(mouse_show_count(), -1);
    for (const Step& s : steps) {
        s.call();
        EXPECT_EQ(mouse_show_count(), s.count);
    }
}

TEST_F(PointerTest, PollReadsPositionAndTheLeftButtonOnly) {
    struct Case {
        int16_t x, y;
        uint16_t buttons, left_down;
    };
    for (Case c : {Case{0, 0, 0, 0}, Case{639, 479, LEFT, 1}, Case{412, 49, RIGHT, 0},
                   Case{1, 2, LEFT | RIGHT | MIDDLE, 1}, Case{320, 240, MIDDLE, 0}}) {
        headless_set_mouse(c.x, c.y, c.buttons);
        ptr_poll();
        EXPECT_EQ(pointer_state.x, c.x);
        EXPECT_EQ(pointer_state.y, c.y);
        EXPECT_EQ(pointer_state.left_down, c.left_down) << "buttons " << c.buttons;
    }
}

}  // namespace
