// cantovo-kar run as the user runs it: songs written into a folder with
// their catalogue lines, failures as one line naming the file with nothing
// written for it, several files at once, --force and --dry-run.
#include <filesystem>
#include <string>
#include <vector>

#include "lyric_io.h"
#include "support/smf_fixture.h"
#include "support/test_machine.h"
#include "support/tool_run.h"

namespace {

class KarToolTest : public MachineTest {};

ToolRun run_kar(const std::vector<std::string>& args) {
    return run_tool("cantovo-kar", args);
}

// A short song: the title on the first track, two lines of lyric events
// over a tune on channel 1 and a bass on channel 2.
std::string song_file(const std::string& title, const std::string& second_line = "/Sing on") {
    SmfTrack conductor = {smf_meta(0, 0x03, title), smf_tempo(0, 500000)};
    SmfTrack words = {smf_meta(0, 0x05, "Hel"), smf_meta(480, 0x05, "lo "),
                      smf_meta(960, 0x05, "world"), smf_meta(1920, 0x05, second_line)};
    SmfTrack notes, bass;
    for (int i = 0; i < 4; ++i) smf_note(notes, uint32_t(i * 480), 400, 0, 64 + i);
    smf_note(notes, 1920, 900, 0, 67);
    smf_note(bass, 0, 1920, 1, 40);
    return smf_file({conductor, words, notes, bass});
}

struct FailureCase {
    const char* name;
    std::vector<std::string> args;
    std::string error;
};

TEST_F(KarToolTest, FailuresAreOneLineNamingTheFileAndWriteNothing) {
    std::string good = song_file("Good");
    write_file("good.kar", good);
    write_file("cut.kar", good.substr(0, good.size() - 5));
    write_file("format2.mid", smf_file({{smf_meta(0, 0x05, "la")}}, 480, 2));
    SmfTrack tune;
    smf_note(tune, 0, 480, 0, 60);
    write_file("nowords.mid", smf_file({tune}));
    const std::string again = " (try 'cantovo-kar --help')\n";
    const std::vector<FailureCase> cases = {
        {"missing file",
         {"import", "none.kar", "-o", "out"},
         "cantovo-kar: none.kar: cannot read it: No such file or directory\n"},
        {"cut off",
         {"import", "cut.kar", "-o", "out"},
         "cantovo-kar: cut.kar: track 4 runs past the end of the file\n"},
        {"format 2",
         {"import", "format2.mid", "-o", "out"},
         "cantovo-kar: format2.mid: format 2 (independent songs in one file) is not supported\n"},
        {"no words",
         {"import", "nowords.mid", "-o", "out"},
         "cantovo-kar: nowords.mid: no words: no lyric or text events to sing\n"},
        {"tune channel without notes",
         {"import", "good.kar", "-o", "out", "--melody", "5"},
         "cantovo-kar: good.kar: channel 5 has no notes\n"},
        {"no folder", {"import", "good.kar"}, "cantovo-kar: import needs -o DIR" + again},
        {"bad channel",
         {"import", "good.kar", "-o", "out", "--melody", "17"},
         "cantovo-kar: --melody: not a channel 1..16: 17" + again},
        {"bad encoding",
         {"show", "good.kar", "--encoding", "ebcdic"},
         "cantovo-kar: --encoding: unknown encoding ebcdic" + again},
        {"title for two files",
         {"import", "good.kar", "cut.kar", "-o", "out", "--title", "X"},
         "cantovo-kar: --title is for one file" + again},
        {"bad SoundFont", {"import", "good.kar", "-o", "out", "--soundfont", "none.sf2"}, ""},
        {"show of a broken file",
         {"show", "cut.kar"},
         "cantovo-kar: cut.kar: track 4 runs past the end of the file\n"},
        {"unknown command", {"play", "good.kar"}, "cantovo-kar: unknown command play" + again},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun run = run_kar(c.args);
        EXPECT_EQ(run.code, 1);
        if (!c.error.empty()) {
            EXPECT_EQ(run.err, c.error);
        }
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
        EXPECT_FALSE(std::filesystem::exists("out"));
        EXPECT_EQ(other_files({"good.kar", "cut.kar", "format2.mid", "nowords.mid"}),
                  std::vector<std::string>{});
    }
}

TEST_F(KarToolTest, SeveralFilesGoodAndBadWithTheCatalogueKeptAndNoDuplicates) {
    std::filesystem::create_directory("out");
    write_file("out/Cantovo.CAT", "old.mod An old song\r\n\r\nother.mod  Another\n");
    write_file("a.kar", song_file("Love Song"));
    write_file("b.kar", song_file("Love Song!", "/Sing again"));  // the same short name
    write_file("bad.kar", "MThd");
    ToolRun run = run_kar({"import", "a.kar", "bad.kar", "b.kar", "-o", "out"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "cantovo-kar: bad.kar: no MThd header\n");
    EXPECT_EQ(run.out, "2 of 3 files converted into out\n");
    EXPECT_EQ(read_file("out/Cantovo.CAT"),
              "old.mod An old song\r\n\r\nother.mod  Another\r\n"
              "lovesong.mod Love Song\r\nloveson2.mod Love Song!\r\n");
    for (const char* name : {"lovesong", "loveson2"})
        for (const char* ext : {".mod", ".lyr", ".rly"})
            EXPECT_TRUE(file_exists(std::string("out/") + name + ext)) << name << ext;
    // The timed file as the player reads it: a line on each first syllable
    // (0 s and 2 s at 120 bpm), the end where the last note stops (2.9375 s).
    std::vector<LytRecord> records = lyt_load_timed("out/loveson2.mod");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].text, "Hello world");
    EXPECT_EQ(records[0].stamp, 0u);
    EXPECT_EQ(records[1].text, "Sing again");
    EXPECT_EQ(records[1].stamp, 37u * 11 / 2);  // tick 37 is the first at or after 2 s
    EXPECT_EQ(records[2].text, "@ END-SONG @");
    EXPECT_EQ(records[2].stamp, 54u * 11 / 2);
    EXPECT_EQ(read_file("out/loveson2.rly"), "Hello world\r\nSing again\r\n@ END-SONG @\r\n");

    // Again: the same songs are not replaced without --force, and replaced
    // under their own names with it, each keeping its one catalogue line.
    std::string catalogue = read_file("out/Cantovo.CAT");
    write_file("out/lovesong.lyr", "0\r\nedited\r\n");
    run = run_kar({"import", "a.kar", "-o", "out"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err,
              "cantovo-kar: a.kar: out/lovesong.mod already holds \"Love Song\" (--force "
              "replaces it)\n");
    EXPECT_EQ(read_file("out/lovesong.lyr"), "0\r\nedited\r\n");
    run = run_kar({"import", "a.kar", "b.kar", "-o", "out", "--force"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(read_file("out/Cantovo.CAT"), catalogue);
    EXPECT_EQ(lyt_load_timed("out/lovesong.mod")[0].text, "Hello world");
    // Nothing but the songs, the catalogue and what the player needs there
    // (the folder had no configuration): no temporary file left.
    std::filesystem::current_path("out");
    EXPECT_EQ(
        other_files({"Cantovo.CAT", "Cantovo.CFG", "ASC8x16.FNT", "GBC16x16.FNT", "lovesong.mod", "lovesong.lyr",
                     "lovesong.rly", "loveson2.mod", "loveson2.lyr", "loveson2.rly"}),
        std::vector<std::string>{});
    std::filesystem::current_path("..");
}

TEST_F(KarToolTest, ANewFolderGetsTheFontsAndDryRunWritesNothing) {
    write_file("song.kar", song_file("Song"));
    ToolRun dry = run_kar({"import", "song.kar", "-o", "new/folder", "--dry-run"});
    EXPECT_EQ(dry.code, 0) << dry.err;
    EXPECT_NE(dry.out.find("would write new/folder/song.mod"), std::string::npos) << dry.out;
    EXPECT_FALSE(std::filesystem::exists("new"));
    ToolRun run = run_kar({"import", "song.kar", "-o", "new/folder"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(read_file("new/folder/ASC8x16.FNT"), read_file(build_path("fonts/ASC8x16.FNT")));
    EXPECT_EQ(read_file("new/folder/GBC16x16.FNT"), read_file(build_path("fonts/GBC16x16.FNT")));
    EXPECT_EQ(read_file("new/folder/Cantovo.CAT"), "song.mod Song\r\n");
}

}  // namespace
