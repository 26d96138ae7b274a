#include "kar_song.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "kar_module.h"
#include "lyric_clock.h"
#include "lyrics/lyric_files.h"

namespace {
constexpr const char* END_MARKER = "@ END-SONG @";

// A module title is 20 bytes of plain text.
std::string module_title(const std::string& console_title) {
    // The limit counts only kept characters, as control bytes, DEL and bytes outside ASCII are
    // dropped. Where char is signed, bytes from 0x80 up are negative and fail the first test;
    // where it is unsigned they fail the second.
    std::string title;
    for (char c : console_title)
        if (c >= 0x20 && c < 0x7F && title.size() < 20) title += c;
    return title;
}
}  // namespace

namespace {
// The timed file's records of the words as stamped.
void make_records(KarSong* song) {
    song->records.clear();
    for (const KarLine& line : song->words.lines)
        song->records.push_back({lyt_stamp_of_tick(line.player_tick), line.text});
    song->records.push_back({lyt_stamp_of_tick(song->words.end_player_tick), END_MARKER});
}
}  // namespace

const char* const KAR_NO_WORDS = "no words: no lyric or text events to sing";

namespace {
FILE* open_input(const std::string& path, std::string* error) {
    std::error_code ec;
    // Opening a folder for reading can succeed on Linux and fail only at the first read, so
    // folders are refused first. With ec the test does not throw; a path it cannot examine goes on
    // to fopen, whose errno gives the reason.
    if (std::filesystem::is_directory(path, ec)) {
        *error = "is a folder";
        return nullptr;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) *error = std::string("cannot read it: ") + std::strerror(errno);
    return file;
}
}  // namespace

bool kar_check_input(const std::string& path, std::string* error) {
    FILE* file = open_input(path, error);
    if (file) std::fclose(file);
    return file != nullptr;
}

bool kar_read_input(const std::string& path, std::string* bytes, std::string* error) {
    FILE* file = open_input(path, error);
    if (!file) return false;
    bytes->clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->append(buffer, n);
    // fread returns 0 at the end of the file and on an error alike, so ferror tells them apart.
    // errno is saved before fclose, which may change it.
    bool failed = std::ferror(file);
    int why = errno;
    std::fclose(file);
    if (failed) *error = std::string("cannot read it: ") + std::strerror(why);
    return !failed;
}

std::string kar_stem(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    // Only the last extension goes, so "song.v2.kar" gives "song.v2"; a name whose only dot comes
    // first, such as ".kar", stays whole.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

bool kar_read_song(const std::string& bytes, const KarSongOptions& options, KarSong* song,
                   std::string* error) {
    if (!midi_read(bytes, &song->midi, error)) return false;
    song->words = kar_read_words(song->midi, options.words);
    size_t verses = song->words.verse_count;
    if (options.words.verse >= 0 && size_t(options.words.verse) >= verses) {
        *error = "no verse " + std::to_string(options.words.verse + 1) + ": " +
                 (verses == 1 ? std::string("the words stack no verses")
                              : "the words stack " + std::to_string(verses) + " verses");
        return false;
    }
    if (song->words.lines.size() + 1 > size_t(LYRIC_MAX_LINES)) {
        *error = std::to_string(song->words.lines.size()) + " lines; the player holds at most " +
                 std::to_string(LYRIC_MAX_LINES - 1);
        return false;
    }
    song->tune = kar_choose_tune(song->midi, song->words, options.melody_channel);
    if (song->tune.channel < 0) {
        *error = "no notes";
        return false;
    }
    // The syllables chose the tune; its rests end the phrases of words
    // without line marks.
    KarWordsOptions words = options.words;
    words.tune_channel = song->tune.channel;
    song->words = kar_read_words(song->midi, words);
    bool has_notes = false;
    for (const MidiNote& note : song->midi.notes) has_notes |= note.channel == song->tune.channel;
    if (!has_notes) {
        *error = "channel " + std::to_string(song->tune.channel + 1) + " has no notes";
        return false;
    }
    make_records(song);
    return true;
}

bool kar_make_song_music(KarSynth* synth, size_t module_bytes, KarSong* song,
                         std::string* error) {
    if (song->words.lines.empty()) {
        *error = KAR_NO_WORDS;
        return false;
    }
    KarMusicOptions music;
    music.melody_channel = song->tune.channel;
    music.title = module_title(song->words.title);
    music.module_bytes = module_bytes;
    music.passes = int(song->words.passes);
    if (!kar_make_music(synth, song->midi, music, &song->music, error)) return false;
    // Every pass but the first starts where the module's rows say.
    if (song->words.passes > 1) {
        kar_stamp_words(song->midi, song->music.pass_frames, uint64_t(KAR_FRAME_RATE),
                        &song->words);
        make_records(song);
    }
    return true;
}

std::string kar_verse_note(const KarWords& words, const KarSongOptions& options) {
    if (words.verse_count < 2) return "";
    std::string stacked = std::to_string(words.verse_count) + " verses stacked; ";
    if (options.words.verse >= 0)
        return stacked + "verse " + std::to_string(options.words.verse + 1) + " sung";
    return stacked + "each sung in turn, the music played " + std::to_string(words.passes) +
           " times";
}

std::vector<std::string> kar_loss_messages(const KarWords& words) {
    std::vector<std::string> messages;
    for (const ConTextLoss& loss : words.losses) {
        const char* why = (loss.character & CON_BAD_BYTE) ? "is no text in the encoding"
                                                          : "is not in the player's fonts";
        messages.push_back((loss.line == 0 ? "title" : "line " + std::to_string(loss.line)) + ": " +
                           con_describe_char(loss.character) + " " + why + ", written as ?");
    }
    return messages;
}
