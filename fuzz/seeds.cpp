// Writes the starting corpus of every fuzz target from the same kind of
// fixtures the tests use: small, valid files with each feature of the format.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mod_writer.h"
#include "support/smf_fixture.h"

namespace fs = std::filesystem;

namespace {

// The string carries its own length and the stream is binary, so NUL bytes and CR LF pairs reach
// the file as given. An existing seed of the same name is replaced.
void put(const fs::path& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

void catalogue_seeds(const fs::path& dir) {
    put(dir, "plain", "twinkle.mod Twinkle Twinkle Little Star\r\nfrere.mod\tFrere Jacques\r\n");
    // Titles in GB2312, an entry with no title, then byte 0x1A, the DOS end-of-file mark, with
    // more text after it.
    put(dir, "chinese", "tigers.mod \xC1\xBD\xD6\xBB\xC0\xCF\xBB\xA2\nempty.mod\n\x1Atail.mod x\n");
    put(dir, "long", std::string(300, 'a') + " title\n" + std::string(254, 'b') + "\n");
    std::string many;
    for (int i = 0; i < 60; ++i) many += "s" + std::to_string(i) + ".mod Song " + std::to_string(i) + "\n";
    put(dir, "many", many);
}

void lyric_seeds(const fs::path& dir) {
    // First byte odd: timed file; even: untimed.
    put(dir, "timed", "\x01" "0\r\nHello\r\n120\r\n\xC4\xE3\xBA\xC3\x80swap\x80\r\n300\r\n#\r\n");
    std::string long_timed = "\x01";
    // Stamps run from 0 to 2700 in steps of 50: 55 lines, more than the 40 advances lyrics_fuzz
    // makes at most.
    for (int i = 0; i < 55; ++i) long_timed += std::to_string(i * 50) + "\nline " + std::to_string(i) + "\n";
    // The closing stamp does not fit in 32 bits.
    put(dir, "timed-long", long_timed + "99999999999999\n" + std::string(80, 'x') + "\n");
    // The marker byte stands in a literal of its own because f is a hex digit: "\x02first" would
    // start with byte 0x2F, which is odd and picks the timed reader.
    put(dir, "raw", std::string("\x02") + "first\nsecond\r\n" + std::string(75, 'y') + "\n#\n");
}

void config_seeds(const fs::path& dir) {
    // The length of 1 keeps the zero byte. Without it the string would be empty and config_fuzz
    // would take the '7' (0x37, odd) as its selector.
    put(dir, "file", std::string("\x00", 1) + "7,44000");
    put(dir, "file-bad", std::string("\x00", 1) + "14,100");
    put(dir, "prompt", "\x01" "7\n44000\n");
    put(dir, "prompt-retry", "\x01" "x\n99\n7 22050\n");
}

// Lays out console_fuzz's input: both lengths low byte first (3008 is C0 0B), the two fonts, then
// the text. Lengths must stay below 65536, since two bytes are kept of each.
std::string font_seed(size_t asc, size_t gb, const std::string& text) {
    std::string s;
    s += static_cast<char>(asc & 0xFF);
    s += static_cast<char>(asc >> 8);
    s += static_cast<char>(gb & 0xFF);
    s += static_cast<char>(gb >> 8);
    for (size_t i = 0; i < asc; ++i) s += static_cast<char>(i * 37);
    for (size_t i = 0; i < gb; ++i) s += static_cast<char>(i * 11);
    return s + text;
}

void console_seeds(const fs::path& dir) {
    // 4096 bytes are 256 glyphs of 16 bytes, and 3008 are 94 of 32. The text also sets the
    // position: 'H' gives column 72, 'e' (101 % 32) row 5.
    put(dir, "full-ascii", font_seed(4096, 3008, "Hello \xB0\xA1\x80" "bar\x80 end"));
    // Each font is one byte short of a whole glyph.
    put(dir, "odd", font_seed(4095, 31, "\xA1\xA1\xA0\x20\xFE"));
    put(dir, "empty", font_seed(0, 0, "x"));
}

ModSong small_song() {
    ModSong song;
    // A module file begins with its title, and module_fuzz takes its options from the first byte:
    // 'f' (0x66) gives end_mode 0 and skip_slide 1.
    song.title = "fuzz seed";
    ModSample lead;
    lead.name = "lead";
    for (int i = 0; i < 64; ++i) lead.data.push_back(static_cast<int8_t>(i < 32 ? 90 : -90));
    lead.loop_length = 64;
    song.samples.push_back(lead);
    ModPattern p{};
    for (int row = 0; row < MOD_ROWS; row += 4)
        for (int ch = 0; ch < MOD_CHANNELS; ++ch)
            p.rows[row][ch] = ModNote{1, mod_period((row / 4 + ch * 5) % 36), 0, 0};
    p.rows[0][0].effect = 0xF;
    p.rows[0][0].param = 3;
    // These rows are multiples of 4, so the cells replace notes the loop has put there and must be
    // set after it.
    p.rows[8][1] = ModNote{0, 0, 0xA, 0x04};
    p.rows[12][2] = ModNote{1, mod_period(12), 0x3, 0x08};
    p.rows[16][3] = ModNote{0, 0, 0x5, 0x20};
    p.rows[20][3] = ModNote{0, 0, 0x6, 0x02};
    song.patterns.push_back(p);
    song.orders = {0};
    return song;
}

void module_seeds(const fs::path& dir) {
    fs::create_directories(dir);
    ModSong song = small_song();
    mod_write_file((dir / "plain").string(), song);
    song.patterns[0].rows[63][0] = ModNote{0, 0, 0xB, 0x00};  // jumps back for ever
    mod_write_file((dir / "loop").string(), song);
    // The copy is taken after the jump was added, so both patterns carry it in row 63.
    song.patterns.push_back(song.patterns[0]);
    song.patterns[1].rows[32][1] = ModNote{0, 0, 0xD, 0x10};
    song.orders = {0, 1, 1};
    mod_write_file((dir / "two-patterns").string(), song);
}

void midi_seeds(const fs::path& dir) {
    // Words as text events with headers and breaks, the tune doubled by a
    // chord, drums, a tempo change on another track, running status.
    SmfTrack conductor = {smf_meta(0, 0x03, "Song"), smf_tempo(0, 500000), smf_tempo(960, 400000)};
    SmfTrack words = {smf_meta(0, 0x01, "@TTitle"), smf_meta(0, 0x01, "(C) someone"),
                      smf_meta(0, 0x01, "\\Hel"), smf_meta(240, 0x01, "lo\r"),
                      smf_meta(480, 0x05, "/\xC4\xE3\xBA\xC3"), smf_meta(720, 0x05, "end\n")};
    SmfTrack notes;
    for (int i = 0; i < 4; ++i) {
        // Each step sounds a note and its octave below on channel 1; channel 9 is the General MIDI
        // drum channel.
        smf_note(notes, uint32_t(i * 240), 200, 0, 60 + i, 100, i % 2);
        smf_note(notes, uint32_t(i * 240), 200, 1, 48 + i);
        smf_note(notes, uint32_t(i * 240), 60, 9, 36);
    }
    notes.push_back(smf_program(0, 1, 33));
    notes.push_back(smf_control(0, 1, 7, 100));
    put(dir, "karaoke", smf_file({conductor, words, notes}));
    // As an SMPTE division, 0xE7 is -25 (25 frames a second) and 0x28 is 40 ticks a frame, so one
    // tick is a millisecond.
    put(dir, "format0-smpte", smf_file({notes}, uint16_t(0xE728), 0));
    // After the 0x90 status the next two note events leave it out. 3C 00 is velocity 0, which ends
    // the first note after 96 ticks. The data holds NULs, hence the explicit length of 20.
    std::string running = smf_header(0, 1, 96) +
                          smf_chunk("MTrk", std::string("\x00\x90\x3C\x64\x60\x3C\x00\x00\x3E"
                                                        "\x50\x00\xFF\x05\x02la\x00\xFF\x2F\x00",
                                                        20));
    put(dir, "running-status", running);
}

}  // namespace

void queue_seeds(const fs::path& dir) {
    std::string owner(64, 'c');
    // The next number, 9, is above each entry number in use, the playing song's 8 included.
    put(dir, "party", "cantovo-queue 1\nturn 1\nnext 9\nsinger Anna Maria\nsong 1 -2 " + owner +
                          " one.mod\nsong 4 0 - two.mod\nsinger \xE5\xBC\xA0\nsong 3 6 - three.mod\n"
                          "now 8 1 - two.mod Bob\nend\n");
    put(dir, "empty-party", "cantovo-queue 1\nturn 0\nnext 1\nend\n");
    // gone.mod is not among queue_file_fuzz's three names, so its lookup gives -1.
    put(dir, "gone", "cantovo-queue 1\nturn 0\nnext 3\nsinger A\nsong 2 0 - gone.mod\nend\n");
}

// Requests: byte 0 picks path and method, then q, body, cookie, Origin
// split at NUL bytes.
void request_seeds(const fs::path& dir) {
    using namespace std::string_literals;
    // The s suffix matters on each separator: a plain "\0" would append nothing and the fields
    // would run together.
    put(dir, "queue", "\x24"s + "jose" + "\0"s + R"({"song": 1, "singer": "Ann", "key": -2})" + "\0"s +
                          "cantovo_guest=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" + "\0"s + "http://127.0.0.1:8080");
    // Byte 2 picks path 2, /api/songs, and method 2 / 32 = 0, GET.
    put(dir, "search", "\x02"s + "tw" + "\0"s + "\0"s + "\0"s);
    put(dir, "take-back", "\x45"s + "\0"s + "\0"s + "cantovo_guest=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    // The cookie's token must stay equal to HOST in party_request_fuzz, which is set as the
    // state's host_token.
    put(dir, "host", "\x2a"s + "\0"s + R"({"volume": 40})" + "\0"s +
                         "cantovo_host=0123456789abcdef0123456789abcdef");
    put(dir, "singers", "\x2c"s + "\0"s + R"({"singer": "Ann", "to": 0})" + "\0"s +
                            "cantovo_host=0123456789abcdef0123456789abcdef");
}

// Raw requests: byte 0 sets the size of the pieces read; "\xFF N C" is N * 64
// bytes C.
void http_seeds(const fs::path& dir) {
    using namespace std::string_literals;
    const std::string host = "Host: 127.0.0.1:8080\r\n";
    const std::string body = R"({"song": 1, "singer": "Ann", "key": -2})";
    put(dir, "state", "\x05GET /api/state HTTP/1.1\r\n" + host + "\r\n");
    put(dir, "queue", "\x08POST /api/queue HTTP/1.1\r\n" + host + "Cookie: cantovo_guest=" +
                          std::string(32, 'a') + "\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\n\r\n" + body);
    put(dir, "kept", "\x01GET /api/songs?q=jos%C3%A9+x HTTP/1.1\r\n" + host + "\r\nHEAD / HTTP/1.0\r\n" +
                         host + "\r\n");
    put(dir, "chunked", "\x02POST /api/queue HTTP/1.1\r\n" + host +
                            "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
    put(dir, "encoded", "\x03POST /api/queue HTTP/1.1\r\n" + host +
                            "Content-Encoding: br\r\nContent-Length: 4\r\n\r\nabcd");
    put(dir, "long-line", "\x1fGET / HTTP/1.1\r\n" + host + "X: \xFF\xC8" "a\r\n\r\n");
    put(dir, "rebound", "\x04GET / HTTP/1.1\r\nHost: evil.example:8080\r\n\r\n");
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cantovo-fuzz-seeds CORPUS-FOLDER\n");
        return 2;
    }
    fs::path root = argv[1];
    catalogue_seeds(root / "catalogue_fuzz");
    lyric_seeds(root / "lyrics_fuzz");
    config_seeds(root / "config_fuzz");
    console_seeds(root / "console_fuzz");
    module_seeds(root / "module_fuzz");
    midi_seeds(root / "midi_fuzz");
    queue_seeds(root / "queue_file_fuzz");
    request_seeds(root / "party_request_fuzz");
    http_seeds(root / "party_http_fuzz");
    midi_seeds(root / "song_fuzz");
    return 0;
}
