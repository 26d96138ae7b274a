#include "test_machine.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/glyphs.h"
#include "platform/farheap.h"
#include "storage/storage_blocks.h"
#include "program_state.h"

namespace fs = std::filesystem;

void MachineTest::SetUp() {
    // Every test starts from the program's start, whatever ran before it in
    // this process.
    reset_program_state();
    old_cwd_ = fs::current_path().string();
    std::string pattern = (fs::temp_directory_path() / "cantovo-test-XXXXXX").string();
    // mkdtemp replaces the X characters in the string itself, so the pattern must be writable.
    char* made = mkdtemp(pattern.data());
    ASSERT_NE(made, nullptr);
    dir_ = made;
    fs::current_path(dir_);
}

void MachineTest::TearDown() {
    // The test's folder is left before it is deleted; the error code keeps a failed removal from
    // throwing.
    fs::current_path(old_cwd_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

// The program's end arrives as a DosExit exception; other exceptions pass through to the caller.
int exit_code_of(const std::function<void()>& body) {
    try {
        body();
    } catch (const DosExit& e) {
        return e.code;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes the data, so a late write error still shows in the result.
    f.close();
    return static_cast<bool>(f);
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool file_exists(const std::string& path) { return fs::exists(path); }

std::string build_path(const std::string& relative) {
    return std::string(CANTOVO_BUILD_DIR) + "/" + relative;
}

int run_build_tool(const std::string& tool, const std::string& args, std::string* err,
                   std::string* out) {
    // The shell splits args, so quoting is up to the caller. The .out and .err files stay in the
    // current folder.
    std::string cmd = build_path(tool) + " " + args + " >" + tool + ".out 2>" + tool + ".err";
    int status = std::system(cmd.c_str());
    if (err) *err = read_file(tool + ".err");
    if (out) *out = read_file(tool + ".out");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void copy_fonts_here() {
    for (const char* name : {"ASC8x16.FNT", "GBC16x16.FNT"})
        fs::copy_file(build_path(std::string("fonts/") + name), name,
                      fs::copy_options::overwrite_existing);
}

void enter_scratch_folder_with_fonts(const char* who) {
    static bool entered = false;
    if (entered) return;
    std::string pattern = (fs::temp_directory_path() / "cantovo-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror(who);
        std::exit(1);
    }
    fs::current_path(pattern);
    copy_fonts_here();
    entered = true;
    // The exit handler captures nothing, so the path has to live in a static.
    static std::string folder = pattern;
    std::atexit([] {
        std::error_code ec;
        fs::current_path("/", ec);
        fs::remove_all(folder, ec);
    });
}

void fresh_console_with_catalogue(const std::string& catalogue_text, const char* who) {
    enter_scratch_folder_with_fonts(who);
    con_close();
    reset_program_state();
    write_file("Cantovo.CAT", catalogue_text);
    fstore_init();
    if (con_open(1) != 0) {
        std::fprintf(stderr, "%s: cannot open the console on the build's fonts\n", who);
        std::exit(1);
    }
}
