#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "config/output_config.h"
#include "support/test_machine.h"

namespace {

class OutputConfigTest : public MachineTest {};

struct FileCase {
    const char* contents;
    int exit_code;  // -1: start-up goes on
    uint16_t device;
    uint16_t rate;
};

TEST_F(OutputConfigTest, ReadsTheFileOrRefusesAnInvalidDevice) {
    const FileCase cases[] = {
        {"7,44000", -1, 7, 44000},
        {"6,22050", 255, 0, 0},
        {"14,22050", 255, 0, 0},
        {"-1,22050", 255, 0, 0},
        {"7,100", -1, 7, 100},          // the file's rate is not range-tested
        {"7, 22050", -1, 7, 22050},     // a blank after the comma is skipped
        {"7 ,22050", -1, 7, 0},         // a blank before it stops the second number
        {"", -1, 0, 0},                 // nothing readable: PC speaker, rate 0
        {"  13,11025\r\n", -1, 13, 11025},
        {"7", -1, 7, 0},
        {"99999999999,1", 255, 0, 0},   // beyond 16 bits: invalid, not wrapped
        {"65543,1", 255, 0, 0},         // would wrap to 7 in 16 bits
        {"7,99999", -1, 7, 65535},      // a rate beyond 16 bits saturates
        {"\x1A" "7,44000", -1, 0, 0},   // Ctrl-Z ends the file
    };
    for (const FileCase& c : cases) {
        headless_reset();
        output_config = OutputConfig{};
        write_file("Cantovo.CFG", c.contents);
        int code = -1;
        try {
            cfg_load_or_ask();
        } catch (const DosExit& e) {
            code = e.code;
        }
        SCOPED_TRACE(c.contents);
        EXPECT_EQ(code, c.exit_code);
        EXPECT_EQ(headless_clear_count(), 0) << "an existing file asks nothing";
        if (c.exit_code == 255) {
            EXPECT_EQ(headless_stdout(), "Error in Cantovo.CFG !!\n");
        } else {
            EXPECT_EQ(headless_stdout(), "");
            EXPECT_EQ(output_config.device_code, c.device);
            EXPECT_EQ(output_config.playback_rate, c.rate);
        }
    }
}

const char* const MENU_HEAD = "    Cantovo Configuration\n";
const char* const RATE_QUESTION = "\n    Playback rate(5000-44000Hz) : ";

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(OutputConfigTest, AsksAndSavesWhenTheFileIsMissing) {
    headless_set_stdin("7\n44000\n");
    cfg_load_or_ask();
    EXPECT_EQ(read_file("Cantovo.CFG"), "7,44000");
    EXPECT_EQ(output_config.device_code, 7);
    EXPECT_EQ(output_config.playback_rate, 44000);
    const std::string& out = headless_stdout();
    EXPECT_EQ(out.rfind(MENU_HEAD, 0), 0u);
    EXPECT_NE(out.find("    13  -  Disney Sound Source on LPT3\n\n    Your choice : "),
              std::string::npos);
    EXPECT_EQ(headless_clear_count(), 2) << "cleared before the menu and after the answers";

    // The next start reads the file and asks nothing.
    headless_reset();
    output_config = OutputConfig{};
    cfg_load_or_ask();
    EXPECT_EQ(headless_clear_count(), 0);
    EXPECT_EQ(output_config.device_code, 7);
    EXPECT_EQ(output_config.playback_rate, 44000);
}

struct PromptCase {
    const char* input;
    int menus;
    int rate_questions;
    const char* saved;
};

TEST_F(OutputConfigTest, PromptRepeatsUntilTheAnswersAreValid) {
    const PromptCase cases[] = {
        {"6\n8\n9\n14\n13\n22050\n", 5, 1, "13,22050"},
        {"7\n4999\n44001\n5000\n", 1, 3, "7,5000"},
        {"7 22050\n", 1, 1, "7,22050"},            // two answers on one line
        {"\n\n  \t10\n\n11025\n", 1, 1, "10,11025"},  // Enter alone keeps waiting
        {"70000\n4\n8000\n", 2, 1, "4,8000"},       // beyond 16 bits is invalid
        {"65543\n4\n8000\n", 2, 1, "4,8000"},       // and is not wrapped to 7
        {"abc 6\n12\n30000x\n", 1, 2, "0,30000"},   // no number: device stays 0, valid
        {"5\nfast\n9000\n", 1, 2, "5,9000"},        // no number: rate stays 0, ask again
    };
    for (const PromptCase& c : cases) {
        headless_reset();
        output_config = OutputConfig{};
        std::remove("Cantovo.CFG");
        headless_set_stdin(c.input);
        cfg_load_or_ask();
        SCOPED_TRACE(c.input);
        EXPECT_EQ(count(headless_stdout(), MENU_HEAD), c.menus);
        EXPECT_EQ(count(headless_stdout(), RATE_QUESTION), c.rate_questions);
        EXPECT_EQ(read_file("Cantovo.CFG"), c.saved);
    }
}

TEST_F(OutputConfigTest, EndOfInputEndsTheProgramInsteadOfAskingForEver) {
    for (const char* input : {"", "6\n14\n", "7\n", "7\n100\n", "abc"}) {
        headless_reset();
        output_config = OutputConfig{};
        headless_set_stdin(input);
        SCOPED_TRACE(input);
        EXPECT_EQ(exit_code_of([] { cfg_load_or_ask(); }), 255);
        EXPECT_NE(headless_stdout().find("end of input"), std::string::npos);
        EXPECT_FALSE(file_exists("Cantovo.CFG"));
    }
}

TEST_F(OutputConfigTest, AnUnwritableFileWarnsAndKeepsTheAnswersForThisRun) {
    // A full disk: no byte can be written (tests run as root, so permissions
    // would not stop the write).
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved_limit{0, 0};
    getrlimit(RLIMIT_FSIZE, &saved_limit);
    rlimit limit = saved_limit;
    limit.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    headless_set_stdin("7\n22050\n");
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);  // a pipe is not limited by the file size limit
    int saved_stderr = dup(2);
    dup2(pipe_fds[1], 2);
    cfg_load_or_ask();
    setrlimit(RLIMIT_FSIZE, &saved_limit);
    dup2(saved_stderr, 2);
    close(pipe_fds[1]);
    std::string err;
    char buf[256];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) err.append(buf, n);
    EXPECT_EQ(output_config.device_code, 7);
    EXPECT_EQ(output_config.playback_rate, 22050);
    EXPECT_NE(err.find("Cantovo.CFG"), std::string::npos);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_FALSE(file_exists("Cantovo.CFG")) << "no half-written file is left behind";
}

}  // namespace
