// cantovo-kar run as the user runs it: songs written into a folder with
// their catalogue lines, failures as one line naming the file with nothing
// written for it, several files at once, --force and --dry-run.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kar_song.h"
#include "lyric_clock.h"
#include "lyric_io.h"
#include "onsets.h"
#include "support/kar_fixture.h"
#include "support/smf_fixture.h"
#include "support/test_machine.h"
#include "support/tool_run.h"

namespace {

// The tests name their files by relative path and several expect no "out" folder, so each needs a
// current folder free of what another test wrote.
class KarToolTest : public MachineTest {};

ToolRun run_kar(const std::vector<std::string>& args) {
    return run_tool("cantovo-kar", args);
}

// A short song: the title on the first track, two lines of lyric events
// over a tune on channel 1 and a bass on channel 2.
std::string song_file(const std::string& title, const std::string& second_line = "/Sing on") {
    // 500000 microseconds a beat is 120 bpm. At 480 ticks a beat, tick 1920 is four beats in, or 2
    // s; the stamps checked further down rest on this.
    SmfTrack conductor = {smf_meta(0, 0x03, title), smf_tempo(0, 500000)};
    // Syllables join as they stand, so the space in "lo " is what parts the two words of "Hello
    // world". A leading slash starts a new line and is not sung, so a second_line without it would
    // run on in the first.
    SmfTrack words = {smf_meta(0, 0x05, "Hel"), smf_meta(480, 0x05, "lo "),
                      smf_meta(960, 0x05, "world"), smf_meta(1920, 0x05, second_line)};
    SmfTrack notes, bass;
    for (int i = 0; i < 4; ++i) smf_note(notes, uint32_t(i * 480), 400, 0, 64 + i);
    // Starts with the second line and sounds last: 1920 + 900 = 2820 ticks, or 5.875 beats, is the
    // 2.9375 s at which the song ends.
    smf_note(notes, 1920, 900, 0, 67);
    // Channels count from 0 here and from 1 in the tool's options and messages, so this is its
    // channel 2.
    smf_note(bass, 0, 1920, 1, 40);
    // The order matters to the tests: the bass is track 4, the one the error for a file cut short
    // names.
    return smf_file({conductor, words, notes, bass});
}

struct FailureCase {
    const char* name;
    std::vector<std::string> args;
    // Empty when the wording is not compared; the exit code, the single line and the untouched
    // folder are still checked.
    std::string error;
};

// The input files are written once for the whole table. That works because no case may leave
// anything behind: the check that ends one case is also the clean start of the next.
TEST_F(KarToolTest, FailuresAreOneLineNamingTheFileAndWriteNothing) {
    std::string good = song_file("Good");
    write_file("good.kar", good);
    // The five bytes come off the end of the last track, whose declared length then reaches past
    // the end of the file. The three tracks before it stay whole, hence "track 4" in the error.
    write_file("cut.kar", good.substr(0, good.size() - 5));
    write_file("format2.mid", smf_file({{smf_meta(0, 0x05, "la")}}, 480, 2));
    SmfTrack tune;
    smf_note(tune, 0, 480, 0, 60);
    write_file("nowords.mid", smf_file({tune}));
    // Ends the errors about the command line itself. Errors about what a file holds, such as a
    // channel without notes, come without it.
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
        // Lists what is in the folder besides the four inputs, so a stray temporary file next to
        // them fails the case too.
        EXPECT_EQ(other_files({"good.kar", "cut.kar", "format2.mid", "nowords.mid"}),
                  std::vector<std::string>{});
    }
}

// One folder taken through three runs: songs added to a catalogue already there, the same song
// refused, then both replaced with --force. Each run starts from what the one before it left.
TEST_F(KarToolTest, SeveralFilesGoodAndBadWithTheCatalogueKeptAndNoDuplicates) {
    std::filesystem::create_directory("out");
    // An uneven catalogue on purpose: a blank line, two spaces before a title and a last line
    // ending in a bare \n. The blank line and the spaces must come through as they are; the last
    // ending becomes \r\n before new lines follow.
    write_file("out/Cantovo.CAT", "old.mod An old song\r\n\r\nother.mod  Another\n");
    write_file("a.kar", song_file("Love Song"));
    write_file("b.kar", song_file("Love Song!", "/Sing again"));  // the same short name
    // Four bytes, the mark without the rest of its header, are reported as no header. The file
    // stands between two good ones in the run, so b.kar shows that a failure does not stop the
    // files after it.
    write_file("bad.kar", "MThd");
    ToolRun run = run_kar({"import", "a.kar", "bad.kar", "b.kar", "-o", "out"});
    // One failed file is enough for exit code 1, although the other two were written.
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "cantovo-kar: bad.kar: no MThd header\n");
    EXPECT_EQ(run.out, "2 of 3 files converted into out\n");
    // Both titles shorten to the eight letters "lovesong". The second song gives up its last
    // letter for a digit, loveson2, and so stays within eight.
    EXPECT_EQ(read_file("out/Cantovo.CAT"),
              "old.mod An old song\r\n\r\nother.mod  Another\r\n"
              "lovesong.mod Love Song\r\nloveson2.mod Love Song!\r\n");
    for (const char* name : {"lovesong", "loveson2"})
        for (const char* ext : {".mod", ".lyr", ".rly"})
            EXPECT_TRUE(file_exists(std::string("out/") + name + ext)) << name << ext;
    // The timed file as the player reads it: a line on each first syllable
    // (0 s and 2 s at 120 bpm), the end where the last note stops (2.9375 s).
    std::vector<LytRecord> records = lyt_load_timed("out/loveson2.mod");
    // The two sung lines and the end marker, which is a record of its own.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].text, "Hello world");
    EXPECT_EQ(records[0].stamp, 0u);
    EXPECT_EQ(records[1].text, "Sing again");
    // Whole-number arithmetic, multiplied first: 37 * 11 = 407, halved and cut to 203. Dividing
    // first would make 11 / 2 into 5 and the stamp 185.
    EXPECT_EQ(records[1].stamp, 37u * 11 / 2);  // tick 37 is the first at or after 2 s
    EXPECT_EQ(records[2].text, "@ END-SONG @");
    // The end at 2.9375 s falls on tick 54, and 54 * 11 / 2 is exactly 297.
    EXPECT_EQ(records[2].stamp, 54u * 11 / 2);
    EXPECT_EQ(read_file("out/loveson2.rly"), "Hello world\r\nSing again\r\n@ END-SONG @\r\n");

    // Again: the same songs are not replaced without --force, and replaced
    // under their own names with it, each keeping its one catalogue line.
    std::string catalogue = read_file("out/Cantovo.CAT");
    // A marker put in by hand: it must survive the refused run and be gone after the one with
    // --force.
    write_file("out/lovesong.lyr", "0\r\nedited\r\n");
    run = run_kar({"import", "a.kar", "-o", "out"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err,
              "cantovo-kar: a.kar: out/lovesong.mod already holds \"Love Song\" (--force "
              "replaces it)\n");
    EXPECT_EQ(read_file("out/lovesong.lyr"), "0\r\nedited\r\n");
    run = run_kar({"import", "a.kar", "b.kar", "-o", "out", "--force"});
    EXPECT_EQ(run.code, 0) << run.err;
    // Byte for byte the same: --force finds each song by its title, loveson2 included, and neither
    // adds a line nor moves one.
    EXPECT_EQ(read_file("out/Cantovo.CAT"), catalogue);
    EXPECT_EQ(lyt_load_timed("out/lovesong.mod")[0].text, "Hello world");
    // Nothing but the songs, the catalogue and what the player needs there
    // (the folder had no configuration): no temporary file left.
    std::filesystem::current_path("out");
    // The check looks in the current folder, hence the step into "out" and back again afterwards.
    EXPECT_EQ(other_files({"Cantovo.CAT", "Cantovo.CFG", "ASC8x16.FNT", "GBC16x16.FNT",
                           "lovesong.mod", "lovesong.lyr", "lovesong.rly", "loveson2.mod",
                           "loveson2.lyr", "loveson2.rly"}),
              std::vector<std::string>{});
    std::filesystem::current_path("..");
}

TEST_F(KarToolTest, ANewFolderGetsTheFontsAndConfigurationAndDryRunWritesNothing) {
    write_file("song.kar", song_file("Song"));
    // Two levels that do not exist yet, so the check that "new" is missing also covers the parent
    // folder.
    ToolRun dry = run_kar({"import", "song.kar", "-o", "new/folder", "--dry-run"});
    EXPECT_EQ(dry.code, 0) << dry.err;
    EXPECT_NE(dry.out.find("would write new/folder/song.mod"), std::string::npos) << dry.out;
    EXPECT_FALSE(std::filesystem::exists("new"));
    ToolRun run = run_kar({"import", "song.kar", "-o", "new/folder"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(read_file("new/folder/ASC8x16.FNT"), read_file(build_path("fonts/ASC8x16.FNT")));
    EXPECT_EQ(read_file("new/folder/GBC16x16.FNT"), read_file(build_path("fonts/GBC16x16.FNT")));
    EXPECT_EQ(read_file("new/folder/Cantovo.CAT"), "song.mod Song\r\n");
    // The configuration the desktop player has in the demo folder, so that
    // the player starts there without asking; one already there is kept.
    EXPECT_NE(dry.out.find("would write new/folder/Cantovo.CFG"), std::string::npos) << dry.out;
    EXPECT_EQ(read_file("new/folder/Cantovo.CFG"), read_file(build_path("demo/Cantovo.CFG")));
    // Stands for a user's own settings. The next run needs --force because the song is already
    // there, and the option must replace the song without touching this file.
    write_file("new/folder/Cantovo.CFG", "1,22050");
    run = run_kar({"import", "song.kar", "-o", "new/folder", "--force"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(read_file("new/folder/Cantovo.CFG"), "1,22050");
}

}  // namespace

namespace {

// Words over a tune on channel 1.
std::string tune_file(const std::string& title) {
    // No tempo event, so the standard's default of 120 bpm holds. The test that uses these songs
    // reads their untimed lyrics, not their stamps.
    SmfTrack conductor = {smf_meta(0, 0x03, title)};
    SmfTrack words = {smf_meta(0, 0x05, "La "), smf_meta(480, 0x05, "la "),
                      smf_meta(960, 0x05, "la")};
    SmfTrack notes;
    for (int i = 0; i < 3; ++i) smf_note(notes, uint32_t(i * 480), 400, 0, 67 + i);
    return smf_file({conductor, words, notes});
}

TEST_F(KarToolTest, AFileThatFailsOnTheWayIsItsOwnLineAndTheRunGoesOn) {
    // The song "Band" is in the catalogue, but where its module belongs
    // stands a folder: replacing it fails while writing the song, through
    // the same one-line failure that ends a run of one file.
    std::filesystem::create_directories("out/band.mod");
    // The line makes "Band" a song already there, so --force aims at band.mod, where the folder
    // stands, instead of picking a free short name.
    write_file("out/Cantovo.CAT", "band.mod Band\r\n");
    write_file("one.kar", tune_file("First"));
    write_file("band.kar", tune_file("Band"));
    write_file("two.kar", tune_file("Second"));
    // The failing song is in the middle: one.kar shows that songs written earlier are kept,
    // two.kar that the run goes on.
    ToolRun run = run_kar({"import", "one.kar", "band.kar", "two.kar", "-o", "out", "--force"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "cantovo-kar: band.kar: cannot write out/band.mod: Is a directory\n");
    EXPECT_EQ(run.out, "2 of 3 files converted into out\n");
    // The failed song keeps the line it had, and the two new ones follow in the order given.
    EXPECT_EQ(read_file("out/Cantovo.CAT"),
              "band.mod Band\r\nfirst.mod First\r\nsecond.mod Second\r\n");
    for (const char* name : {"first", "second"})
        EXPECT_EQ(lyt_load_untimed(std::string("out/") + name + ".mod")[0], "La la la") << name;
    // No temporary file of the failed song is left.
    for (const auto& entry : std::filesystem::directory_iterator("out")) {
        std::string name = entry.path().filename().string();
        // The second dot matters: the folder band.mod is still there and must not match, while a
        // name that goes on after the extension, such as band.mod.x, does.
        EXPECT_EQ(name.find(".mod."), std::string::npos) << name;
        EXPECT_EQ(name.find(".lyr."), std::string::npos) << name;
        EXPECT_EQ(name.find(".rly."), std::string::npos) << name;
    }
}

struct MessageCase {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string err;
    // Compared with the whole output, not searched for in it. A song file that fails in import
    // still gets the summary; a SoundFont that fails ends the run without one.
    std::string out;  // its last line, "" for none
};

TEST_F(KarToolTest, OneFaultOneWordingInImportAndShowAndASummaryThatIsTrue) {
    write_file("good.kar", song_file("Good"));
    std::filesystem::create_directory("folder.kar");
    write_file("fake.sf2", "RIFF\x10\x00\x00\x00sfbkLIST garbage, no SoundFont at all");
    // Shared by the rows for import, show and the SoundFont, which holds all three to the same
    // wording.
    const std::string missing = ": cannot read it: No such file or directory\n";
    const std::vector<MessageCase> cases = {
        {"a folder given to import",
         {"import", "folder.kar", "-o", "out"},
         1,
         "cantovo-kar: folder.kar: is a folder\n",
         "0 of 1 files converted; out not made\n"},
        {"a folder given to show",
         {"show", "folder.kar"},
         1,
         "cantovo-kar: folder.kar: is a folder\n",
         ""},
        {"a missing file to import",
         {"import", "none.kar", "-o", "out"},
         1,
         "cantovo-kar: none.kar" + missing,
         "0 of 1 files converted; out not made\n"},
        {"a missing file to show", {"show", "none.kar"}, 1, "cantovo-kar: none.kar" + missing, ""},
        {"a missing SoundFont",
         {"import", "good.kar", "-o", "out", "--soundfont", "none.sf2"},
         1,
         "cantovo-kar: none.sf2" + missing,
         ""},
        {"a SoundFont that is none, without the library's own complaint",
         {"import", "good.kar", "-o", "out", "--soundfont", "fake.sf2"},
         1,
         "cantovo-kar: fake.sf2: not a SoundFont libfluidsynth reads\n",
         ""},
        {"a folder as the SoundFont",
         {"import", "good.kar", "-o", "out", "--soundfont", "."},
         1,
         "cantovo-kar: .: is a folder\n",
         ""},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun run = run_kar(c.args);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, c.out);
        // Also bears out the summary's "out not made".
        EXPECT_FALSE(std::filesystem::exists("out"));
    }
}

// The file import refuses for its lack of words is no failure for show: exit code 0, nothing on
// the error output, and import's reason given in brackets on the words line.
TEST_F(KarToolTest, ShowOfAFileWithoutWordsShowsItsChannels) {
    SmfTrack tune = {smf_meta(0, 0x03, "Instrumental")};
    smf_note(tune, 0, 480, 0, 60);
    smf_note(tune, 480, 480, 0, 62);
    write_file("nowords.mid", smf_file({tune}));
    ToolRun run = run_kar({"show", "nowords.mid"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("\n  1 (tune)             2 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nwords: none (no words: no lyric or text events to sing)\n"),
              std::string::npos)
        << run.out;
    // With no words there must be no lines section, not even an empty one.
    EXPECT_EQ(run.out.find("\nlines"), std::string::npos) << run.out;
}

// A folder the tool may not write in: read-only for a user, and for root
// (who may write anywhere) a read-only bind mount of it in a mount
// namespace of the run's own.
TEST_F(KarToolTest, AReadOnlyFolderIsSaidOnceWithASummary) {
    write_file("song.kar", song_file("Song"));
    std::filesystem::create_directory("ro");
    std::vector<std::string> import = {build_path("cantovo-kar"), "import", "song.kar", "-o", "ro"};
    ToolRun run;
    // Permission bits do not hold root back, so root needs a mount that refuses writes.
    if (geteuid() == 0) {
        // Two steps, because a plain bind mount takes over the writable state of what it binds;
        // the remount is what makes it read-only.
        const std::string read_only = "mount --bind ro ro && mount -o remount,ro,bind ro ro";
        // A trial run first. The "!" turns a failed touch into success, so code 0 means that the
        // mount worked and that it refuses writes; anything else skips the test.
        ToolRun can = run_command({"unshare", "-m", "sh", "-c", read_only + " && ! touch ro/x"});
        if (can.code != 0) GTEST_SKIP() << "no read-only mount can be made here: " << can.err;
        // The last "sh" fills $0, and the import command added after it becomes "$@", passed on
        // word for word without a second round of quoting. The mount lives in the namespace of
        // this run and goes with it.
        std::vector<std::string> argv = {"unshare", "-m", "sh", "-c", read_only + " && exec \"$@\"",
                                         "sh"};
        argv.insert(argv.end(), import.begin(), import.end());
        run = run_command(argv);
    } else {
        // Read and execute let the tool list and enter the folder but create nothing in it.
        std::filesystem::permissions(
            "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        run = run_command(import);
        // Given back before the checks, so that a failed one does not leave a folder that cannot
        // be cleaned up.
        std::filesystem::permissions("ro", std::filesystem::perms::owner_all);
    }
    EXPECT_EQ(run.code, 1);
    // Only the start is compared, since the system's reason differs between a read-only mount and
    // missing permission.
    EXPECT_TRUE(run.err.rfind("cantovo-kar: cannot write in ro: ", 0) == 0) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "0 of 1 files converted into ro\n");
    EXPECT_TRUE(std::filesystem::is_empty("ro"));
}

TEST_F(KarToolTest, TitlesAsRealToolsWriteThem) {
    // A notation program's files: a generic first track, then the song's
    // name, or a generic one again; an arranger's @T in the track's name.
    auto file = [](const std::vector<std::string>& names) {
        // One track per name, with the words and the tune in the last. The reference to that track
        // stays valid because no track is added after it is taken.
        std::vector<SmfTrack> tracks;
        for (const std::string& name : names) tracks.push_back({smf_meta(0, 0x03, name)});
        SmfTrack& last = tracks.back();
        last.push_back(smf_meta(0, 0x05, "Sing "));
        last.push_back(smf_meta(480, 0x05, "on"));
        smf_note(last, 0, 400, 0, 60);
        smf_note(last, 480, 400, 0, 62);
        return smf_file(tracks);
    };
    write_file("grace.mid", file({"control track", "Amazing Grace"}));
    // Both names are generic, so the title falls back to the file's own name, "lily".
    write_file("lily.mid", file({"control track", "Track 2"}));
    write_file("arranged.kar", file({"@TTwinkle, Twinkle, Little Star", "Melody"}));
    ToolRun run = run_kar({"import", "grace.mid", "lily.mid", "arranged.kar", "-o", "out"});
    EXPECT_EQ(run.code, 0) << run.err;
    // The short names are the first eight letters of the title in lower case, without spaces and
    // commas: "Amazing Grace" gives amazingg, "Twinkle, Twinkle" gives twinklet. The @T mark is no
    // part of the title.
    EXPECT_EQ(read_file("out/Cantovo.CAT"),
              "amazingg.mod Amazing Grace\r\nlily.mod lily\r\n"
              "twinklet.mod Twinkle, Twinkle, Little Star\r\n");
}

// A real file of the bench's (none has words): Satie's first Gymnopedie,
// whose channel 1 plays the melody, slow, with its long notes and rests.
const std::string SATIE =
    std::string(CANTOVO_SOURCE_DIR) + "/bench/kar_files/satie-gymnopedie-no1.mid";

// The ticks a channel's notes start on, each once.
std::vector<uint32_t> onsets_of(const std::string& file, int channel) {
    MidiFile midi;
    std::string error;
    EXPECT_TRUE(midi_read(file, &midi, &error)) << error;
    std::vector<uint32_t> ticks;
    for (const MidiNote& note : midi.notes)
        if (note.channel == channel && (ticks.empty() || ticks.back() != note.start))
            ticks.push_back(note.start);
    return ticks;
}

TEST_F(KarToolTest, LinesOfARealTuneWithoutLineMarksEndWhereItBreathes) {
    const std::string satie = read_file(SATIE);
    const std::vector<uint32_t> onsets = onsets_of(satie, 0);
    KarSong song;
    std::string error;
    ASSERT_TRUE(kar_read_song(kar_fixture_on_tune(satie, onsets, {"la "}), {}, &song, &error))
        << error;
    ASSERT_EQ(song.tune.channel, 0);
    // From the tune's notes: its silence before each onset, and the time
    // since the one before.
    std::vector<double> rest(onsets.size()), step(onsets.size());
    double sounding = 0;
    size_t n = 0;
    for (size_t i = 0; i < onsets.size(); ++i) {
        for (; n < song.midi.notes.size() && song.midi.notes[n].start < onsets[i]; ++n)
            if (song.midi.notes[n].channel == 0)
                sounding = std::max(sounding, midi_seconds_at(song.midi, song.midi.notes[n].end));
        double at = midi_seconds_at(song.midi, onsets[i]);
        rest[i] = at - sounding;
        step[i] = i ? at - midi_seconds_at(song.midi, onsets[i - 1]) : 0;
    }
    std::map<uint32_t, size_t> line_at;
    size_t bytes = 0;
    for (size_t l = 0; l < song.words.lines.size(); ++l) {
        line_at[song.words.lines[l].midi_tick] = l;
        bytes += song.words.lines[l].text.size() + 1;
    }
    size_t phrase_ends = 0;
    for (size_t i = 1; i < onsets.size(); ++i) {
        SCOPED_TRACE("onset " + std::to_string(i));
        auto line = line_at.find(onsets[i]);
        // A line ends only after a rest in the tune, a long note or the
        // player's 74 bytes, and always before a silence of 4 s.
        if (step[i] > KAR_LINE_PAUSE_SECONDS) {
            EXPECT_NE(line, line_at.end());
        }
        if (line == line_at.end()) continue;
        bool breath = rest[i] >= 0.3 || step[i] >= 2.0;
        EXPECT_TRUE(breath || song.words.lines[line->second - 1].text.size() + 3 > KAR_LINE_BYTES);
        phrase_ends += breath;
    }
    EXPECT_GE(phrase_ends, 10u);
    // Far more lines than the player's width alone would give.
    EXPECT_GT(song.words.lines.size(), 2 * (bytes / KAR_LINE_BYTES + 1));
}

struct PassCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;       // every line of the song, when given
    std::vector<std::string> pass_words;  // else the one word each pass sings
};

TEST_F(KarToolTest, StackedVersesAreEachSungOnARepeatOfTheMusic) {
    // Two verses to one rhythm, each opening with its number, then a phrase
    // both sing.
    auto verse = [](const char* number, const char* a, const char* b, const char* c) {
        std::vector<std::vector<KarFixtureNote>> phrases = {kar_fixture_phrase(a, 480, 480),
                                                            kar_fixture_phrase(b, 1440),
                                                            kar_fixture_phrase(c, 2400)};
        phrases[0][0].verses[0] = number + phrases[0][0].verses[0];
        return phrases;
    };
    auto one =
        verse("1. ", "If you go to the ci-ty", "take some cash", "If you are go-in' up to Rome");
    auto two = verse("2. ", "Lock the door be-hind you now", "bring a friend",
                     "Tell them all that I'm com-ing home");
    std::vector<KarFixtureNote> city;
    for (size_t p = 0; p < one.size(); ++p) {
        auto stacked = kar_fixture_stacked({one[p], two[p]});
        city.insert(city.end(), stacked.begin(), stacked.end());
    }
    for (const KarFixtureNote& note : kar_fixture_phrase("Oh yeah")) city.push_back(note);
    const std::string satie = read_file(SATIE);
    const std::vector<PassCase> cases = {
        {"the stacked-verse fixture",
         kar_sung_file("City", city),
         {"1. If you go to the city", "take some cash", "If you are goin' up to Rome", "Oh yeah",
          "2. Lock the door behind you now", "bring a friend", "Tell them all that I'm coming home",
          "Oh yeah"},
         {}},
        {"a real file's tune (satie-gymnopedie-no1.mid, channel 1)",
         kar_fixture_on_tune(satie, onsets_of(satie, 0), {"la ", "lo "}),
         {},
         {"la", "lo"}},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("out");
        write_file("song.kar", c.bytes);
        ToolRun run = run_kar({"import", "song.kar", "-o", "out", "--title", "Song"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out,
                  "song.kar: 2 verses stacked; each sung in turn, the music played 2 times\n"
                  "1 of 1 files converted into out\n");
        // The order list plays the patterns twice.
        std::string mod = read_file("out/song.mod");
        size_t orders = uint8_t(mod[950]);
        ASSERT_EQ(orders % 2, 0u);
        for (size_t i = 0; i < orders; ++i)
            EXPECT_EQ(uint8_t(mod[952 + i]), i % (orders / 2)) << "order " << i;
        // The tune's onsets as the player plays the module: the second
        // pass the first again, a constant time later.
        TimeScanRequest request;
        request.module_name = "out/song.mod";
        request.rate = 44000;
        TimeScan scan = time_scan(request);
        size_t per_pass = scan.onsets.size() / 2;
        ASSERT_EQ(scan.onsets.size() % 2, 0u);
        uint64_t pass_frames = scan.onsets[per_pass].frame - scan.onsets[0].frame;
        for (size_t i = 0; i < per_pass; ++i)
            ASSERT_EQ(scan.onsets[per_pass + i].frame, scan.onsets[i].frame + pass_frames) << i;

        // Each line is due on the tick its first syllable's note is heard
        // on, in its own pass; the second pass sings the first's rhythm.
        KarSong song;
        std::string error;
        ASSERT_TRUE(kar_read_song(c.bytes, {}, &song, &error)) << error;
        std::vector<LytRecord> records = lyt_load_timed("out/song.mod");
        ASSERT_EQ(records.size(), song.words.lines.size() + 1);
        EXPECT_EQ(records.back().text, "@ END-SONG @");
        std::vector<std::string> untimed = lyt_load_untimed("out/song.mod");
        ASSERT_EQ(untimed, [&] {
            std::vector<std::string> texts;
            for (const LytRecord& r : records) texts.push_back(r.text);
            return texts;
        }());
        std::vector<uint32_t> ticks[2];
        for (size_t i = 0; i < song.words.lines.size(); ++i) {
            const KarLine& line = song.words.lines[i];
            SCOPED_TRACE("line " + std::to_string(i) + " " + line.text);
            ASSERT_LT(line.pass, 2);
            EXPECT_EQ(records[i].text, line.text);
            if (!c.pass_words.empty()) {
                EXPECT_EQ(line.text.find_first_not_of(" " + c.pass_words[line.pass]),
                          std::string::npos);
            }
            ticks[line.pass].push_back(line.midi_tick);
            double frame = midi_seconds_at(song.midi, line.midi_tick) * 44000;
            size_t k = 0;
            for (size_t j = 1; j < per_pass; ++j)
                if (std::fabs(double(scan.onsets[j].frame) - frame) <
                    std::fabs(double(scan.onsets[k].frame) - frame))
                    k = j;
            EXPECT_LT(std::fabs(double(scan.onsets[k].frame) - frame), 44000 * 0.03);
            const TimeOnset& heard = scan.onsets[line.pass * per_pass + k];
            EXPECT_NEAR(double(lyt_due_tick(records[i].stamp)), double(heard.tick), 1.0);
        }
        EXPECT_EQ(ticks[0], ticks[1]);
        if (!c.lines.empty()) {
            EXPECT_EQ(std::vector<std::string>(untimed.begin(), untimed.end() - 1), c.lines);
        }
        // The end marker after the last pass's music.
        EXPECT_GT(lyt_due_tick(records.back().stamp), scan.onsets.back().tick);
    }
}

TEST_F(KarToolTest, StackedVersesOneSungWithVerse) {
    SmfTrack words = {smf_meta(0, 0x03, "Words")};
    const char* one[] = {"1. If ", "you ", "go ", "to ", "the ", "ci", "ty "};
    const char* two[] = {"2. Take ", "some ", "cash ", "and ", "lock ", "the ", "door "};
    for (int i = 0; i < 7; ++i) {
        words.push_back(smf_meta(uint32_t(i * 240), 0x05, one[i]));
        words.push_back(smf_meta(uint32_t(i * 240), 0x05, two[i]));
    }
    SmfTrack tune;
    for (int i = 0; i < 7; ++i) smf_note(tune, uint32_t(i * 240), 200, 0, 60 + i);
    write_file("city.kar", smf_file({{smf_meta(0, 0x03, "City")}, words, tune}));

    ToolRun run = run_kar({"import", "city.kar", "-o", "two", "--verse", "2"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out,
              "city.kar: 2 verses stacked; verse 2 sung\n1 of 1 files converted into two\n");
    EXPECT_EQ(read_file("two/city.rly"), "2. Take some cash and lock the door\r\n@ END-SONG @\r\n");
    EXPECT_EQ(uint8_t(read_file("two/city.mod")[950]), 1);
    run = run_kar({"import", "city.kar", "-o", "three", "--verse", "3"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "cantovo-kar: city.kar: no verse 3: the words stack 2 verses\n");
    run = run_kar({"show", "city.kar"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("verses: 2 verses stacked; each sung in turn, the music played 2 times "
                           "(--verse N sings one alone), each beginning:\n"
                           "  1  1. If you go to the city\n"
                           "  2  2. Take some cash and lock the door\n"),
              std::string::npos)
        << run.out;
}

}  // namespace
