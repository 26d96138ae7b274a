#include <gtest/gtest.h>

#include "app/tick_clock.h"
#include "lyrics/lyric_time.h"
#include "platform/pit.h"
#include "platform/vga.h"
#include "support/test_machine.h"

namespace {

class TickClockTest : public MachineTest {};

TEST_F(TickClockTest, LyricTimeIsTicksTimesFiveAndAHalfTruncated) {
    // Three ticks give 33 / 2 = 16. The largest count gives 23622320122, which is cut to its low
    // 32 bits, 2147483642.
    const struct {
        uint32_t ticks;
        uint32_t lyric;
    } cases[] = {
        {0, 0}, {1, 5}, {2, 11}, {3, 16}, {18, 99}, {1000, 5500},
        {0xFFFFFFFFu, static_cast<uint32_t>((uint64_t{0xFFFFFFFF} * 11) / 2)},
    };
    for (const auto& c : cases) {
        tick_count = c.ticks;
        EXPECT_EQ(tick_lyric_time(), c.lyric) << c.ticks;
        // The floating-point definition gives the same number for every count.
        double product = static_cast<double>(c.ticks) * LYRIC_TIME_FACTOR;
        // The product goes through 64 bits because converting a double too large for uint32_t
        // directly is undefined.
        EXPECT_EQ(tick_lyric_time(), static_cast<uint32_t>(static_cast<uint64_t>(product)));
    }
}

TEST_F(TickClockTest, InstalledHandlerCountsAndChainsToTheSystemHandler) {
    uint32_t system_before = pit_system_ticks();
    tick_install();
    EXPECT_EQ(pit_get_vector(), &tick_interrupt);
    for (int i = 0; i < 5; ++i) headless_fire_tick();
    EXPECT_EQ(tick_count.load(), 5u);
    EXPECT_EQ(pit_system_ticks() - system_before, 5u) << "the system's timer work still runs";
    tick_reset();
    EXPECT_EQ(tick_count.load(), 0u);
    tick_remove();
    EXPECT_EQ(pit_get_vector(), &pit_system_handler);
    // With the handler removed, a further tick must leave the count at 0.
    headless_fire_tick();
    EXPECT_EQ(tick_count.load(), 0u);
}

TEST_F(TickClockTest, WaitLastsTheTicksAskedAndNoMore) {
    tick_install();
    uint32_t start = headless_now();
    tick_wait(3);
    EXPECT_EQ(headless_now() - start, 3u);
    EXPECT_EQ(tick_count.load(), 3u);

    for (int16_t n : {int16_t{0}, int16_t{-1}, int16_t{-32768}}) {
        start = headless_now();
        tick_wait(n);
        EXPECT_EQ(headless_now(), start) << n;
    }

    // A target past 2^32-1 wraps below the start: returns at once.
    tick_count = 0xFFFFFFFEu;
    // 0xFFFFFFFE + 3 wraps to 1, which the count has already passed.
    start = headless_now();
    tick_wait(3);
    EXPECT_EQ(headless_now(), start);
}

TEST_F(TickClockTest, WaitPresentsTheScreenSoAFlashIsSeen) {
    tick_install();
    // Marking the screen changed gives the wait something to present.
    vga_mark_changed();
    int before = headless_present_count();
    tick_wait(3);
    EXPECT_GT(headless_present_count(), before);
}

TEST_F(TickClockTest, ALineIsDueOnTheFirstTickItsStampIsReached) {
    // Against the clock itself: the due tick reaches the stamp, the one
    // before it does not. (Past 4294967292 the 32-bit lyric time wraps
    // before it gets there.)
    for (uint32_t stamp : {0u, 1u, 5u, 6u, 10u, 11u, 12u, 100u, 4294967290u, 4294967292u}) {
        uint32_t due = lyr_due_tick(stamp);
        tick_count = due;
        EXPECT_GE(tick_lyric_time(), stamp) << stamp;
        if (due > 0) {
            tick_count = due - 1;
            EXPECT_LT(tick_lyric_time(), stamp) << stamp;
        }
    }
}

}  // namespace
