#include "support/sing_fixture.h"

#include <cmath>
#include <random>

#include "support/test_machine.h"

namespace {

constexpr double PAL_CLOCK = 7093789.2;
constexpr int SINE_LENGTH = 32;
constexpr int TUNE[SING_NOTES] = {12, 14, 16, 17, 19, 17, 16, 14, 12, 16, 19, 24};
constexpr int BASS_NOTE = 0;  // C-1, twice a line
constexpr int ROWS_PER_NOTE = SING_NOTE_ROWS + 1;
constexpr double MIC_RATE = 48000.0;

ModSample sine() {
    ModSample s;
    s.name = "sine";
    // One cycle fills the 32 bytes and the whole sample loops, so the pitch heard is the playback
    // rate divided by 32.
    for (int i = 0; i < SINE_LENGTH; ++i)
        s.data.push_back(static_cast<int8_t>(std::lround(100.0 * std::sin(2.0 * M_PI * i / SINE_LENGTH))));
    s.loop_start = 0;
    s.loop_length = SINE_LENGTH;
    return s;
}

ModSample noise() {
    ModSample s;
    s.name = "noise";
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-100, 100);
    for (int i = 0; i < 2048; ++i) s.data.push_back(static_cast<int8_t>(value(random)));
    s.volume = 40;
    return s;
}

// Notes start at rows 4, 9, 14 and so on, the last at row 59.
int row_of_note(int i) { return SING_LEAD_ROWS + i * ROWS_PER_NOTE; }

// The writer's patterns are 64 rows; the song runs over as many as it needs.
void put(ModSong* song, int row, int channel, const ModNote& note) {
    // Row 66 lands in pattern 1, row 2; each pattern added on the way there also gets its entry in
    // the play order.
    size_t pattern = static_cast<size_t>(row / MOD_ROWS);
    while (song->patterns.size() <= pattern) {
        song->patterns.push_back(ModPattern{});
        song->orders.push_back(static_cast<uint8_t>(song->patterns.size() - 1));
    }
    song->patterns[pattern].rows[row % MOD_ROWS][channel] = note;
}

// The first timer tick (1193182/65536 Hz) at or after a time, as lyric time.
uint32_t stamp_at(double seconds) {
    // The small subtraction keeps rounding error from pushing a time that lies on a tick to the
    // next one. For 0.48 s, 8.74 ticks become 9, and 9 * 11 / 2 gives 49.
    double ticks = std::ceil(seconds * 1193182.0 / 65536.0 - 1e-9);
    return static_cast<uint32_t>(static_cast<uint64_t>(ticks) * 11 / 2);
}

}  // namespace

std::vector<SingFixtureNote> sing_fixture_tune() {
    std::vector<SingFixtureNote> tune;
    for (int i = 0; i < SING_NOTES; ++i) {
        SingFixtureNote n;
        n.note = TUNE[i];
        n.start = row_of_note(i) * SING_ROW_S;
        n.end = n.start + SING_NOTE_ROWS * SING_ROW_S;
        // The period sets the samples played per second, and 32 of them make a cycle: a period of
        // 428 gives about 8287 samples and 259 Hz.
        n.hz = PAL_CLOCK / (2.0 * mod_period(TUNE[i])) / SINE_LENGTH;
        tune.push_back(n);
    }
    return tune;
}

ModSong sing_fixture_song() {
    ModSong song;
    song.title = "sing test";
    song.samples = {sine(), noise()};
    // A cell holds one effect, so speed and tempo need two channels.
    put(&song, 0, 0, ModNote{0, 0, 0xF, 6});
    put(&song, 0, 1, ModNote{0, 0, 0xF, 125});
    for (int i = 0; i < SING_NOTES; ++i) {
        int row = row_of_note(i);
        put(&song, row, 3, ModNote{1, mod_period(TUNE[i]), 0, 0});
        // The sine loops, so without volume 0 here the note would sound on until the next one.
        put(&song, row + SING_NOTE_ROWS, 3, ModNote{0, 0, 0xC, 0});  // a rest
        put(&song, row, 0, ModNote{2, mod_period(24), 0, 0});        // the drum
        if (i % 2 == 0) put(&song, row, 2, ModNote{1, mod_period(BASS_NOTE), 0xC, 32});
    }
    // Two rows past the end marker, then the song runs off.
    put(&song, row_of_note(SING_NOTES) + 2, 1, ModNote{0, 0, 0xD, 0});
    return song;
}

void sing_fixture_folder(int rate, const std::string& title) {
    mod_write_file("song.mod", sing_fixture_song());
    std::vector<SingFixtureNote> tune = sing_fixture_tune();
    std::string timed;
    const char* const LINES[] = {"First line", "Second line", "Third line"};
    for (int line = 0; line < SING_NOTES / SING_NOTES_PER_LINE; ++line)
        timed += std::to_string(stamp_at(tune[static_cast<size_t>(line * SING_NOTES_PER_LINE)].start)) + "\r\n" +
                 LINES[line] + "\r\n";
    timed += std::to_string(stamp_at(tune.back().end + SING_ROW_S)) + "\r\n@ END-SONG @\r\n";
    write_file("song.lyr", timed);
    write_file("Cantovo.CAT", "song.mod " + title + "\r\n");
    write_file("Cantovo.CFG", "7," + std::to_string(rate));
}

std::function<float(int64_t)> sing_fixture_singer(const SingSinger& singer) {
    std::vector<SingFixtureNote> tune = sing_fixture_tune();
    // The voice's rms: its three harmonics' powers, over the 1.6 they are scaled by.
    const double voice_rms = singer.level * std::sqrt((1 + 0.4 * 0.4 + 0.2 * 0.2) / 2) / 1.6;
    // Uniform in -a..a has an rms of a / sqrt(3).
    const double noise_peak = voice_rms * std::pow(10.0, singer.noise_db / 20) * std::sqrt(3.0);
    return [tune, singer, noise_peak](int64_t frame) -> float {
        // The same noise for a frame however often it is asked for.
        uint64_t h = static_cast<uint64_t>(frame) * 0x9E3779B97F4A7C15ull;
        h = (h ^ (h >> 31)) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 29;
        float noise = static_cast<float>(noise_peak * (2.0 * static_cast<double>(h >> 11) / 9007199254740992.0 - 1));
        if (singer.silent) return noise;
        double real = frame / MIC_RATE;
        double t = real * singer.tempo_percent / 100.0 - singer.late_s;
        for (const SingFixtureNote& n : tune) {
            if (t < n.start || t >= n.end) continue;
            double hz = n.hz * std::pow(2.0, singer.semitones / 12.0);
            double phase = 2.0 * M_PI * hz * real;
            // A voice's harmonics, weaker as they go up.
            return noise + singer.level * static_cast<float>(std::sin(phase) + 0.4 * std::sin(2 * phase) +
                                                             0.2 * std::sin(3 * phase)) / 1.6f;
        }
        return noise;
    };
}

bool sing_text_shaped(const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) return false;
    }
    return true;
}
