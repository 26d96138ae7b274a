// The whole program on files from anywhere: each hostile file is put in the
// folder of a working setup, the program is started, Play is clicked, the
// song runs a while and the window is closed. Every case ends either as a
// normal run (exit 0) or with the program's own message and exit 255; a
// signal, a hang or a sanitizer report fails the test run itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "catalog/catalogue.h"
#include "support/program_state.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

constexpr int PLAY_X = 460, PLAY_Y = 160;

const char* const NO_CONSOLE =
    "Cannot initialize Chinese I/O !! Please check that you have a VGA card\n"
    "installed in your system, and all relevant font files (ASC8x16.FNT and\n"
    "GBC16x16.FNT) are in the current directory.\n";

std::string noise(size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(bytes, '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
}

// A lyric text line from raw bytes, as a timed file record.
std::string timed_record(uint32_t stamp, const std::string& text) {
    return std::to_string(stamp) + "\r\n" + text + "\r\n";
}

struct HostileCase {
    const char* what;
    std::function<void()> prepare;  // runs in the folder of a working setup
    int expected_code;
    std::string expected_output;  // exact, or empty for "anything the program prints itself"
};

class HostileInputTest : public MachineTest {
protected:
    // The demo folder, with the first catalogue entry's module as song.mod.
    void working_setup() {
        for (const auto& entry : fs::directory_iterator(build_path("demo")))
            fs::copy_file(entry.path(), fs::path(dir()) / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
        first_module_ = first_catalogue_module();
        fs::copy_file(first_module_, "song.mod", fs::copy_options::overwrite_existing);
        write_file("song.lyr", timed_record(0, "first line") + timed_record(100, "second"));
        write_file("Cantovo.CAT", "song.mod The song\r\n" + read_file("Cantovo.CAT"));
    }

    static std::string first_catalogue_module() {
        std::string cat = read_file("Cantovo.CAT");
        return cat.substr(0, cat.find_first_of(" \t\r\n"));
    }

    // Starts the program, clicks Play, lets the song run, closes the window.
    int run_program() {
        headless_set_tick_limit(3000);
        headless_at(5, [] { headless_set_mouse(PLAY_X, PLAY_Y, 1); });
        headless_at(6, [] { headless_set_mouse(PLAY_X, PLAY_Y, 0); });
        headless_at(200, [] { headless_request_quit(); });
        char name[] = "cantovo";
        char* argv[] = {name, nullptr};
        return exit_code_of([&] { app_main(1, argv); });
    }

    std::string first_module_;
};

TEST_F(HostileInputTest, EveryHostileFileEndsInTheProgramsOwnBehaviour) {
    const std::string cannot_load_song =
        "Cannot load song.mod !!\nPlease make sure the file is in the current directory.\n";
    const std::vector<HostileCase> cases = {
        {"catalogue of binary noise", [] { write_file("Cantovo.CAT", noise(64 * 1024, 1)); }, -1,
         ""},
        {"catalogue of one 10 MB line",
         [] { write_file("Cantovo.CAT", "song.mod " + std::string(10 * 1024 * 1024, 'x')); },
         255, ""},  // 41,000 pieces of 254 bytes do not fit in the 576 KiB the program has
        {"catalogue of 20,000 entries",
         [] {
             std::string cat;
             for (int i = 0; i < 20000; ++i) cat += "song.mod Song " + std::to_string(i) + "\r\n";
             write_file("Cantovo.CAT", cat);
         },
         255, ""},  // as many titles as that outgrow the far heap before the entry bound
        {"lyrics with NUL bytes",
         [] {
             write_file("song.lyr", timed_record(0, std::string("a\0b\0c", 5)) +
                                        timed_record(20, std::string(10, '\0')) +
                                        timed_record(40, "after"));
         },
         0, ""},
        {"lone GB2312 lead bytes at line ends",
         [] {
             write_file("song.lyr", timed_record(0, "abc\xB0") + timed_record(10, "\xFE") +
                                        timed_record(20, std::string(73, 'x') + "\xC4"));
         },
         0, ""},
        {"lead bytes 0xA0/0xA1 with low second bytes",
         [] {
             write_file("song.lyr", timed_record(0, "\xA0\x20\xA1\x01\xA0\xA0\xA1\x80") +
                                        timed_record(10, "\x81\x40\xFF\xFF\xA1\xA0"));
         },
         0, ""},
        {"runs of 0x80",
         [] {
             write_file("song.lyr", timed_record(0, std::string(74, '\x80')) +
                                        timed_record(10, "\x80\x80\x80x\x80"));
         },
         0, ""},
        {"lyrics of binary noise", [] { write_file("song.lyr", noise(5000, 2)); }, 0, ""},
        {"configuration 99999999999,1", [] { write_file("Cantovo.CFG", "99999999999,1"); }, 255,
         "Error in Cantovo.CFG !!\n"},
        {"truncated 8x16 font",
         [] { write_file("ASC8x16.FNT", read_file("ASC8x16.FNT").substr(0, 1001)); }, -1, ""},
        {"truncated 16x16 font",
         [] { write_file("GBC16x16.FNT", read_file("GBC16x16.FNT").substr(0, 33333)); }, -1, ""},
        {"zero-length fonts",
         [] {
             write_file("ASC8x16.FNT", "");
             write_file("GBC16x16.FNT", "");
         },
         -1, ""},
        {"module truncated after its header",
         [] { write_file("song.mod", read_file("song.mod").substr(0, 1084 + 100)); }, -1, ""},
        {"module cut inside the header",
         [] { write_file("song.mod", read_file("song.mod").substr(0, 600)); }, 255,
         cannot_load_song},
        {"module that is a text file",
         [] { write_file("song.mod", "This is not a module.\r\nJust words.\r\n"); }, 255,
         cannot_load_song},
        {"module that is a folder",
         [] {
             fs::remove("song.mod");
             fs::create_directory("song.mod");
         },
         255, cannot_load_song},
        {"module of binary noise", [] { write_file("song.mod", noise(70000, 3)); }, 255,
         cannot_load_song},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_program_state();
        for (const auto& entry : fs::directory_iterator(dir())) fs::remove_all(entry.path());
        working_setup();
        c.prepare();
        const int code = run_program();
        const std::string& out = headless_stdout();
        // The outcome table, for the record of what each file does.
        std::printf("  %-44s exit %3d  %s\n", c.what, code,
                    out.empty() ? "(no message)" : out.substr(0, out.find('\n')).c_str());
        if (c.expected_code >= 0) {
            EXPECT_EQ(code, c.expected_code) << out;
        }
        if (!c.expected_output.empty()) {
            EXPECT_EQ(out, c.expected_output);
        }
        if (code != 0) {
            ASSERT_EQ(code, 255) << out;
            EXPECT_TRUE(out == NO_CONSOLE || out.rfind("Cannot load ", 0) == 0 ||
                        out == "Your Cantovo catalog is empty !! Cantovo cannot execute.\n" ||
                        out.rfind("Cannot open ", 0) == 0 || out.rfind("Error in", 0) == 0 ||
                        out.rfind("Out of memory error !", 0) == 0)
                << "unexpected message: " << out;
        }
    }
}

}  // namespace
