// Reads a demo song source: a small text format for a tune, its chords and
// its words, so that the songs stay readable and editable as text.
//
// A song file (UTF-8) has header lines "key value" first, then blocks:
//
//   # a comment            ignored wherever it stands
//   title  <text>          module title (ASCII, first 20 bytes are kept)
//   name   <text>          title in the song list (UTF-8, at most 48 cells)
//   text   gb2312|cp437    how the name and the words are stored for the
//                          player: GB2312 for Chinese, code page 437 for
//                          Latin text
//   module <base>          output names: <base>.mod, <base>.lyr, <base>.rly
//   practice <tempo>       also make a slower copy, <base>-p.mod and its
//                          lyrics, listed as "<name> (slow practice copy)"
//   tempo  <32..255>       module tempo (Fxx); with speed 6 and beat 4 it is
//                          the number of beats per minute
//   speed  <1..31>         ticks per row (Fxx below 0x20)
//   beat   <rows>          rows per beat; a note of length 1 lasts one beat
//   bar    <beats>         beats per bar; the patterns below span one bar,
//                          and the song starts on a bar line (a pickup
//                          follows an introduction of the right length)
//   drums  <pattern>       one letter per row of a bar: K kick, S snare,
//                          H hat, h soft hat, - nothing
//   bass   <pattern>       one letter per row: 1 root, 5 fifth, 8 octave, - hold
//   arp    <pattern>       one letter per row: chord tone 1, 3, 5, 7 (the
//                          seventh, or the octave for a triad), 8, - hold
//   tail   <beats>         how long the last chord rings after the last note;
//                          the end marker line falls there
//
//   > words of a line      a lyric block: the line becomes current on the
//                          first note of the block
//   ~ any text             an instrumental block (introduction, interlude)
//   C4 D4:0.5 r:2 | ...    notes of the current block, played by the lead
//                          voice on the fourth channel: a pitch (C4 is middle
//                          C, F#4, Bb3) or r for a rest, with an optional
//                          length in beats after a colon (default 1); | is
//                          only a bar line for the reader's eye
//   = C:2 G7 Am:0.5 ...    chords of the current block, with lengths in
//                          beats (default one bar); together exactly as long
//                          as the block's notes; a block without chords
//                          keeps the chord that sounded last
#pragma once
#include <string>
#include <vector>

struct SourceNote {
    int midi = -1;  // MIDI pitch, -1 for a rest
    int rows = 0;
};

struct SourceChord {
    int root = 0;                 // pitch class, 0 = C
    std::vector<int> intervals;   // semitones above the root: 0, third, fifth[, seventh]
    int rows = 0;
};

struct SourceBlock {
    bool lyric = false;      // false for an instrumental block
    std::string text;        // the lyric line, UTF-8
    int source_line = 0;     // line number in the song file, for messages
    std::vector<SourceNote> notes;
    std::vector<SourceChord> chords;
};

struct SongSource {
    std::string path;
    std::string title;
    std::string name;
    std::string text;
    std::string module;
    int practice = 0;  // tempo of the slow copy, 0 for none
    int tempo = 125;
    int speed = 6;
    int beat = 4;
    int bar = 4;
    std::string drums, bass, arp;
    int tail = 2;
    std::vector<SourceBlock> blocks;
};

// Parses the file; on failure returns false with a message naming the file
// and line in error.
bool song_read(const std::string& path, SongSource& song, std::string& error);
