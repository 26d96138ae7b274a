// cantovo-kar's folder as a database: a song is written whole or not at
// all whatever fails or stops the run, a later run settles what a killed
// one left, two runs at once keep every song, only songs the player can
// load are written and none that leaves an earlier one without room, check
// says what each song has left, and the folder's paths and links are
// honoured.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "catalog/catalogue.h"
#include "kar_commands.h"
#include "kar_memory.h"
#include "lyrics/lyric_files.h"
#include "platform/farheap.h"
#include "support/kar_fixture.h"
#include "support/program_state.h"
#include "support/test_machine.h"
#include "support/tool_run.h"

namespace fs = std::filesystem;

namespace {

class KarFolderTest : public MachineTest {};

ToolRun run_kar(const std::vector<std::string>& args) { return run_tool("cantovo-kar", args); }

ToolRun run_kar_with_fault(const std::string& fault, const std::vector<std::string>& args) {
    setenv("CANTOVO_KAR_FAULT", fault.c_str(), 1);
    ToolRun run = run_kar(args);
    unsetenv("CANTOVO_KAR_FAULT");
    return run;
}

void write_song(const std::string& path, const std::string& title,
                const std::vector<std::string>& lines) {
    KarFixture song;
    song.title = title;
    song.lines = lines;
    ASSERT_TRUE(write_file(path, kar_fixture_file(song)));
}

// What a file holds, short enough for a failure message: its size and a
// hash of its bytes.
std::string digest(const std::string& bytes) {
    return std::to_string(bytes.size()) + " bytes #" +
           std::to_string(std::hash<std::string>{}(bytes) % 1000000007);
}

// Every file in the folder, hidden ones too, with the digest of its bytes.
using Files = std::map<std::string, std::string>;
Files folder_files(const std::string& dir) {
    Files files;
    for (const auto& entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] =
            entry.is_regular_file() ? digest(read_file(entry.path().string())) : "(folder)";
    return files;
}

void copy_folder(const std::string& from, const std::string& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
}

// Every path under dir, folders too, one a line: what a run left there.
std::string tree_of(const std::string& dir) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    std::string tree;
    for (const std::string& path : paths) tree += "\n  " + path;
    return tree;
}

std::vector<std::string> names_of(const Files& files) {
    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(file.first);
    return names;
}

// The catalogue's lines, each naming a module with both lyric files beside
// it, whose untimed lyrics start with the song's title (as the fixtures
// sing it): no line without its song, no song under another's line.
std::vector<std::string> whole_songs(const std::string& dir) {
    std::vector<std::string> titles;
    for (const KarCatalogueEntry& entry :
         kar_catalogue_entries(read_file(dir + "/Cantovo.CAT"))) {
        std::string stem = dir + "/" + entry.module.substr(0, entry.module.size() - 4);
        EXPECT_TRUE(file_exists(stem + ".mod")) << entry.module;
        EXPECT_TRUE(file_exists(stem + ".lyr")) << entry.module;
        std::string untimed = read_file(stem + ".rly");
        EXPECT_EQ(untimed.substr(0, untimed.find('\r')), entry.title) << entry.module;
        titles.push_back(entry.title);
    }
    return titles;
}

// Runs the tool in the folder dir without waiting for it, with the fault
// (when one is given) in its environment; its output goes to out and err
// there.
pid_t start_kar(const std::vector<std::string>& args, const std::string& dir,
                const std::string& fault = "") {
    std::string path = build_path("cantovo-kar");
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        if (!fault.empty()) setenv("CANTOVO_KAR_FAULT", fault.c_str(), 1);
        int o = open("kar.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open("kar.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<std::string> copies = args;
        std::vector<char*> argv{path.data()};
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

ToolRun finish_kar(pid_t pid, const std::string& dir) {
    int status = 0;
    waitpid(pid, &status, 0);
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(dir + "/kar.out"),
                read_file(dir + "/kar.err")};
    fs::remove(dir + "/kar.out");
    fs::remove(dir + "/kar.err");
    return run;
}

struct Job {
    std::string dir;
    std::vector<std::string> args;
    std::string fault;
};

// Each job's run, several at a time: the rows of a table are folders of
// their own.
std::vector<ToolRun> run_jobs(const std::vector<Job>& jobs) {
    constexpr size_t AT_ONCE = 6;
    std::vector<ToolRun> runs(jobs.size());
    for (size_t first = 0; first < jobs.size(); first += AT_ONCE) {
        std::vector<pid_t> pids;
        size_t last = std::min(jobs.size(), first + AT_ONCE);
        for (size_t i = first; i < last; ++i)
            pids.push_back(start_kar(jobs[i].args, jobs[i].dir, jobs[i].fault));
        for (size_t i = first; i < last; ++i) runs[i] = finish_kar(pids[i - first], jobs[i].dir);
    }
    return runs;
}

struct FaultRow {
    std::string fault;
    bool force;
};

std::vector<FaultRow> fault_rows() {
    std::vector<FaultRow> rows;
    for (bool force : {false, true}) {
        for (int n = 1; n <= 4; ++n)
            for (const char* what : {"KILL", "INT", "EXDEV"})
                rows.push_back({"rename:" + std::to_string(n) + ":" + what, force});
        rows.push_back({"rename:2:TERM", force});
        for (int n = 1; n <= 5; ++n) rows.push_back({"write:" + std::to_string(n) + ":ENOSPC", force});
    }
    // Only a song replaced has old files to move aside.
    for (int n = 1; n <= 3; ++n)
        for (const char* what : {"KILL", "EXDEV"})
            rows.push_back({"aside:" + std::to_string(n) + ":" + what, true});
    return rows;
}

TEST_F(KarFolderTest, EachSongIsWrittenWholeOrNotAtAllWhateverStopsTheRun) {
    // The folder: fonts, an old song, and the song --force replaces. Its
    // files are a rename each (module, timed and untimed lyrics, then the
    // catalogue) after five writes (the three, a journal, the catalogue).
    write_song("old.kar", "Old Song", {"Old Song", "words"});
    write_song("love.kar", "Love Song", {"Love Song", "first words"});
    write_song("love2.kar", "Love Song", {"Love Song", "other words"});
    write_song("new.kar", "New Song", {"New Song", "new words"});
    write_song("extra.kar", "Extra Song", {"Extra Song", "la"});
    write_song("next.kar", "Next Song", {"Next Song", "la la"});
    ASSERT_EQ(run_kar({"import", "old.kar", "love.kar", "-o", "out"}).code, 0);
    const Files base = folder_files("out");
    const std::string base_catalogue = read_file("out/Cantovo.CAT");
    ASSERT_EQ(base_catalogue, "oldsong.mod Old Song\r\nlovesong.mod Love Song\r\n");

    // Each row in a folder of its own: row-N/out.
    const std::vector<FaultRow> rows = fault_rows();
    std::vector<Job> faulty, next;
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string dir = "row-" + std::to_string(i);
        fs::create_directory(dir);
        copy_folder("out", dir + "/out");
        std::vector<std::string> args = {"import", rows[i].force ? "../love2.kar" : "../new.kar",
                                         "../extra.kar", "-o", "out"};
        if (rows[i].force) args.push_back("--force");
        faulty.push_back({dir, args, rows[i].fault});
        next.push_back({dir, {"import", "../next.kar", "-o", "out"}, ""});
    }
    std::vector<ToolRun> faulty_runs = run_jobs(faulty);

    std::vector<Files> expected(rows.size(), base);
    for (size_t i = 0; i < rows.size(); ++i) {
        const FaultRow& row = rows[i];
        const ToolRun& run = faulty_runs[i];
        SCOPED_TRACE(row.fault + (row.force ? " with --force" : ""));
        std::string out = faulty[i].dir + "/out";
        bool signal = row.fault.find("KILL") != std::string::npos ||
                      row.fault.find("INT") != std::string::npos ||
                      row.fault.find("TERM") != std::string::npos;
        // The catalogue line goes in last: however the run ended, the
        // catalogue is the one before.
        if (signal) {
            EXPECT_EQ(run.code, -1) << run.err;
            EXPECT_EQ(read_file(out + "/Cantovo.CAT"), base_catalogue);
            if (row.fault.find("KILL") != std::string::npos) {
                // Killed inside the change: its work is left for the next run.
                EXPECT_TRUE(fs::exists(out + "/.cantovo-kar"));
            } else {
                EXPECT_NE(run.err.find("interrupted; nothing of it was written"),
                          std::string::npos)
                    << run.err;
                EXPECT_EQ(folder_files(out), base) << "rolled back at once";
            }
            continue;
        }
        const char* why = row.fault.find("EXDEV") != std::string::npos
                              ? "Invalid cross-device link"
                              : "No space left on device";
        EXPECT_EQ(run.code, 1);
        // One line, naming the file.
        EXPECT_EQ(run.err.rfind(rows[i].force ? "cantovo-kar: ../love2.kar: cannot "
                                              : "cantovo-kar: ../new.kar: cannot ",
                                0),
                  0u)
            << run.err;
        EXPECT_NE(run.err.find(why), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // The run goes on with the next file, and ends with its summary.
        EXPECT_EQ(run.out, "1 of 2 files converted into out\n");
        for (const char* ext : {".mod", ".lyr", ".rly"})
            expected[i][std::string("extrason") + ext] = digest(read_file(out + "/extrason" + ext));
        expected[i]["Cantovo.CAT"] = digest(base_catalogue + "extrason.mod Extra Song\r\n");
        EXPECT_EQ(folder_files(out), expected[i]);
    }

    // The next run settles what was left and writes its own song.
    std::vector<ToolRun> next_runs = run_jobs(next);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].fault + (rows[i].force ? " with --force" : "") + ", the run after");
        EXPECT_EQ(next_runs[i].code, 0) << next_runs[i].err;
        std::string out = faulty[i].dir + "/out";
        Files after = folder_files(out);
        for (const auto& [name, bytes] : expected[i])
            if (name != "Cantovo.CAT") {
                EXPECT_EQ(after[name], bytes) << name << " changed";
            }
        std::string catalogue = base_catalogue;
        if (expected[i].count("extrason.mod")) catalogue += "extrason.mod Extra Song\r\n";
        EXPECT_EQ(read_file(out + "/Cantovo.CAT"), catalogue + "nextsong.mod Next Song\r\n");
        for (const char* ext : {".mod", ".lyr", ".rly"})
            expected[i][std::string("nextsong") + ext] = "";
        EXPECT_EQ(names_of(after), names_of(expected[i])) << "temporary files left";
        whole_songs(out);
    }
}

bool wait_for_text(const std::string& file, const std::string& text) {
    for (int i = 0; i < 500; ++i) {
        if (read_file(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(KarFolderTest, TwoImportsIntoOneFolderAtOnceKeepEverySong) {
    // Forty songs whose names all start alike, twenty for each run.
    std::vector<std::string> first = {"import"}, second = {"import"};
    std::set<std::string> titles;
    for (int i = 1; i <= 20; ++i)
        for (const char* run : {"A", "B"}) {
            std::string title = std::string("Love Song ") + run + std::to_string(i);
            std::string file = title.substr(10) + ".kar";
            write_song(file, title, {title, "la la"});
            (run[0] == 'A' ? first : second).push_back("../" + file);
            titles.insert(title);
        }
    for (auto* args : {&first, &second})
        args->insert(args->end(), {"-o", "../out"});
    // Another run holds the folder: the first waits, and says so.
    fs::create_directory("out");
    fs::create_directory("a");
    fs::create_directory("b");
    int held = open("out/.cantovo-kar.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    pid_t a = start_kar(first, "a");
    const std::string waiting =
        "cantovo-kar: waiting for another cantovo-kar to finish writing into ../out\n";
    EXPECT_TRUE(wait_for_text("a/kar.err", waiting)) << read_file("a/kar.err");
    EXPECT_EQ(folder_files("out").size(), 1u) << "nothing written while it waits";
    pid_t b = start_kar(second, "b");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    close(held);
    ToolRun run_a = finish_kar(a, "a"), run_b = finish_kar(b, "b");
    EXPECT_EQ(run_a.code, 0) << run_a.err;
    EXPECT_EQ(run_b.code, 0) << run_b.err;
    EXPECT_EQ(run_a.out, "20 of 20 files converted into ../out\n");
    EXPECT_EQ(run_b.out, "20 of 20 files converted into ../out\n");
    // At most the one line each, however often the runs took turns.
    EXPECT_EQ(run_a.err, waiting);
    EXPECT_TRUE(run_b.err == waiting || run_b.err.empty()) << run_b.err;

    std::vector<std::string> listed = whole_songs("out");
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), titles);
    EXPECT_EQ(listed.size(), 40u) << "each song once";
    std::set<std::string> modules;
    for (const KarCatalogueEntry& e : kar_catalogue_entries(read_file("out/Cantovo.CAT")))
        modules.insert(e.module);
    EXPECT_EQ(modules.size(), 40u);
    EXPECT_EQ(folder_files("out").size(), 40u * 3 + 4)
        << "songs, fonts, configuration and catalogue only";
}

TEST_F(KarFolderTest, ACtrlCAtAnyMomentLeavesOnlyWholeSongs) {
    std::vector<std::string> args = {"import"};
    for (int i = 1; i <= 6; ++i) {
        std::string title = "Song " + std::to_string(i);
        write_song("s" + std::to_string(i) + ".kar", title, {title, "la la"});
        args.push_back("../s" + std::to_string(i) + ".kar");
    }
    args.insert(args.end(), {"-o", "new/songs"});
    // From before the first song to the middle of the run, in steps.
    for (int ms = 0; ms <= 500; ms += 50) {
        for (int sig : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::to_string(ms) + " ms, signal " + std::to_string(sig));
            fs::remove_all("run");
            fs::create_directory("run");
            pid_t pid = start_kar(args, "run");
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            kill(pid, sig);
            ToolRun run = finish_kar(pid, "run");
            if (run.code == 0) continue;  // done before the signal came
            EXPECT_EQ(run.code, -1) << run.err;
            if (!fs::exists("run/new")) continue;  // nothing written, nothing left
            std::vector<std::string> titles = whole_songs("run/new/songs");
            ASSERT_FALSE(titles.empty()) << "a folder left without a song: " << tree_of("run/new");
            std::vector<std::string> expected = {"ASC8x16.FNT", "Cantovo.CAT", "Cantovo.CFG",
                                                 "GBC16x16.FNT"};
            for (size_t i = 1; i <= titles.size(); ++i)
                for (const char* ext : {".mod", ".lyr", ".rly"})
                    expected.push_back("song" + std::to_string(i) + ext);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(names_of(folder_files("run/new/songs")), expected);
        }
    }
}

struct EnterRow {
    const char* fault;
    const char* folder;  // "new/songs" the run makes, "out" is there with a song
    size_t songs;        // whole songs of the run's left
    bool in_song;        // it comes on a song's way into the folder, not as the run starts
};

TEST_F(KarFolderTest, ASignalAsARunEntersTheFolderLeavesNothingOfIt) {
    // The signal comes as the run makes the folder (the second folder made,
    // the first there) or takes its lock (on the lock file just opened; the
    // first lock of a run into a folder that is there settles it before any
    // song).
    const std::vector<EnterRow> rows = {
        {"folder:2:INT", "new/songs", 0, true},
        {"lock:1:TERM", "new/songs", 0, true},
        {"lock:2:INT", "new/songs", 1, true},
        {"lock:1:INT", "out", 0, false},
        {"lock:2:TERM", "out", 0, true},
    };
    for (int i = 1; i <= 2; ++i) {
        std::string title = "Song " + std::to_string(i);
        write_song("s" + std::to_string(i) + ".kar", title, {title, "la la"});
    }
    write_song("old.kar", "Old Song", {"Old Song", "words"});
    ASSERT_EQ(run_kar({"import", "old.kar", "-o", "out"}).code, 0);
    const Files base = folder_files("out");
    std::vector<Job> jobs;
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string dir = "row-" + std::to_string(i);
        fs::create_directory(dir);
        copy_folder("out", dir + "/out");
        jobs.push_back({dir, {"import", "../s1.kar", "../s2.kar", "-o", rows[i].folder},
                        rows[i].fault});
    }
    std::vector<ToolRun> runs = run_jobs(jobs);
    for (size_t i = 0; i < rows.size(); ++i) {
        const EnterRow& row = rows[i];
        SCOPED_TRACE(std::string(row.fault) + " into " + row.folder);
        EXPECT_EQ(runs[i].code, -1) << runs[i].err;
        if (row.in_song) {
            EXPECT_NE(runs[i].err.find("interrupted; nothing of it was written"),
                      std::string::npos)
                << runs[i].err;
        }
        std::string folder = jobs[i].dir + "/" + row.folder;
        if (std::string(row.folder) == "out") {
            EXPECT_EQ(folder_files(folder), base) << "the folder as it was";
            continue;
        }
        if (row.songs == 0) {
            EXPECT_FALSE(fs::exists(jobs[i].dir + "/new")) << "a folder the run made left";
            continue;
        }
        EXPECT_EQ(whole_songs(folder).size(), row.songs);
        EXPECT_EQ(names_of(folder_files(folder)),
                  (std::vector<std::string>{"ASC8x16.FNT", "Cantovo.CAT", "Cantovo.CFG",
                                            "GBC16x16.FNT", "song1.lyr", "song1.mod",
                                            "song1.rly"}));
    }
}

// Whether the process ends within the time given, and how.
bool ends_within(pid_t pid, int ms, int* status) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (waitpid(pid, status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(KarFolderTest, ASignalWhileARunWaitsForTheFolderEndsIt) {
    write_song("song.kar", "Song", {"Song", "la"});
    fs::create_directory("out");
    fs::create_directory("a");
    int held = open("out/.cantovo-kar.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::string waiting =
        "cantovo-kar: waiting for another cantovo-kar to finish writing into ../out\n";
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        pid_t pid = start_kar({"import", "../song.kar", "-o", "../out"}, "a");
        ASSERT_TRUE(wait_for_text("a/kar.err", waiting)) << read_file("a/kar.err");
        kill(pid, sig);
        // It ends while the other run still holds the folder; else that
        // one lets go, so that the test ends.
        int status = 0;
        bool ended = ends_within(pid, 10000, &status);
        if (!ended) {
            close(held);
            held = -1;
            waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(ended) << "it went on waiting";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(read_file("a/kar.err"), waiting);
        EXPECT_EQ(names_of(folder_files("out")), std::vector<std::string>{".cantovo-kar.lock"});
        if (held < 0) break;
    }
    if (held >= 0) close(held);
}

// The player started in the current folder, Play clicked on the first song
// of the list, Exit a second later; its exit code.
int play_first_song() {
    reset_program_state();
    headless_set_tick_limit(200);
    headless_at(5, [] { headless_set_mouse(460, 160, 1); });
    headless_at(6, [] { headless_set_mouse(460, 160, 0); });
    headless_at(30, [] { headless_set_mouse(592, 160, 1); });
    char program[] = "cantovo";
    char* argv[] = {program, nullptr};
    return exit_code_of([&] { app_main(1, argv); });
}

// The song's line moved to the top of the catalogue, where the player
// selects it at start: the same lines, so the same memory.
void select_song(const std::string& module) {
    std::string catalogue = read_file("Cantovo.CAT"), line;
    std::string rest;
    for (const KarCatalogueEntry& e : kar_catalogue_entries(catalogue)) {
        std::string text = e.module + " " + e.title + "\r\n";
        if (e.module == module) line = text;
        else rest += text;
    }
    ASSERT_FALSE(line.empty());
    ASSERT_TRUE(write_file("Cantovo.CAT", line + rest));
}

struct MemoryRow {
    const char* name;
    size_t catalogue_lines;  // there before the song
    size_t lyric_lines, lyric_bytes;
    uint32_t spacing;
    bool loads;  // else refused
};

TEST_F(KarFolderTest, OnlySongsThePlayerCanLoadInTheirFolderAreWritten) {
    const std::vector<MemoryRow> rows = {
        {"a catalogue of 1,300 lines", 1300, 40, 20, 960, true},
        {"12,000 short lyric lines", 0, 12000, 2, 20, false},
        {"4,500 lyric lines of 72 bytes", 0, 4500, 72, 60, true},
        {"16,000 short lyric lines", 0, 16000, 2, 20, false},
    };
    for (const MemoryRow& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all("out");
        fs::create_directory("out");
        copy_fonts_here();
        for (const char* font : {"ASC8x16.FNT", "GBC16x16.FNT"}) fs::rename(font, std::string("out/") + font);
        ASSERT_TRUE(write_file("out/Cantovo.CFG", "7,44000"));
        std::string catalogue;
        for (size_t i = 0; i < row.catalogue_lines; ++i) {
            std::string title = "Song number " + std::to_string(i + 1) + " ";
            catalogue += "song" + std::to_string(i) + ".mod " + title + std::string(150 - title.size(), 'x') + "\r\n";
        }
        if (!catalogue.empty()) {
            ASSERT_TRUE(write_file("out/Cantovo.CAT", catalogue));
        }
        KarFixture song;
        song.title = "Busy";
        song.busy = true;
        song.lines = kar_fixture_lines(row.lyric_lines, row.lyric_bytes);
        song.spacing = row.spacing;
        ASSERT_TRUE(write_file("busy.kar", kar_fixture_file(song)));
        Files before = folder_files("out");
        ToolRun run = run_kar({"import", "busy.kar", "-o", "out"});
        if (!row.loads) {
            EXPECT_EQ(run.code, 1);
            EXPECT_NE(run.err.find("busy.kar: too big for the player's memory (576 KiB) in out"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(folder_files("out"), before) << "nothing written";
            continue;
        }
        ASSERT_EQ(run.code, 0) << run.err;
        size_t module = fs::file_size("out/busy.mod");
        EXPECT_LE(module, 448u * 1024);
        fs::current_path("out");
        select_song("busy.mod");
        EXPECT_EQ(play_first_song(), 0) << headless_stdout();
        if (row.catalogue_lines > 0) {
            // The module is smaller than it would be in an empty folder,
            // where it takes more than this folder leaves: that one stops
            // the player.
            fs::create_directory("alone");
            fs::current_path("alone");
            ToolRun alone = run_kar({"import", "../../busy.kar", "-o", "."});
            fs::current_path("..");
            ASSERT_EQ(alone.code, 0) << alone.err;
            ASSERT_GT(fs::file_size("alone/busy.mod"), module);
            std::string small = read_file("busy.mod");
            ASSERT_TRUE(write_file("busy.mod", read_file("alone/busy.mod")));
            EXPECT_EQ(play_first_song(), 255);
            EXPECT_EQ(headless_stdout(), "Out of memory !!\n");
            ASSERT_TRUE(write_file("busy.mod", small));
            // It still loads once the catalogue has 100 more lines like its own.
            std::string more = read_file("Cantovo.CAT");
            for (int i = 0; i < 100; ++i) more += "busy" + std::to_string(1000 + i) + ".mod Busy\r\n";
            ASSERT_TRUE(write_file("Cantovo.CAT", more));
            EXPECT_EQ(play_first_song(), 0) << headless_stdout();
        }
        fs::current_path("..");
    }
}

// The catalogue with its first lines, then count lines as long as a later
// song's own ("newsong.mod Newsong"), whose songs are not there.
std::string with_later_lines(const std::string& first, size_t count) {
    std::string text = first;
    for (size_t i = 0; i < count; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "n%06zu.mod Newsong\r\n", i);
        text += name;
    }
    return text;
}

TEST_F(KarFolderTest, AnImportThatWouldLeaveAnEarlierSongWithoutRoomIsRefusedNamingIt) {
    KarFixture busy;
    busy.title = "Busy";
    busy.busy = true;
    ASSERT_TRUE(write_file("busy.kar", kar_fixture_file(busy)));
    write_song("new.kar", "Newsong", {"Newsong", "la"});
    ToolRun run = run_kar({"import", "busy.kar", "-o", "out"});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string first = read_file("out/Cantovo.CAT");
    // The most later lines beside which busy.mod still has room, as the
    // tool measures it.
    auto room = [&](size_t lines) {
        KarFolderRoom measured;
        std::string error;
        EXPECT_TRUE(kar_folder_room("out", {with_later_lines(first, lines)}, &measured, &error))
            << error;
        return kar_song_room(measured.catalogue[0], measured.songs[0]);
    };
    size_t fits = 0, too_many = 16000;
    ASSERT_GE(room(fits), 0);
    ASSERT_LT(room(too_many), 0);
    while (too_many - fits > 1) {
        size_t mid = (fits + too_many) / 2;
        (room(mid) >= 0 ? fits : too_many) = mid;
    }
    // The player agrees: busy.mod plays beside that many, not beside one more.
    fs::current_path("out");
    ASSERT_TRUE(write_file("Cantovo.CAT", with_later_lines(first, fits)));
    EXPECT_EQ(play_first_song(), 0) << headless_stdout();
    ASSERT_TRUE(write_file("Cantovo.CAT", with_later_lines(first, fits + 1)));
    EXPECT_EQ(play_first_song(), 255);
    EXPECT_EQ(headless_stdout(), "Out of memory !!\n");
    fs::current_path("..");

    // One line fewer, and the new song's line goes in; with them all, its
    // line is the one too many, and nothing is written.
    ASSERT_TRUE(write_file("out/Cantovo.CAT", with_later_lines(first, fits - 1)));
    copy_folder("out", "fewer");
    run = run_kar({"import", "new.kar", "-o", "fewer"});
    EXPECT_EQ(run.code, 0) << run.err;
    ASSERT_TRUE(write_file("out/Cantovo.CAT", with_later_lines(first, fits)));
    Files before = folder_files("out");
    for (bool dry : {true, false}) {
        std::vector<std::string> args = {"import", "new.kar", "-o", "out"};
        if (dry) args.push_back("--dry-run");
        run = run_kar(args);
        EXPECT_EQ(run.code, 1);
        const std::string refusal =
            "cantovo-kar: new.kar: its line in Cantovo.CAT would leave the player's memory (576 "
            "KiB) too small for a song of out: busy.mod (";
        EXPECT_EQ(run.err.substr(0, refusal.size()), refusal) << run.err;
        EXPECT_NE(run.err.find(" short); importing them again with --force fits them to the "
                               "folder as it is\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(folder_files("out"), before);
    }
    // As it says: busy.mod made again for the folder as it is leaves room.
    run = run_kar({"import", "busy.kar", "-o", "out", "--force"});
    ASSERT_EQ(run.code, 0) << run.err;
    run = run_kar({"import", "new.kar", "-o", "out"});
    ASSERT_EQ(run.code, 0) << run.err;
    fs::current_path("out");
    EXPECT_EQ(play_first_song(), 0) << headless_stdout();
    fs::current_path("..");
}

TEST_F(KarFolderTest, CheckSaysWhichSongsFitAndTheRoomEachLeaves) {
    write_song("alpha.kar", "Alpha", {"Alpha", "la la"});
    write_song("beta.kar", "Beta", {"Beta", "la"});
    ToolRun run = run_kar({"import", "alpha.kar", "beta.kar", "-o", "out"});
    ASSERT_EQ(run.code, 0) << run.err;
    fs::current_path("out");
    // beta.mod made larger than the player's memory; a line for a song
    // that is not there.
    std::string beta = read_file("beta.mod");
    ASSERT_TRUE(write_file("beta.mod", beta + std::string(580 * 1024 - beta.size(), '\0')));
    ASSERT_TRUE(write_file("Cantovo.CAT", read_file("Cantovo.CAT") + "gone.mod Gone\r\n"));
    // The far heap as the player fills it: the catalogue, then a song's lyrics.
    reset_program_state();
    cat_load();
    uint32_t catalogue = FARHEAP_DEFAULT_CAPACITY - farheap_free_bytes();
    lyr_load_timed("alpha.mod");
    uint32_t alpha_lyrics = FARHEAP_DEFAULT_CAPACITY - farheap_free_bytes() - catalogue;
    reset_program_state();
    cat_load();
    lyr_load_timed("beta.mod");
    uint32_t beta_lyrics = FARHEAP_DEFAULT_CAPACITY - farheap_free_bytes() - catalogue;
    uint32_t alpha = uint32_t(fs::file_size("alpha.mod"));
    uint32_t alpha_left = FARHEAP_DEFAULT_CAPACITY - catalogue - alpha_lyrics - alpha;
    uint32_t beta_short = 580 * 1024 + catalogue + beta_lyrics - FARHEAP_DEFAULT_CAPACITY;
    fs::current_path("..");

    run = run_kar({"check", "out"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "out: 3 songs in Cantovo.CAT, which takes " + kar_kib(catalogue) +
                  " of the player's 576 KiB\n"
                  "  alpha.mod: fits, " + kar_kib(alpha_left) + " left (module " +
                  kar_kib(alpha) + ", lyrics " + kar_kib(alpha_lyrics) +
                  ")\n"
                  "  beta.mod: does not fit, " + kar_kib(beta_short) +
                  " short (module 580 KiB, lyrics " + kar_kib(beta_lyrics) +
                  ")\n"
                  "  gone.mod: does not load: gone.mod is missing\n"
                  "1 of 3 songs fit; the least room left is " + kar_kib(alpha_left) +
                  " (alpha.mod)\n");
    // The player agrees on the two that are there.
    fs::current_path("out");
    EXPECT_EQ(play_first_song(), 0) << headless_stdout();
    select_song("beta.mod");
    EXPECT_EQ(play_first_song(), 255);
    EXPECT_EQ(headless_stdout(), "Out of memory !!\n");
    fs::current_path("..");
    // A folder without a catalogue, and no folder at all.
    fs::create_directory("empty");
    run = run_kar({"check", "empty"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "cantovo-kar: empty has no Cantovo.CAT\n");
    run = run_kar({"check", "none"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "cantovo-kar: none is not a folder\n");
}

TEST_F(KarFolderTest, LongPathsNewFoldersAndALinkedCatalogue) {
    write_song("song.kar", "Song", {"Song", "la"});
    write_song("bad.kar", "Bad", {"Bad", "la"});
    ASSERT_TRUE(write_file("bad.kar", read_file("bad.kar").substr(0, 30)));

    // A folder whose path is longer than the player's names: the player
    // opens the files by their names inside it.
    std::string deep = "a-folder-with-a-long-name-" + std::string(40, 'x') + "/" +
                       std::string(60, 'y') + "/songs";
    ASSERT_GT(deep.size(), 128u);
    ToolRun run = run_kar({"import", "song.kar", "-o", deep});
    EXPECT_EQ(run.code, 0) << run.err;
    ASSERT_EQ(run_kar({"import", "song.kar", "-o", "short"}).code, 0);
    EXPECT_EQ(folder_files(deep), folder_files("short"));

    // A run that writes nothing leaves no folder it made: refused, or every
    // song failing as it is written.
    EXPECT_EQ(run_kar({"import", "bad.kar", "-o", "new/folder"}).code, 1);
    EXPECT_FALSE(fs::exists("new"));
    EXPECT_EQ(run_kar_with_fault("write:1:ENOSPC", {"import", "song.kar", "-o", "new/folder"}).code, 1);
    EXPECT_FALSE(fs::exists("new"));

    // A catalogue that is a link to a file elsewhere: the file gets the line.
    fs::create_directory("shared");
    ASSERT_TRUE(write_file("shared/list.cat", "old.mod Old\r\n"));
    fs::create_directory("linked");
    fs::create_symlink("../shared/list.cat", "linked/Cantovo.CAT");
    EXPECT_EQ(run_kar({"import", "song.kar", "-o", "linked"}).code, 0);
    EXPECT_TRUE(fs::is_symlink("linked/Cantovo.CAT"));
    EXPECT_EQ(read_file("shared/list.cat"), "old.mod Old\r\nsong.mod Song\r\n");
    EXPECT_EQ(names_of(folder_files("shared")), std::vector<std::string>{"list.cat"});
}

}  // namespace
