// The words of MIDI karaoke files written by the SMF fixture writer: which
// events are sung, where lines break, how long lines split, the stamps on
// the player's clock, the end marker and the title.
#include "kar_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kar_song.h"
#include "support/kar_fixture.h"
#include "support/smf_fixture.h"

namespace {

// Builds small MIDI files in memory, reads them with midi_read and kar_read_words, and compares
// the lines, titles, verses and stamps with tables of wanted results. Most tests describe their
// input as a list of syllables, which karaoke_file lays out as a conductor track, a words track
// and a note track; the title test and the test of verses on separate tracks or channels build
// their tracks by hand. Line starts are compared in the file's own MIDI ticks, while player stamps
// are compared with first_tick_at_or_after, which works from the clock's definition and shares no
// code with the reader.
struct Syl {
    uint32_t tick;
    std::string text;
};
// The tick is the MIDI tick of the line's first sung syllable, not a tick of the player's clock.
// Two lines cut from one event share it, like "x" and "y" at 960 in the table below.
struct WantLine {
    uint32_t tick;
    std::string text;
};

// A format-1 file: the words on track 2 (type 0x05 or 0x01), a note from
// tick 0 to 4800 on track 3.
MidiFile karaoke_file(const std::vector<Syl>& syllables, uint8_t type,
                      const std::vector<SmfEvent>& conductor = {}) {
    // The conductor goes into the file first even when it is empty, so the words sit at track
    // index 1, counted from 0. HeadersGiveTheTitleAndAreNotSung expects that number.
    SmfTrack words = {smf_meta(0, 0x03, "Words")};
    for (const Syl& s : syllables) words.push_back(smf_meta(s.tick, type, s.text));
    SmfTrack notes;
    // The end of this note is the end of the music. The tempo map test works out its end marker
    // from 4800, so another length here changes that test's numbers.
    smf_note(notes, 0, 4800, 0, 60);
    MidiFile midi;
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not compile in
    // a function that returns one. A failed read is reported and the caller goes on with whatever
    // midi holds.
    EXPECT_TRUE(midi_read(smf_file({conductor, words, notes}), &midi, &error)) << error;
    return midi;
}

// The first tick of the player's clock at or after seconds, from its
// definition: the smallest n with n x 65536 / 1193182 >= seconds.
uint32_t first_tick_at_or_after(double seconds) {
    // One second gives 19: 18 ticks last 0.9887 s and 19 last 1.0436 s. The 1e-12 keeps a rounding
    // error in the division from adding a tick when the time lies exactly on one.
    uint32_t n = 0;
    while (n * 65536.0 / 1193182.0 < seconds - 1e-12) n += 1;
    return n;
}

// The type is both what the fixture writes and what kar_read_words must report in text_type, so a
// case also checks which kind of event was taken for the words.
struct WordsCase {
    const char* name;
    uint8_t type;
    std::vector<Syl> syllables;
    std::vector<WantLine> lines;
};

TEST(KarWords, LinesFromSyllables) {
    std::vector<Syl> long_line;
    for (int i = 0; i < 20; ++i) long_line.push_back({uint32_t(i * 100), "word "});
    // 40 Chinese characters with no space: 80 bytes, cut between characters.
    std::vector<Syl> chinese;
    std::string moon_74, moon_6;
    for (int i = 0; i < 40; ++i) {
        chinese.push_back({uint32_t(i * 10), "\xE6\x9C\x88"});  // 月, GB2312 D4 C2
        (i < 37 ? moon_74 : moon_6) += "\xD4\xC2";
    }
    const std::vector<WordsCase> cases = {
        {"lyric events, slash starts a line, syllable at tick 0",
         0x05,
         {{0, "Hel"}, {240, "lo "}, {480, "world"}, {960, "/Next"}, {1200, " line"}},
         {{0, "Hello world"}, {960, "Next line"}}},
        {"text events with headers and leading notes",
         0x01,
         {{0, "@KMIDI KARAOKE FILE"},
          {0, "@TMy Song"},
          {0, "@TThe Singer"},
          {0, "(C) 1999 Somebody"},
          {0, "DURATION: 3:12"},
          {480, "\\Twin"},
          {600, "kle"},
          {960, "/lit"},
          {1080, "tle"}},
         {{480, "Twinkle"}, {960, "little"}}},
        {"breaks at the end of the syllable before",
         0x05,
         {{0, "Hel"}, {240, "lo\r"}, {480, "you\n"}, {720, "there/"}, {960, "end"}},
         {{0, "Hello"}, {480, "you"}, {720, "there"}, {960, "end"}}},
        {"CR LF inside an event and as an event of its own",
         0x05,
         {{0, "one\r\ntwo"}, {240, " three"}, {480, "\r"}, {720, "four"}},
         {{0, "one"}, {0, "two three"}, {720, "four"}}},
        {"a paragraph gives no empty line; slash inside a word is text",
         0x05,
         {{0, "and/or"}, {240, "\\b"}, {480, "\\"}, {720, "c"}},
         {{0, "and/or"}, {240, "b"}, {720, "c"}}},
        {"spaces kept as the file has them",
         0x05,
         {{0, "I "}, {100, "am"}, {200, "  here "}},
         {{0, "I am  here"}}},
        {"a line past 74 bytes splits at a space, each part on its first syllable",
         0x05,
         long_line,
         {{0, "word word word word word word word word word word word word word word word"},
          {1500, "word word word word word"}}},
        {"no space in 74 bytes: cut where a character ends",
         0x05,
         chinese,
         {{0, moon_74}, {370, moon_6}}},
        {"a break before trailing spaces or beside one ends the line and never shows",
         0x05,
         {{0, "Who "}, {240, "are./ "}, {480, "You "}, {720, "too\\ "}, {960, "x / y"}},
         {{0, "Who are."}, {480, "You too"}, {960, "x"}, {960, "y"}}},
        // At 120 beats a minute, 960 ticks a second.
        {"in words with line marks a pause of more than 4 s ends the line, one of 4 s does not",
         0x05,
         {{0, "Hold "}, {3840, "on "}, {7681, "now "}, {7681 + 46080, "'Bye/"}},
         {{0, "Hold on"}, {7681, "now"}, {7681 + 46080, "'Bye"}}},
    };
    for (const WordsCase& c : cases) {
        MidiFile midi = karaoke_file(c.syllables, c.type);
        KarWords words = kar_read_words(midi, {});
        ASSERT_EQ(words.lines.size(), c.lines.size()) << c.name;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(words.lines[i].text, c.lines[i].text) << c.name << " line " << i;
            EXPECT_EQ(words.lines[i].midi_tick, c.lines[i].tick) << c.name << " line " << i;
            EXPECT_LE(words.lines[i].text.size(), KAR_LINE_BYTES);
        }
        EXPECT_EQ(words.text_type, c.type) << c.name;
    }
}

TEST(KarWords, HeadersGiveTheTitleAndAreNotSung) {
    // A sequencer's comments as text events on the first track are no words.
    SmfTrack comments;
    // These four comments have the same event type as the words and outnumber the three sung
    // syllables, so neither the type nor a plain count of sung events tells the two tracks apart.
    for (uint32_t t : {0u, 10u, 20u, 30u})
        comments.push_back(smf_meta(t, 0x01, "---- System Setup ------------------------"));
    MidiFile midi = karaoke_file({{0, "@TMy Song"},
                                  {0, "@TThe Singer"},
                                  {0, "DURATION: 3:12"},
                                  {480, "\\La"},
                                  {720, "la"},
                                  {960, "la"}},
                                 0x01, comments);
    KarWords words = kar_read_words(midi, {});
    // The @T lines are joined with " - " in file order. They do not appear in unsung, which keeps
    // the other header as it was written.
    EXPECT_EQ(words.title, "My Song - The Singer");
    EXPECT_EQ(words.unsung, std::vector<std::string>{"DURATION: 3:12"});
    EXPECT_EQ(words.tracks, std::vector<int>{1});
    ASSERT_EQ(words.syllables.size(), 3u);
}

// The source is compared word for word, so it shows which rule gave the title, not just that the
// text came out right.
struct TitleCase {
    const char* name;
    std::vector<std::string> track_names;  // of the first tracks; the words follow
    std::string title;
    std::string source;
};

TEST(KarWords, TheTitleIsTheFirstNameThatNamesTheSong) {
    const std::vector<TitleCase> cases = {
        {"a track name", {"Danny Boy"}, "Danny Boy", "the first track's name"},
        {"an @T header in a track name, as some arrangers write it",
         {"@TTwinkle, Twinkle, Little Star"},
         "Twinkle, Twinkle, Little Star",
         "the @T lines"},
        {"a notation program's control track, then the song's name",
         {"control track", "Amazing Grace"},
         "Amazing Grace",
         "the second track's name"},
        {"generic names all: the file's name",
         {"control track", "Track 2"},
         "stem",
         "the file's name"},
        {"untitled, then an instrument",
         {"Untitled", "Acoustic Grand Piano"},
         "stem",
         "the file's name"},
        {"numbered and role names", {"Track 1", "Words"}, "stem", "the file's name"},
        {"a game's numbered part names", {"Melody-1", "Bass 2"}, "stem", "the file's name"},
        {"a numbered instrument, then a notation program's staff label",
         {"Acoustic Grand Piano #2", "rh:"},
         "stem",
         "the file's name"},
        {"a title after a numbered part name",
         {"MIDI out #2", "Moon River"},
         "Moon River",
         "the second track's name"},
        {"no names", {"", ""}, "stem", "the file's name"},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SmfTrack> tracks;
        for (const std::string& name : c.track_names) tracks.push_back({smf_meta(0, 0x03, name)});
        tracks.back().push_back(smf_meta(0, 0x05, "la "));
        tracks.back().push_back(smf_meta(480, 0x05, "la"));
        smf_note(tracks.back(), 0, 960, 0, 60);
        MidiFile midi;
        std::string error;
        ASSERT_TRUE(midi_read(smf_file(tracks), &midi, &error)) << error;
        KarWords words = kar_read_words(midi, {false, KarEncoding::utf8, "", "stem"});
        EXPECT_EQ(words.title, c.title);
        EXPECT_EQ(words.title_source, c.source);
        // A header in a track name is not sung.
        ASSERT_EQ(words.lines.size(), 1u);
        EXPECT_EQ(words.lines[0].text, "la la");
    }
}

TEST(KarWords, AStrayByteIsOneLostCharacterNotAnotherEncoding) {
    // 月亮代表我的心 in GBK with a lead byte left at the end of the title.
    const std::string moon = "\xD4\xC2\xC1\xC1\xB4\xFA\xB1\xED\xCE\xD2\xB5\xC4\xD0\xC4";
    // The title ends in 0xD4, the first half of a two-byte character with no second half. The rest
    // of the text is valid GBK, and the one bad byte must not outweigh it.
    std::vector<Syl> syllables = {{0, "@T" + moon + "\xD4"}};
    for (int i = 0; i < 14; i += 2)
        syllables.push_back({uint32_t(i * 100), moon.substr(size_t(i), 2)});
    // The loop above steps two bytes at a time, so each syllable is a whole character, and
    // together they spell the first line. This one event gives the same text again as the second
    // line.
    syllables.push_back({2000, "/" + moon});
    KarWords words = kar_read_words(karaoke_file(syllables, 0x05), {});
    EXPECT_EQ(words.encoding.encoding, KarEncoding::gbk) << words.encoding.why;
    // GBK and the player's GB2312 agree on these characters.
    EXPECT_EQ(words.title, moon + "?");
    ASSERT_EQ(words.lines.size(), 2u);
    EXPECT_EQ(words.lines[0].text, moon);
    // Comparing the whole list also proves that the two sung lines lost nothing.
    EXPECT_EQ(
        kar_loss_messages(words),
        std::vector<std::string>{"title: byte 0xD4 is no text in the encoding, written as ?"});
}

// The outer size of lines sets how many verses the test asks for. It matches the verses field in
// each case here, but nothing checks that it does.
struct VerseCase {
    const char* name;
    std::vector<Syl> syllables;
    size_t verses;
    std::vector<std::string> first_lines;         // of each verse, when stacked
    std::vector<std::vector<std::string>> lines;  // sung, verse by verse
};

TEST(KarWords, StackedVersesComeApart) {
    // Verse 1 and verse 2 at the same ticks, as sheet-music programs write
    // them; the last line is sung once, by both.
    const std::vector<std::string> one = {"1. ", "If ", "you ", "go ", "to ", "the ", "ci", "ty "};
    const std::vector<std::string> two = {"2. ",  "Take ", "some ", "cash ",
                                          "and ", "lock ", "the ",  "door "};
    std::vector<Syl> stacked;
    for (size_t i = 0; i < one.size(); ++i) {
        // The number and the first word share tick 0, then words come every 240: "you " at 240,
        // "ty " at 1440. The case for i == 0 keeps the unsigned i - 1 from wrapping round.
        uint32_t tick = uint32_t(i == 0 ? 0 : (i - 1) * 240);
        stacked.push_back({tick, one[i]});
        stacked.push_back({tick, two[i]});
    }
    // From here each tick has one syllable, which belongs to both verses, so "Oh yeah" is expected
    // at the end of each.
    stacked.push_back({1800, "/Oh "});
    stacked.push_back({2040, "yeah"});
    // The same with each verse's number just before its word.
    std::vector<Syl> numbered = stacked;
    // Tick 0 was "1. ", "2. ", "If ", "Take " and becomes "1. ", "If ", "2. ", "Take ". The result
    // must be the same, so a verse cannot be told by its place in the tick alone.
    std::swap(numbered[1], numbered[2]);
    // One tick with two syllables is a slip; a break of its own or a verse
    // number beside a word is no verse.
    std::vector<Syl> slips = {{0, "1. "},   {0, "Hel"},    {240, "lo"},  {480, " world"},
                              {960, "\r"},  {960, "Next"}, {1200, "\r"}, {1200, "And "},
                              {1440, "\r"}, {1440, "last"}};
    // One doubled tick is too little to make a second verse, so the two syllables are joined in
    // file order.
    std::vector<Syl> one_pair = {{0, "Hel"}, {0, "lo "}, {240, "there"}, {480, "/end"}};
    const std::vector<VerseCase> cases = {
        {"two stacked verses",
         stacked,
         2,
         {"1. If you go to the city", "2. Take some cash and lock the door"},
         {{"1. If you go to the city", "Oh yeah"},
          {"2. Take some cash and lock the door", "Oh yeah"}}},
        {"verse numbers each before its word",
         numbered,
         2,
         {"1. If you go to the city", "2. Take some cash and lock the door"},
         {{"1. If you go to the city", "Oh yeah"},
          {"2. Take some cash and lock the door", "Oh yeah"}}},
        {"breaks and a verse number at a word's tick",
         slips,
         1,
         {},
         {{"1. Hello world", "Next", "And", "last"}}},
        {"one tick of two syllables", one_pair, 1, {}, {{"Hello there", "end"}}},
    };
    for (const VerseCase& c : cases) {
        SCOPED_TRACE(c.name);
        MidiFile midi = karaoke_file(c.syllables, 0x05);
        // One file is read again for each verse. The verse option counts from 0 and the failure
        // message from 1. The count and the first lines must not depend on the verse asked for.
        for (size_t v = 0; v < c.lines.size(); ++v) {
            KarWordsOptions options;
            options.verse = int(v);
            KarWords words = kar_read_words(midi, options);
            EXPECT_EQ(words.verse_count, c.verses);
            EXPECT_EQ(words.verse_first_lines, c.first_lines);
            std::vector<std::string> texts;
            for (const KarLine& line : words.lines) texts.push_back(line.text);
            EXPECT_EQ(texts, c.lines[v]) << "verse " << v + 1;
        }
    }
}

TEST(KarWords, StampsFollowTheTempoMapAndTheEndFollowsTheMusic) {
    // 120 bpm, then at tick 960 (1 s) 60 bpm, then at 1920 (3 s) 150 bpm.
    MidiFile midi = karaoke_file({{0, "a"}, {700, "/b"}, {1500, "/c"}, {2000, "/d"}}, 0x05,
                                 {smf_tempo(960, 1000000), smf_tempo(1920, 400000)});
    KarWords words = kar_read_words(midi, {});
    ASSERT_EQ(words.lines.size(), 4u);
    // At 480 ticks a beat the three tempos run at 960, 480 and 1200 ticks a second. Tick 1500 is
    // 540 ticks past the change at 960, so it falls at 1 + 540 / 480 = 2.125 s, which is player
    // tick 39.
    const double seconds[4] = {0, 700 / 960.0, 1 + 540 / 480.0, 3 + 80 / 1200.0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(words.lines[i].player_tick, first_tick_at_or_after(seconds[i])) << i;
    EXPECT_EQ(words.lines[0].player_tick, 0u);
    // The note ends at 4800: 3 s + 2880 ticks at 150 bpm (1200 a second).
    EXPECT_EQ(words.end_midi_tick, 4800u);
    EXPECT_EQ(words.end_player_tick, first_tick_at_or_after(3 + 2880 / 1200.0));
}

TEST(KarWords, StackedVersesOnTracksOrChannelsOfTheirOwnComeInTimeOrder) {
    // The lines of the two tracks alternate in time. "Second" has no slash, yet it must start a
    // line of its own and not be added to "Verse one", which is on the other track.
    SmfTrack one = {smf_meta(0, 0x05, "Verse one"), smf_meta(960, 0x05, "/line two")};
    SmfTrack two = {smf_meta(480, 0x05, "Second"), smf_meta(1440, 0x05, "/more")};
    SmfTrack notes;
    smf_note(notes, 0, 1920, 0, 60);
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(midi_read(smf_file({one, two, notes}), &midi, &error));
    KarWords words = kar_read_words(midi, {});
    std::vector<std::string> texts;
    for (const KarLine& line : words.lines) texts.push_back(line.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Verse one", "Second", "line two", "more"}));
    for (size_t i = 1; i < words.lines.size(); ++i)
        EXPECT_LE(words.lines[i - 1].midi_tick, words.lines[i].midi_tick);
    EXPECT_EQ(words.tracks.size(), 2u);

    // The same verses on one track, each under a channel prefix of its own.
    SmfTrack both;
    // The prefix is one data byte holding the channel. The count of 1 in the string constructor
    // matters for channel 0, whose byte is a zero that a plain C string would lose.
    auto prefix = [](uint32_t tick, int channel) {
        return smf_meta(tick, 0x20, std::string(1, char(channel)));
    };
    // A channel prefix applies to the events after it on its track, so each must come before the
    // lyric at the same tick.
    for (const SmfEvent& e :
         {prefix(0, 0), smf_meta(0, 0x05, "Verse one"), prefix(480, 1),
          smf_meta(480, 0x05, "Second"), prefix(960, 0), smf_meta(960, 0x05, "/line two"),
          prefix(1440, 1), smf_meta(1440, 0x05, "/more")})
        both.push_back(e);
    ASSERT_TRUE(midi_read(smf_file({both, notes}), &midi, &error));
    texts.clear();
    // The loop runs over a member of a temporary, which C++ keeps alive because lines is a data
    // member. If it became a function returning a reference, the words would need a variable of
    // their own before C++23.
    for (const KarLine& line : kar_read_words(midi, {}).lines) texts.push_back(line.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Verse one", "Second", "line two", "more"}));
}

// The song the tests of phrases sing: the tune rests after its first
// phrase, holds the last note of its second for three beats before a
// capital, and of its third for five beats; the fourth holds "and" two
// beats before "I" and rests an eighth note after "will", which are no
// phrase's end.
std::vector<std::vector<KarFixtureNote>> city_phrases() {
    std::vector<KarFixtureNote> last = kar_fixture_phrase("and I will wait for you");
    last[0].length = 960;
    last[2].rest = 240;
    return {kar_fixture_phrase("If you go to the ci-ty", 480, 480),
            kar_fixture_phrase("take some cash", 1440),
            kar_fixture_phrase("If you are go-in' up to Rome", 2400), last};
}

std::vector<KarFixtureNote> joined(const std::vector<std::vector<KarFixtureNote>>& phrases) {
    std::vector<KarFixtureNote> notes;
    for (const auto& phrase : phrases) notes.insert(notes.end(), phrase.begin(), phrase.end());
    return notes;
}

struct PhraseCase {
    const char* name;
    std::vector<KarFixtureNote> notes;
    bool line_marks;
    bool tune_known;
    std::vector<WantLine> lines;
};

TEST(KarWords, WordsWithoutLineMarksEndTheirLinesWherePhrasesEnd) {
    std::vector<KarFixtureNote> city = joined(city_phrases());
    // The marks join the first two phrases.
    std::vector<KarFixtureNote> marked = city;
    marked[7].starts_phrase = false;
    // One phrase of 30 words with no rest: the player's 74 bytes split it.
    std::string long_words;
    for (int i = 0; i < 30; ++i) long_words += "word ";
    std::vector<KarFixtureNote> run_on = kar_fixture_phrase(long_words);
    // Ticks: each note 480 but the phrases' last (960 + 480 rest, 1440,
    // 2400) and "and" (960, "I" after it) and "will" (a rest of 240).
    const std::vector<PhraseCase> cases = {
        {"no line marks: the phrases",
         city,
         false,
         true,
         {{0, "If you go to the city"},
          {3840, "take some cash"},
          {6240, "If you are goin' up to Rome"},
          {12000, "and I will wait for you"}}},
        {"line marks: the lines as they stand",
         marked,
         true,
         true,
         {{0, "If you go to the city take some cash"},
          {6240, "If you are goin' up to Rome"},
          {12000, "and I will wait for you"}}},
        {"without the tune: the words' own long note and pause",
         city,
         false,
         false,
         {{0, "If you go to the city take some cash"},
          {6240, "If you are goin' up to Rome"},
          {12000, "and I will wait for you"}}},
        {"a phrase past 74 bytes splits at a space",
         run_on,
         false,
         true,
         {{0, "word word word word word word word word word word word word word word word"},
          {15 * 480,
           "word word word word word word word word word word word word word word word"}}},
    };
    for (const PhraseCase& c : cases) {
        SCOPED_TRACE(c.name);
        KarSong song;
        std::string error;
        KarSongOptions options;
        ASSERT_TRUE(
            kar_read_song(kar_sung_file("City", c.notes, c.line_marks), options, &song, &error))
            << error;
        EXPECT_EQ(song.tune.channel, 0);
        std::vector<KarLine> lines = song.words.lines;
        if (!c.tune_known) lines = kar_read_words(song.midi, options.words).lines;
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, c.lines[i].text) << "line " << i;
            EXPECT_EQ(lines[i].midi_tick, c.lines[i].tick) << "line " << i;
        }
    }
}

}  // namespace
