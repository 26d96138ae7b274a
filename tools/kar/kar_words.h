// The words of a MIDI karaoke file: the syllables (lyric or text events),
// their line and paragraph breaks, the headers and the title, as the
// player's lines with their stamps.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kar_encoding.h"
#include "midi_file.h"

// The longest line the player reads whole from either lyric file.
constexpr size_t KAR_LINE_BYTES = 74;
// A line also ends before a pause longer than this between two syllables:
// a bar of 4/4 at 60 beats a minute (a slow ballad's held note) stays on its
// line, while two bars of music without words at up to 120 end it.
constexpr double KAR_LINE_PAUSE_SECONDS = 4.0;

struct KarSyllable {
    uint32_t tick = 0;
    uint16_t track = 0;
    std::string bytes;  // as the file has them, breaks included
};

struct KarLine {
    uint32_t midi_tick = 0;    // its first syllable
    uint32_t player_tick = 0;  // the first tick of the player's clock at or after it
    std::string text;          // console text, at most KAR_LINE_BYTES
    uint16_t pass = 0;         // the time through the music it is sung on: its verse
};

struct KarWordsOptions {
    bool encoding_given = false;
    KarEncoding encoding = KarEncoding::utf8;
    std::string title;  // --title, UTF-8; "" for none
    std::string stem;   // the file's name without folder and extension
    // Of stacked verses, the one sung (0 for verse 1), or -1 for each in
    // turn, one a time through the music.
    int verse = -1;
    // The tune's MIDI channel, whose rests end the phrases (and so the
    // lines) of words without line marks; -1 before it is known.
    int tune_channel = -1;
};

struct KarWords {
    uint8_t text_type = 0;               // MIDI_META_LYRIC or MIDI_META_TEXT; 0 when none
    std::vector<int> tracks;             // the tracks the syllables came from
    std::vector<KarSyllable> syllables;  // the sung ones, by tick
    std::vector<std::string> headers;    // '@' lines
    std::vector<std::string> unsung;     // leading notes (copyright, duration, ...)
    KarEncodingChoice encoding;
    std::string title;             // console text
    std::string title_source;      // "the @T lines", "the first track's name", ...
    std::vector<KarLine> lines;    // in time order, the end marker not among them
    uint32_t end_midi_tick = 0;    // the last note's end, or the last syllable if later
    uint32_t end_player_tick = 0;  // where the end marker goes, in the last pass
    // Times through the music (one a verse when all stacked verses are
    // sung), and how long one lasts, as a fraction of seconds: the file's
    // end rounded up to a whole quarter note until the module says.
    size_t passes = 1;
    uint64_t pass_numerator = 0, pass_denominator = 1;
    std::vector<ConTextLoss> losses;  // characters the fonts lack, by line (0: the title)
    // Verses stacked at the same ticks of a track: how many, and the first
    // line of each. One verse when the file stacks none; the lines are then
    // every verse's on passes of their own, or the one the options give.
    size_t verse_count = 1;
    std::vector<std::string> verse_first_lines;
};

// The first tick of the player's clock at or after a MIDI tick.
uint32_t kar_player_tick(const MidiFile& midi, uint32_t midi_tick);

KarWords kar_read_words(const MidiFile& midi, const KarWordsOptions& options);
// The stamps again (each line's player tick, the end marker's) for passes
// of this many seconds (numerator / denominator), as the module plays them.
void kar_stamp_words(const MidiFile& midi, uint64_t pass_numerator, uint64_t pass_denominator,
                     KarWords* words);
