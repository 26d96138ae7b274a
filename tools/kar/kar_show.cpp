// show: what cantovo-kar finds in one file, as plain text.
#include <cstdio>

#include "kar_commands.h"
#include "lyric_clock.h"
#include "tool_files.h"

namespace {

// Rounds to a whole percent: 0.934 gives "93%".
std::string percent(double share) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", share * 100);
    return text;
}

std::string utf8(const std::string& console) {
    std::vector<ConTextLoss> ignored;
    return con_string_to_utf8(console, 0, ignored);
}

// Non-printing bytes of a header or note as \xNN, the rest as they are.
std::string printable(const std::string& bytes, KarEncoding encoding) {
    std::vector<ConTextLoss> ignored;
    std::string out;
    for (char32_t c : kar_decode(bytes, encoding)) {
        if (c & CON_BAD_BYTE || c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(c & 0xFF));
            out += hex;
        } else {
            out += con_utf8_of(c);
        }
    }
    return out;
}

// The cast drops the part below a centisecond: 12.349 seconds becomes 1234.
std::string time_of(const MidiFile& midi, uint32_t tick) {
    return lyt_format_centiseconds(uint64_t(midi_seconds_at(midi, tick) * 100));
}

}  // namespace

int kar_show(const std::string& file, const KarSongOptions& given) {
    KarSongOptions options = given;
    options.words.stem = kar_stem(file);
    KarSong song;
    std::string error;
    std::string bytes;
    if (!kar_read_input(file, &bytes, &error) || !kar_read_song(bytes, options, &song, &error))
        lyt_fail("%s: %s", file.c_str(), error.c_str());
    const MidiFile& midi = song.midi;
    const KarWords& words = song.words;
    std::printf("%s: MIDI format %d, %d tracks, ", file.c_str(), midi.format, midi.track_count);
    if (midi.ticks_per_quarter)
        std::printf("%u ticks a quarter note, %zu tempo(s)", midi.ticks_per_quarter,
                    midi.tempos.size());
    else
        std::printf("SMPTE %d frames a second, %d ticks a frame", midi.smpte_fps,
                    midi.ticks_per_frame);
    std::printf(", %s long\n", time_of(midi, midi.end_tick).c_str());

    std::printf("\ntracks:\n");
    for (int t = 0; t < midi.track_count; ++t) {
        int notes = 0, texts = 0;
        uint32_t channels = 0;
        for (const MidiNote& n : midi.notes)
            if (n.track == t) notes += 1, channels |= 1u << n.channel;
        for (const MidiText& x : midi.texts)
            texts += x.track == t && (x.type == MIDI_META_TEXT || x.type == MIDI_META_LYRIC);
        std::printf("  %2d  %-24s %5d notes, %4d text/lyric events", t + 1,
                    ("\"" + printable(midi.track_names[t], words.encoding.encoding) + "\"").c_str(),
                    notes, texts);
        if (channels) {
            std::printf(", channels");
            for (int c = 0; c < MIDI_CHANNELS; ++c)
                if (channels >> c & 1) std::printf(" %d", c + 1);
        }
        std::printf("\n");
    }

    std::printf(
        "\nchannels, the likeliest tune first (follows: the syllables that start a note of it;"
        "\nprecise: its notes in the sung part that start on a syllable; single: its notes"
        "\nplayed one at a time; key: its middle key, 60 is middle C):\n"
        "  channel          notes follows precise single  key  instrument\n");
    for (const KarChannelFigures& f : song.tune.channels) {
        std::string instrument = f.channel == MIDI_DRUM_CHANNEL ? "drums"
                                 : f.program < 0                ? "(no program: piano)"
                                                                : midi_program_name(f.program);
        std::string name =
            std::to_string(f.channel + 1) + (f.channel == song.tune.channel ? " (tune)" : "");
        std::printf("  %-15s %6d %7s %7s %6s %4d  %s\n", name.c_str(), f.notes,
                    percent(f.follows).c_str(), percent(f.precision).c_str(),
                    percent(f.single).c_str(), f.median_key, instrument.c_str());
    }

    if (words.lines.empty()) {
        std::printf("\nwords: none (%s)\n", KAR_NO_WORDS);
        std::printf("title: \"%s\" (from %s)\n", utf8(words.title).c_str(),
                    words.title_source.c_str());
        std::printf("tune: MIDI channel %d, %s: %s\n", song.tune.channel + 1,
                    song.tune.confidence.c_str(), song.tune.why.c_str());
        return 0;
    }
    std::printf("\nwords: %s on track",
                words.text_type == MIDI_META_LYRIC ? "lyric events (FF05)" : "text events (FF01)");
    for (int t : words.tracks) std::printf(" %d", t + 1);
    std::printf(" (\"%s\"), %zu syllables, %zu lines\n",
                printable(midi.track_names[words.tracks[0]], words.encoding.encoding).c_str(),
                words.syllables.size(), words.lines.size());
    for (const std::string& header : words.headers)
        std::printf("  header: %s\n", printable(header, words.encoding.encoding).c_str());
    for (const std::string& note : words.unsung)
        std::printf("  not sung: %s\n", printable(note, words.encoding.encoding).c_str());
    if (words.verse_count > 1) {
        std::printf("verses: %s (--verse N sings %s), each beginning:\n",
                    kar_verse_note(words, options).c_str(),
                    options.words.verse < 0 ? "one alone" : "another");
        for (size_t v = 0; v < words.verse_first_lines.size(); ++v)
            std::printf("  %zu  %s\n", v + 1, utf8(words.verse_first_lines[v]).c_str());
    }
    std::printf("encoding: %s (%s)\n", kar_encoding_name(words.encoding.encoding),
                words.encoding.why.c_str());
    std::printf("title: \"%s\" (from %s)\n", utf8(words.title).c_str(), words.title_source.c_str());
    std::printf("tune: MIDI channel %d, %s: %s\n", song.tune.channel + 1,
                song.tune.confidence.c_str(), song.tune.why.c_str());
    for (const std::string& message : kar_loss_messages(words))
        std::printf("  %s\n", message.c_str());

    std::printf("\nlines (the time each is shown, on the player's clock):\n");
    for (size_t i = 0; i < song.records.size(); ++i) {
        const LytRecord& record = song.records[i];
        if (i < words.lines.size() && words.lines[i].pass > 0 &&
            words.lines[i].pass != words.lines[i - 1].pass)
            std::printf("  (the music again: verse %d)\n", words.lines[i].pass + 1);
        uint32_t tick = lyt_due_tick(record.stamp);
        std::printf("  %s  %s\n", lyt_format_centiseconds(lyt_centiseconds_of_tick(tick)).c_str(),
                    utf8(record.text).c_str());
    }
    return 0;
}
