#include <gtest/gtest.h>

#include <string>

#include "fatal/fatal.h"
#include "support/test_machine.h"

namespace {

class FatalTest : public MachineTest {};

int steps_run = 0;
std::string printed_before_step;

void counting_step() {
    ++steps_run;
    printed_before_step = headless_stdout();
}

TEST_F(FatalTest, TheRegisteredStepRunsBeforeTheMessageAndNoneRunsWhenUnset) {
    fatal_set_shutdown(&counting_step);
    EXPECT_EQ(exit_code_of([] { app_fail("Cannot load %s !!\n", "a.mod"); }), 255);
    EXPECT_EQ(steps_run, 1);
    EXPECT_EQ(printed_before_step, "") << "the step comes before the message";
    EXPECT_EQ(headless_stdout(), "Cannot load a.mod !!\n");

    headless_reset();
    fatal_set_shutdown(nullptr);
    EXPECT_EQ(exit_code_of([] { app_alloc_or_die(0); }), 255);
    EXPECT_EQ(steps_run, 1) << "no step is set";
    EXPECT_EQ(headless_stdout(), "Out of memory error !!\n");
}

}  // namespace
