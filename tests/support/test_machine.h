// Test fixture: a fresh headless machine in a temporary folder of its own.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "player/mod_player.h"
#include "platform/dos.h"
#include "platform/headless/headless.h"

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The temporary folder the test runs in (the current directory).
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    std::string old_cwd_;
};

// The same with the MOD player made ready, and stopped after the test.
class PlayerTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        mod_init();
    }
    void TearDown() override {
        mod_stop();
        MachineTest::TearDown();
    }
};

// Runs body, which must end the program; returns the exit code, or -1 (with a
// test failure) when body returned.
int exit_code_of(const std::function<void()>& body);

// Writes a file with exactly these bytes; false when it could not.
bool write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// Where the build put the generated fonts and demo data.
std::string build_path(const std::string& relative);
// Runs a program of the build (by file name) with the arguments in the
// current directory; returns its exit status, with its standard error in
// err and its output in out.
int run_build_tool(const std::string& tool, const std::string& args, std::string* err = nullptr,
                   std::string* out = nullptr);
// Copies the generated font files into the current directory.
void copy_fonts_here();
// Outside a test (benchmarks): once per process, makes a temporary folder,
// enters it and copies the fonts in (the folder goes at exit); exits with a
// message naming who when it cannot.
void enter_scratch_folder_with_fonts(const char* who);
// Outside a test (benchmarks): the program back at its start in a scratch
// folder with the build's fonts and a Cantovo.CAT of this text, the console
// open; exits with a message naming who when it cannot.
void fresh_console_with_catalogue(const std::string& catalogue_text, const char* who);
