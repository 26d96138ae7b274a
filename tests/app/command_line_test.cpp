/*
 * Runs the program's entry point with six malformed command lines and checks that each ends in
 * exit code 255 with exactly the usage line as output, no screen clearing and no configuration
 * file left behind.
 */
#include <gtest/gtest.h>

#include "app/app.h"
#include "support/test_machine.h"

namespace {

class CommandLineTest : public MachineTest {};

struct UsageCase {
    std::vector<std::string> args;
};

TEST_F(CommandLineTest, WrongCommandLinesPrintUsageBeforeAnyPrompt) {
    const std::vector<std::vector<std::string>> cases = {
        {"-r"}, {"x"}, {"-x", "y"}, {"-r", "a", "b"}, {"a", "b"}, {"-rr", "song.mod"},
    };
    for (const auto& args : cases) {
        headless_reset();
        std::vector<std::string> storage = {"cantovo"};
        storage.insert(storage.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // Pointers are taken only once storage is complete, since growing it could move the
        // strings.
        for (auto& s : storage) argv.push_back(s.data());
        int code = exit_code_of([&] { app_main(static_cast<int>(argv.size()), argv.data()); });
        EXPECT_EQ(code, 255) << args[0];
        EXPECT_EQ(headless_stdout(), "Format: Cantovo or Cantovo -r [modfile]\n") << args[0];
        EXPECT_EQ(headless_clear_count(), 0) << "no prompt before the usage line";
        EXPECT_FALSE(file_exists("Cantovo.CFG"));
    }
}

}  // namespace
