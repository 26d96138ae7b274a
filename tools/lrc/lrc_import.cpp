// Reading an LRC file: time tags (several on a line repeat it), metadata
// tags (only [offset:] and [length:] matter here), enhanced word tags
// (dropped), and text in UTF-8, UTF-16 or GBK that becomes the console's
// GB2312 and single-byte characters.
#include "lrc_import.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "console/lyric_text.h"
#include "lrc_time.h"
#include "lyric_clock.h"
#include "lyric_io.h"
#include "lyrics/lyric_files.h"
#include "tool_files.h"

namespace {

// Added by lrc_import as the last record, after trimming and splitting, so it reaches the files in
// one piece.
constexpr const char* END_MARKER = "@ END-SONG @";

// The time is the one in the tag until player_lines takes the offset off it.
struct LrcEntry {
    uint64_t ms;       // LRC time, offset applied
    std::string text;  // console string, any length
};

struct LrcSong {
    std::vector<LrcEntry> entries;
    int64_t offset_ms = 0;
    bool has_length = false;
    uint64_t length_ms = 0;
    std::vector<ConTextLoss> losses;
};

bool is_space(char32_t c) { return c == ' ' || c == '\t'; }

// The ASCII text of a piece of a line, or false when it holds anything else.
bool ascii_of(std::u32string_view text, std::string* out) {
    // On false, out holds the characters before the first one that is not ASCII, so callers use it
    // only after true.
    out->clear();
    for (char32_t c : text) {
        if (c >= 0x80) return false;
        *out += static_cast<char>(c);
    }
    return true;
}

// Strips spaces only; tabs stay, unlike in is_space.
std::string trimmed(std::string_view text) {
    size_t first = 0, last = text.size();
    while (first < last && text[first] == ' ') ++first;
    while (last > first && text[last - 1] == ' ') --last;
    return std::string(text.substr(first, last - first));
}

bool parse_tag_time(std::u32string_view body, uint64_t* ms) {
    std::string ascii;
    return ascii_of(body, &ascii) && lrc_parse_time(ascii, false, ms);
}

// A metadata tag: a key of letters (or '#', '_') before a colon.
bool split_metadata(std::u32string_view body, std::string* key, std::u32string_view* value) {
    // Digits are refused in a key, so a damaged time such as [00:1x.00] is not swallowed as
    // metadata and take_line can warn about it. Keys come out in lower case, so [Offset:] works as
    // well. The value is a view into the caller's line and lives no longer than that.
    size_t colon = body.find(U':');
    if (colon == std::u32string_view::npos || colon == 0) return false;
    key->clear();
    for (char32_t c : body.substr(0, colon)) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '#' || c == '_';
        if (!letter) return false;
        *key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    *value = body.substr(colon + 1);
    return true;
}

// "[offset:+500]": milliseconds, positive for earlier lyrics.
bool parse_offset(std::string_view text, int64_t* offset) {
    std::string value = trimmed(text);
    size_t pos = 0;
    bool negative = false;
    if (pos < value.size() && (value[pos] == '+' || value[pos] == '-'))
        negative = value[pos++] == '-';
    // A lone sign or an empty value is refused. At most nine digits keep v at or below 999999999,
    // so the sum cannot overflow.
    if (pos == value.size() || value.size() - pos > 9) return false;
    int64_t v = 0;
    for (; pos < value.size(); ++pos) {
        if (value[pos] < '0' || value[pos] > '9') return false;
        v = v * 10 + (value[pos] - '0');
    }
    *offset = negative ? -v : v;
    return true;
}

// Other keys are passed over in silence. A bad [offset:] leaves the previous offset standing, and
// a bad [length:] does not set has_length.
void take_metadata(const std::string& key, std::u32string_view value, const std::string& file,
                   int number, LrcSong& song) {
    std::string ascii;
    bool plain = ascii_of(value, &ascii);
    if (key == "offset") {
        if (!plain || !parse_offset(ascii, &song.offset_ms))
            lyt_warn("%s:%d: [offset:] is no whole number of milliseconds, ignored", file.c_str(),
                     number);
    } else if (key == "length") {
        if (!plain || !lrc_parse_time(trimmed(ascii), true, &song.length_ms))
            lyt_warn("%s:%d: [length:] is no time, ignored", file.c_str(), number);
        else
            song.has_length = true;
    }
}

// Enhanced LRC marks words with <mm:ss.xx>; the player times whole lines.
std::u32string without_word_tags(std::u32string_view text) {
    // What parses as a time between < and > is cut out; all else stays. "a <00:12.30>b <3" becomes
    // "a b <3", the last < being kept because no > follows it.
    std::u32string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t open = text.find(U'<', pos);
        if (open == std::u32string_view::npos) break;
        size_t close = text.find(U'>', open);
        uint64_t ms;
        if (close == std::u32string_view::npos) break;
        if (parse_tag_time(text.substr(open + 1, close - open - 1), &ms)) {
            out += text.substr(pos, open - pos);
            pos = close + 1;
        } else {
            // Only the text up to and including this < is copied, and the search goes on right
            // behind it. In "<b<00:10.00>" the first < is thus kept and the real tag after it is
            // still found and dropped.
            out += text.substr(pos, open + 1 - pos);
            pos = open + 1;
        }
    }
    out += text.substr(pos);
    return out;
}

void take_line(std::u32string_view line, const std::string& file, int number, LrcSong& song) {
    size_t pos = 0;
    while (pos < line.size() && is_space(line[pos])) ++pos;
    if (pos == line.size()) return;  // blank
    std::vector<uint64_t> times;
    bool tagged = false;
    while (pos < line.size() && line[pos] == U'[') {
        size_t close = line.find(U']', pos);
        if (close == std::u32string_view::npos) break;
        std::u32string_view body = line.substr(pos + 1, close - pos - 1);
        uint64_t ms;
        if (!parse_tag_time(body, &ms)) {
            std::string key;
            std::u32string_view value;
            if (times.empty() && split_metadata(body, &key, &value)) {
                take_metadata(key, value, file, number, song);
                return;
            }
            tagged = true;
            break;
        }
        times.push_back(ms);
        pos = close + 1;
        while (pos < line.size() && is_space(line[pos])) ++pos;
    }
    if (times.empty()) {
        lyt_warn("%s:%d: %s, line skipped", file.c_str(), number,
                 tagged ? "no valid time tag" : "no time tag");
        return;
    }
    std::u32string text = without_word_tags(line.substr(pos));
    std::string console = trimmed(con_string_from_text(text, number, song.losses));
    for (uint64_t ms : times) song.entries.push_back({ms, console});
}

// Lines end at CR LF, LF or a lone CR.
std::vector<std::string_view> split_lines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t p = 0; p < bytes.size(); ++p) {
        if (bytes[p] != '\n' && bytes[p] != '\r') continue;
        lines.push_back(bytes.substr(start, p - start));
        // Without this step CR LF would give an extra empty line and every later line number in
        // the messages would be off.
        if (bytes[p] == '\r' && p + 1 < bytes.size() && bytes[p + 1] == '\n') ++p;
        start = p + 1;
    }
    // A last line without a line end is kept, while a file that ends in one gets no empty line
    // added.
    if (start < bytes.size()) lines.push_back(bytes.substr(start));
    return lines;
}

LrcSong read_song(const std::string& file) {
    std::string bytes = lyt_read_file(file);
    if (bytes.empty()) lyt_fail("%s is empty", file.c_str());
    // Windows editors may save UTF-16; it is read as the UTF-8 it stands for.
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)
        bytes = con_utf16_to_utf8(std::string_view(bytes).substr(2), bytes[0] == '\xFF');
    std::string_view view = bytes;
    bool utf8;
    if (view.substr(0, 3) == "\xEF\xBB\xBF") {
        view.remove_prefix(3);
        utf8 = true;
    } else {
        utf8 = con_is_utf8(view);
    }
    LrcSong song;
    int number = 0;
    for (std::string_view raw : split_lines(view)) {
        ++number;
        std::u32string line = utf8 ? con_decode_utf8(raw) : con_decode_gbk(raw);
        take_line(line, file, number, song);
    }
    if (song.entries.empty()) lyt_fail("%s has no time tag", file.c_str());
    for (const ConTextLoss& loss : song.losses) {
        const char* why = (loss.character & CON_BAD_BYTE)
                              ? (utf8 ? "is no UTF-8 text" : "is no GBK text")
                              : "is not in GB2312";
        lyt_warn("%s:%d: %s %s, written as ?", file.c_str(), loss.line,
                 con_describe_char(loss.character).c_str(), why);
    }
    return song;
}

// The bytes of the first character of a console string.
size_t character_length(std::string_view text) {
    // A byte from 0xA0 up starts a two-byte character. If it is the last byte it counts as one, so
    // a cut never passes the end. The text must not be empty.
    return static_cast<unsigned char>(text[0]) >= 0xA0 && text.size() > 1 ? 2 : 1;
}

// Player lines: sorted by time, long lines split where a character ends.
std::vector<LrcEntry> player_lines(LrcSong& song) {
    // An offset of +500 turns 10000 ms into 9500. The sum is signed because it can fall below
    // zero, which becomes 0. The entries are changed in place, so a second call would apply the
    // offset twice.
    for (LrcEntry& entry : song.entries) {
        int64_t ms = static_cast<int64_t>(entry.ms) - song.offset_ms;
        entry.ms = ms < 0 ? 0 : std::min(static_cast<uint64_t>(ms), LRC_MAX_MS);
    }
    // A stable sort keeps lines with equal times in file order, such as a line and its
    // translation.
    std::stable_sort(song.entries.begin(), song.entries.end(),
                     [](const LrcEntry& a, const LrcEntry& b) { return a.ms < b.ms; });
    std::vector<LrcEntry> lines;
    for (const LrcEntry& entry : song.entries) {
        std::string_view rest = entry.text;
        uint64_t ms = entry.ms;
        // The test comes last so that an empty entry still gives one empty line.
        do {
            size_t cut = 0;
            while (cut < rest.size()) {
                size_t next = cut + character_length(rest.substr(cut));
                // One single-byte character and 36 double ones fill 73 bytes; the next would reach
                // 75, so the cut falls at 73. A character has at most two bytes, so each round
                // takes at least one and the loop ends.
                if (next > LRC_LINE_BYTES) break;
                cut = next;
            }
            lines.push_back({ms, std::string(rest.substr(0, cut))});
            rest.remove_prefix(cut);
            ms += LRC_SPLIT_STEP_MS;
        } while (!rest.empty());
    }
    return lines;
}

// --end comes before [length:], and that before the default. A bad --end stops the program because
// the user asked for it, while a bad [length:] in the file only brings a warning and the default.
// An end equal to the last line's time is refused in both cases.
uint64_t end_of_song(const LrcImportRequest& request, const LrcSong& song, uint64_t last_ms) {
    std::string last = lyt_format_centiseconds(last_ms / 10);
    if (request.has_end) {
        if (request.end_ms <= last_ms)
            lyt_fail("--end %s is not after the last line of %s (%s)",
                     lyt_format_centiseconds(request.end_ms / 10).c_str(), request.lrc_name.c_str(),
                     last.c_str());
        return request.end_ms;
    }
    if (song.has_length) {
        if (song.length_ms > last_ms) return song.length_ms;
        lyt_warn("%s: [length:%s] is not after the last line (%s); the song ends 5 s after it",
                 request.lrc_name.c_str(), lyt_format_centiseconds(song.length_ms / 10).c_str(),
                 last.c_str());
    }
    return last_ms + LRC_END_AFTER_MS;
}

}  // namespace

void lrc_import(const LrcImportRequest& request) {
    std::string timed_name = lyt_lyric_name(request.module_name, "lyr");
    std::string untimed_name = lyt_lyric_name(request.module_name, "rly");
    LrcSong song = read_song(request.lrc_name);
    std::vector<LrcEntry> lines = player_lines(song);
    // The parts of a split line may reach past a line that follows closely.
    uint64_t last_ms = 0;
    for (const LrcEntry& line : lines) last_ms = std::max(last_ms, line.ms);
    uint64_t end_ms = end_of_song(request, song, last_ms);
    lines.push_back({end_ms, END_MARKER});
    // The end marker is already in the list, so it takes one of the LYRIC_MAX_LINES places.
    if (lines.size() > static_cast<size_t>(LYRIC_MAX_LINES))
        lyt_fail("%s gives %zu lines; the player holds at most %d", request.lrc_name.c_str(),
                 lines.size(), LYRIC_MAX_LINES);

    std::vector<LytRecord> records;
    // Times stay in milliseconds up to here; only now do they become the player's stamps.
    for (const LrcEntry& line : lines) records.push_back({lyt_stamp_of_ms(line.ms), line.text});
    lyt_save_both(request.module_name, records);
    // The count leaves out the end marker.
    std::printf("%s, %s: %zu lines, the song ends at %s\n", timed_name.c_str(),
                untimed_name.c_str(), lines.size() - 1,
                lyt_format_centiseconds(end_ms / 10).c_str());
}
