#include "kar_words.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "kar_phrases.h"
#include "kar_title.h"
#include "kar_verses.h"
#include "lyric_clock.h"

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trim(std::string_view text) {
    size_t first = 0, last = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (first < last && blank(text[first])) ++first;
    while (last > first && blank(text[last - 1])) --last;
    return std::string(text.substr(first, last - first));
}

// Notes a file puts before its words: copyright, duration, who made it.
bool is_note_to_reader(std::string_view bytes) {
    static const char* const WORDS[] = {"copyright",  "(c)",     "\xA9",       "duration", "http",
                                        "www.",       "sequenc", "created by", "karaoke",  "midi",
                                        "all rights", "e-mail",  "email",      "generated"};
    std::string text = lower(bytes);
    for (const char* word : WORDS)
        if (text.find(word) != std::string::npos) return true;
    return false;
}

bool is_break(char c) {
    return c == '/' || c == '\\' || c == '\r' || c == '\n';
}

// A line or paragraph break at pos: CR and LF always; a slash or backslash
// at a word's edge (the syllable's start or end, or beside a space or
// another break), so "and/or" keeps its slash and "are./ " ends its line.
bool breaks_at(std::string_view text, size_t pos) {
    char c = text[pos];
    if (c == '\r' || c == '\n') return true;
    if (c != '/' && c != '\\') return false;
    auto edge = [&](size_t p) { return text[p] == ' ' || is_break(text[p]); };
    return pos == 0 || pos + 1 == text.size() || edge(pos - 1) || edge(pos + 1);
}

// One piece of a line: the console text of (part of) a syllable.
struct Piece {
    uint32_t tick;
    std::string text;
};

struct LineBuilder {
    const MidiFile& midi;
    KarEncoding encoding;
    int tune_channel;  // whose rests end the phrases of words without line marks
    uint16_t pass;     // of the lines being built
    std::vector<Piece> pieces;
    std::vector<KarLine>& lines;
    std::vector<ConTextLoss>& losses;
};

// The tick of the piece holding byte pos of the joined line.
uint32_t tick_at(const std::vector<Piece>& pieces, const std::vector<size_t>& starts, size_t pos) {
    size_t i = std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin();
    return pieces[i == 0 ? 0 : i - 1].tick;
}

size_t character_length(std::string_view text, size_t pos) {
    return static_cast<unsigned char>(text[pos]) >= 0xA0 && pos + 1 < text.size() ? 2 : 1;
}

// A line, stamped once every line is there (kar_stamp_words).
void add_line(LineBuilder& b, uint32_t tick, std::string text) {
    b.lines.push_back({tick, 0, std::move(text), b.pass});
}

// Ends the line being built: spaces at its ends go, and a line longer than
// the player reads is split at a space, each part stamped at the syllable
// it starts with.
void close_line(LineBuilder& b) {
    std::string text;
    std::vector<size_t> starts;
    for (const Piece& piece : b.pieces) {
        starts.push_back(text.size());
        text += piece.text;
    }
    size_t pos = 0;
    while (true) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        size_t end = text.size();
        while (end > pos && text[end - 1] == ' ') --end;
        if (pos >= end) break;
        if (end - pos <= KAR_LINE_BYTES) {
            add_line(b, tick_at(b.pieces, starts, pos), text.substr(pos, end - pos));
            break;
        }
        size_t cut = 0, space = 0;
        for (size_t p = pos; p < end;) {
            if (text[p] == ' ') space = p;
            size_t next = p + character_length(text, p);
            if (next - pos > KAR_LINE_BYTES) break;
            p = next;
            cut = p;
        }
        if (space > pos) cut = space;
        std::string part = text.substr(pos, cut - pos);
        while (!part.empty() && part.back() == ' ') part.pop_back();
        add_line(b, tick_at(b.pieces, starts, pos), part);
        pos = cut;
    }
    b.pieces.clear();
}

void add_piece(LineBuilder& b, uint32_t tick, std::string_view bytes) {
    if (bytes.empty()) return;
    std::u32string decoded = kar_decode(bytes, b.encoding);
    int line = int(b.lines.size()) + 1;
    b.pieces.push_back({tick, kar_to_console(decoded, line, b.losses)});
}

bool has_line_marks(const std::vector<KarSyllable>& syllables) {
    for (const KarSyllable& syllable : syllables)
        for (size_t p = 0; p < syllable.bytes.size(); ++p)
            if (breaks_at(syllable.bytes, p)) return true;
    return false;
}

// One track's syllables as lines. A break may open a syllable, end it or
// stand inside it; each ends the line, and so does a long pause. Words
// without any break end their lines where their phrases end. A paragraph
// break gives no empty line: a line of the player's timed file needs a
// stamp, and no syllable gives one.
void build_lines(LineBuilder& b, const std::vector<KarSyllable>& syllables) {
    std::vector<bool> phrase_ends;
    if (!has_line_marks(syllables))
        phrase_ends = kar_phrase_ends(b.midi, b.tune_channel, syllables);
    double last_seconds = 0;
    for (size_t i = 0; i < syllables.size(); ++i) {
        const KarSyllable& syllable = syllables[i];
        double seconds = midi_seconds_at(b.midi, syllable.tick);
        bool phrase_end = !phrase_ends.empty() && phrase_ends[i];
        if (!b.pieces.empty() && (phrase_end || seconds - last_seconds > KAR_LINE_PAUSE_SECONDS))
            close_line(b);
        last_seconds = seconds;
        std::string_view text = syllable.bytes;
        size_t start = 0;
        for (size_t p = 0; p < text.size(); ++p) {
            if (!breaks_at(text, p)) continue;
            add_piece(b, syllable.tick, text.substr(start, p - start));
            close_line(b);
            start = p + 1;
        }
        add_piece(b, syllable.tick, text.substr(start));
    }
    close_line(b);
}

struct Candidates {
    // By track and channel prefix: each may hold a verse.
    std::map<std::pair<int, int>, std::vector<const MidiText*>> by_track;
    size_t total = 0;
};

// Text events carry sequencers' comments too ("---- Setup ----"): a track's
// text events are syllables when they are short and spread over the song.
bool looks_sung(const std::vector<const MidiText*>& texts) {
    std::vector<size_t> lengths;
    std::vector<uint32_t> ticks;
    for (const MidiText* text : texts) {
        lengths.push_back(text->bytes.size());
        if (ticks.empty() || ticks.back() != text->tick) ticks.push_back(text->tick);
    }
    std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
    return lengths[lengths.size() / 2] <= 24 && ticks.size() >= 3;
}

// One pass of the music as the module plays it, in seconds (numerator /
// denominator): the file's end rounded up to a whole quarter note, where
// the module's rows repeat. The module's own time replaces it once made.
void pass_time(const MidiFile& midi, uint64_t* numerator, uint64_t* denominator) {
    uint64_t end = midi.end_tick;
    for (const MidiNote& note : midi.notes) end = std::max<uint64_t>(end, note.end);
    if (midi.ticks_per_quarter) {
        uint64_t quarter = midi.ticks_per_quarter;
        uint64_t tick = std::min<uint64_t>((end + quarter - 1) / quarter * quarter, UINT32_MAX);
        midi_time_fraction(midi, uint32_t(tick), numerator, denominator);
        return;
    }
    // In SMPTE time the module's quarter note is half a second.
    double fps = midi.smpte_fps == 29 ? 29.97 : midi.smpte_fps;
    double quarter = std::max(1.0, fps * midi.ticks_per_frame) / 2;
    *numerator = uint64_t(std::ceil(double(end) / quarter));
    *denominator = 2;
}

unsigned __int128 gcd(unsigned __int128 a, unsigned __int128 b) {
    while (b) {
        unsigned __int128 r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// The first player tick at or after a MIDI tick sung on a pass of the music.
uint32_t player_tick_on_pass(const MidiFile& midi, uint32_t tick, uint16_t pass,
                             uint64_t pass_numerator, uint64_t pass_denominator) {
    if (pass == 0) return kar_player_tick(midi, tick);
    uint64_t n, d;
    midi_time_fraction(midi, tick, &n, &d);
    using Wide = unsigned __int128;
    Wide numerator = Wide(n) * pass_denominator + Wide(pass) * pass_numerator * d;
    Wide denominator = Wide(d) * pass_denominator;
    Wide common = gcd(numerator, denominator);
    numerator /= common, denominator /= common;
    // Beyond 64 bits a few low bits of both go: far below a tick.
    while (numerator > UINT64_MAX || denominator > UINT64_MAX) numerator >>= 1, denominator >>= 1;
    return lyt_tick_at_or_after_fraction(uint64_t(numerator), uint64_t(denominator));
}

}  // namespace

void kar_stamp_words(const MidiFile& midi, uint64_t pass_numerator, uint64_t pass_denominator,
                     KarWords* words) {
    words->pass_numerator = pass_numerator;
    words->pass_denominator = pass_denominator;
    for (KarLine& line : words->lines)
        line.player_tick =
            player_tick_on_pass(midi, line.midi_tick, line.pass, pass_numerator, pass_denominator);
    words->end_player_tick = player_tick_on_pass(
        midi, words->end_midi_tick, uint16_t(words->passes - 1), pass_numerator, pass_denominator);
    // The marker never takes the last line's own tick, which would end the
    // song as the line appears.
    if (!words->lines.empty())
        words->end_player_tick =
            std::max(words->end_player_tick, words->lines.back().player_tick + 1);
}

uint32_t kar_player_tick(const MidiFile& midi, uint32_t midi_tick) {
    uint64_t numerator, denominator;
    midi_time_fraction(midi, midi_tick, &numerator, &denominator);
    return lyt_tick_at_or_after_fraction(numerator, denominator);
}

KarWords kar_read_words(const MidiFile& midi, const KarWordsOptions& options) {
    KarWords words;
    // The syllables are lyric events, or text events in the older files;
    // whichever holds more of them.
    std::map<uint8_t, Candidates> by_type;
    for (const MidiText& text : midi.texts) {
        // A header may stand in a track's name as well (some arrangers put
        // "@T" there): a header like any other.
        bool header = !text.bytes.empty() && text.bytes[0] == '@';
        if (text.type != MIDI_META_LYRIC && text.type != MIDI_META_TEXT &&
            !(text.type == MIDI_META_TRACK_NAME && header))
            continue;
        if (header) {
            if (std::find(words.headers.begin(), words.headers.end(), text.bytes) ==
                words.headers.end())
                words.headers.push_back(text.bytes);
            continue;
        }
        Candidates& c = by_type[text.type];
        c.by_track[{text.track, text.channel}].push_back(&text);
        c.total += 1;
    }
    Candidates& text_events = by_type[MIDI_META_TEXT];
    for (auto it = text_events.by_track.begin(); it != text_events.by_track.end();) {
        if (looks_sung(it->second)) {
            ++it;
            continue;
        }
        text_events.total -= it->second.size();
        it = text_events.by_track.erase(it);
    }
    uint8_t type = by_type[MIDI_META_LYRIC].total >= by_type[MIDI_META_TEXT].total
                       ? MIDI_META_LYRIC
                       : MIDI_META_TEXT;
    if (by_type[type].total == 0) type = 0;
    words.text_type = type;

    // Verses may sit on tracks of their own; a stray event or two on
    // another track is no verse.
    std::vector<std::vector<KarSyllable>> track_words;
    if (type != 0) {
        size_t most = 0;
        for (auto& [verse_key, texts] : by_type[type].by_track) most = std::max(most, texts.size());
        for (auto& [verse_key, texts] : by_type[type].by_track) {
            int track = verse_key.first;
            if (texts.size() * 10 < most * 3) continue;
            if (std::find(words.tracks.begin(), words.tracks.end(), track) == words.tracks.end())
                words.tracks.push_back(track);
            std::vector<KarSyllable> sung_words;
            bool sung = false;
            for (const MidiText* text : texts) {
                if (!sung && (is_note_to_reader(text->bytes) || trim(text->bytes).empty())) {
                    if (!trim(text->bytes).empty()) words.unsung.push_back(text->bytes);
                    continue;
                }
                sung = true;
                sung_words.push_back({text->tick, uint16_t(track), text->bytes});
            }
            track_words.push_back(sung_words);
        }
    }

    std::string title_bytes = kar_title_bytes(midi, words.headers, &words.title_source);
    std::string sample = title_bytes;
    for (const auto& list : track_words)
        for (const KarSyllable& s : list) sample += "\n" + s.bytes;
    if (options.encoding_given)
        words.encoding = {options.encoding, "given with --encoding"};
    else
        words.encoding = kar_detect_encoding(sample);

    std::vector<ConTextLoss> title_losses;
    if (!options.title.empty()) {
        words.title = kar_to_console(con_decode_utf8(options.title), 0, title_losses);
        words.title_source = "--title";
    } else if (!title_bytes.empty()) {
        words.title =
            kar_to_console(kar_decode(title_bytes, words.encoding.encoding), 0, title_losses);
    } else {
        words.title = kar_to_console(con_decode_utf8(options.stem), 0, title_losses);
        words.title_source = "the file's name";
    }
    words.title = trim(words.title);
    words.losses = title_losses;

    // Each track's stacked verses apart; the song sings the one asked for,
    // and each verse's first line is kept for show.
    std::vector<std::vector<std::vector<KarSyllable>>> stacks;
    for (const auto& list : track_words) {
        stacks.push_back(kar_unstack_verses(list));
        words.verse_count = std::max(words.verse_count, stacks.back().size());
    }
    // A track that stacks no verses sings the same words in every one.
    auto verse_of = [](const std::vector<std::vector<KarSyllable>>& verses, size_t v) {
        return verses.size() == 1 ? &verses[0] : v < verses.size() ? &verses[v] : nullptr;
    };
    for (size_t v = 0; v < words.verse_count && words.verse_count > 1; ++v) {
        std::vector<KarLine> lines;
        std::vector<ConTextLoss> ignored;
        LineBuilder first{midi,   words.encoding.encoding, options.tune_channel, 0, {}, lines,
                          ignored};
        for (const auto& verses : stacks)
            if (const auto* verse = verse_of(verses, v)) build_lines(first, *verse);
        std::stable_sort(lines.begin(), lines.end(), [](const KarLine& a, const KarLine& b) {
            return a.midi_tick < b.midi_tick;
        });
        words.verse_first_lines.push_back(lines.empty() ? "" : lines[0].text);
    }
    // The verses sung: each in turn, a pass of the music each, or the one
    // asked for.
    std::vector<size_t> sung;
    for (size_t v = 0; v < words.verse_count; ++v)
        if (options.verse < 0 || size_t(options.verse) == v) sung.push_back(v);
    LineBuilder builder{
        midi, words.encoding.encoding, options.tune_channel, 0, {}, words.lines, words.losses};
    for (size_t pass = 0; pass < sung.size(); ++pass) {
        builder.pass = uint16_t(pass);
        size_t first = words.lines.size();
        for (const auto& verses : stacks) {
            const auto* verse = verse_of(verses, sung[pass]);
            if (!verse) continue;
            build_lines(builder, *verse);
            if (pass == 0)
                words.syllables.insert(words.syllables.end(), verse->begin(), verse->end());
        }
        std::stable_sort(
            words.lines.begin() + long(first), words.lines.end(),
            [](const KarLine& a, const KarLine& b) { return a.midi_tick < b.midi_tick; });
    }
    words.passes = std::max<size_t>(sung.size(), 1);
    std::stable_sort(words.syllables.begin(), words.syllables.end(),
                     [](const KarSyllable& a, const KarSyllable& b) { return a.tick < b.tick; });

    // The song stops when the music does, or with its last syllable.
    uint32_t end = 0;
    for (const MidiNote& note : midi.notes) end = std::max(end, note.end);
    if (!words.syllables.empty()) end = std::max(end, words.syllables.back().tick);
    words.end_midi_tick = end;
    uint64_t numerator, denominator;
    pass_time(midi, &numerator, &denominator);
    kar_stamp_words(midi, numerator, denominator, &words);
    return words;
}
