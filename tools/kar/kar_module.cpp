// Placing events on module ticks. Rows follow the MIDI beat (a row is a
// fraction of a quarter note), one speed for the song, and the tempo of each
// row chosen so that the module's frames stay within a fraction of a tick of
// the MIDI time: libxmp's whole-frame ticks and whole-number tempos would
// otherwise drift by seconds over a song.
#include "kar_module.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int MOD_ORDERS = 128;
constexpr int BPM_LOW = 33, BPM_HIGH = 250;  // room for corrections inside 32..255
constexpr int ROW_CHOICES[] = {16, 8, 4, 2, 1};
// A row's tempo changes when the clock is this many ticks off.
constexpr double DRIFT_TICKS = 0.35;
constexpr int LOOKAHEAD_ROWS = 4;
constexpr int TUNE_CLASH_WEIGHT = 8;
constexpr double FINER_TICKS = 1.25;
constexpr uint8_t FX_VOLUME = 0xC, FX_BREAK = 0xD, FX_EXTENDED = 0xE, FX_SPEED = 0xF;
constexpr uint8_t EX_CUT = 0xC0, EX_DELAY = 0xD0;

double tick_frames(int bpm) {
    return static_cast<int>(KAR_FRAME_RATE * 2.5 / bpm);
}

// The tempo whose rows last closest to frames.
int bpm_for(double frames, int speed) {
    int guess = static_cast<int>(std::lround(KAR_FRAME_RATE * 2.5 * speed / std::max(frames, 1.0)));
    int best = std::clamp(guess, 32, 255);
    for (int b = std::max(32, guess - 2); b <= std::min(255, guess + 2); ++b)
        if (std::fabs(speed * tick_frames(b) - frames) <
            std::fabs(speed * tick_frames(best) - frames))
            best = b;
    return best;
}

struct Cell {
    ModNote note;
    bool starts = false;  // a note starts here
    int tick = 0;
};

struct Place {
    int row = 0, tick = 0;
    bool operator<(const Place& o) const { return row != o.row ? row < o.row : tick < o.tick; }
    bool operator==(const Place& o) const { return row == o.row && tick == o.tick; }
};

Place nearest_tick(const KarGrid& grid, double seconds) {
    double frame = seconds * KAR_FRAME_RATE;
    int rows = static_cast<int>(grid.bpm.size());
    int r =
        static_cast<int>(std::upper_bound(grid.row_frame.begin(), grid.row_frame.end() - 1, frame) -
                         grid.row_frame.begin()) -
        1;
    r = std::clamp(r, 0, rows - 1);
    int k = static_cast<int>(std::lround((frame - grid.row_frame[r]) / tick_frames(grid.bpm[r])));
    k = std::max(k, 0);
    // Past the last row's last tick: the row after the end.
    if (k >= grid.speed) return {r + 1, 0};
    return {r, k};
}

Place next_tick(const KarGrid& grid, Place p) {
    if (p.tick + 1 < grid.speed) return {p.row, p.tick + 1};
    return {p.row + 1, 0};
}

// A speed, tempo or break effect on a row: in a channel with no effect, or
// in place of a band note's volume, note-off or delay (the tune's are kept).
void put_global(std::vector<std::vector<Cell>>& cells, int row, uint8_t effect, uint8_t param) {
    std::vector<Cell>& line = cells[row];
    for (Cell& c : line)
        if (c.note.effect == 0 && c.note.param == 0) {
            c.note.effect = effect, c.note.param = param;
            return;
        }
    for (uint8_t steal : {FX_VOLUME, uint8_t(0xFF), FX_EXTENDED})
        for (int ch = 0; ch < MOD_CHANNELS - 1; ++ch) {
            Cell& c = line[ch];
            bool off = !c.starts;
            if ((steal == 0xFF && off) || (steal != 0xFF && !off && c.note.effect == steal)) {
                c.note.effect = effect, c.note.param = param;
                return;
            }
        }
}

}  // namespace

bool kar_grid_make(const KarClock& clock, double end_tick,
                   const std::vector<std::vector<double>>& channel_ticks, int passes, KarGrid* grid,
                   std::string* error) {
    double qpm_low = 1e9, qpm_high = 0;
    for (size_t i = 0; i < clock.ticks.size(); ++i) {
        if (i > 0 && clock.ticks[i] >= end_tick) break;
        if (i + 1 < clock.ticks.size() && clock.ticks[i + 1] == clock.ticks[i]) continue;
        double qpm = 60.0 / (clock.quarter_ticks * clock.seconds_per_tick[i]);
        qpm_low = std::min(qpm_low, qpm), qpm_high = std::max(qpm_high, qpm);
    }
    grid->speed = 0;
    grid->passes = std::max(passes, 1);
    // Passes repeat from a whole quarter note, which every grid's rows divide.
    double quarters = std::ceil(end_tick / clock.quarter_ticks);
    bool too_long = true;
    // Of the grids that fit, the one where fewest notes share a row (a
    // channel plays one note a row; the tune's count most), then clearly
    // finer ticks, then more rows (the module ends within a row of the MIDI
    // file).
    int best_clashes = 0, best_ticks = 0;
    for (int per_quarter : ROW_CHOICES) {
        double rows = grid->passes > 1 ? quarters * per_quarter
                                       : std::ceil(end_tick * per_quarter / clock.quarter_ticks);
        if (std::ceil(rows / MOD_ROWS) * grid->passes > MOD_ORDERS) continue;
        too_long = false;
        // Tempo = quarters a minute * ticks a quarter / 24.
        int fastest = static_cast<int>(24.0 * BPM_HIGH / (qpm_high * per_quarter));
        int slowest = static_cast<int>(std::ceil(24.0 * BPM_LOW / (qpm_low * per_quarter)));
        int speed = std::min(fastest, 31);
        if (speed < std::max(slowest, 1)) continue;
        int ticks = per_quarter * speed, clashes = 0;
        for (size_t ch = 0; ch < channel_ticks.size(); ++ch) {
            long last_tick = -1, last_row = -1;
            int weight = ch + 1 == channel_ticks.size() ? TUNE_CLASH_WEIGHT : 1;
            for (double t : channel_ticks[ch]) {
                long tick = std::lround(t * ticks / clock.quarter_ticks);
                if (tick != last_tick && tick / speed == last_row) clashes += weight;
                last_tick = tick, last_row = tick / speed;
            }
        }
        if (grid->speed && (clashes > best_clashes ||
                            (clashes == best_clashes && ticks < FINER_TICKS * best_ticks)))
            continue;
        best_clashes = clashes, best_ticks = ticks;
        grid->rows_per_quarter = per_quarter;
        grid->speed = speed;
        grid->bpm.assign(static_cast<size_t>(std::max(1.0, rows)), 0);
    }
    if (grid->speed == 0) {
        char text[160];
        if (too_long && grid->passes > 1)
            std::snprintf(text, sizeof text,
                          "too long for a module that plays it %d times, a verse each (%d rows "
                          "at a row a quarter note; --verse N sings one)",
                          grid->passes, static_cast<int>(quarters));
        else if (too_long)
            std::snprintf(text, sizeof text,
                          "too long for a module (%d rows at a row a quarter note)",
                          static_cast<int>(std::ceil(end_tick / clock.quarter_ticks)));
        else
            std::snprintf(text, sizeof text,
                          "its tempo ranges from %.0f to %.0f quarter notes a minute, wider than "
                          "one module speed covers",
                          qpm_low, qpm_high);
        *error = text;
        return false;
    }
    int rows = static_cast<int>(grid->bpm.size());
    auto row_midi_frame = [&](int r) {
        return kar_seconds(clock, double(r) * clock.quarter_ticks / grid->rows_per_quarter) *
               KAR_FRAME_RATE;
    };
    grid->row_frame.assign(rows + 1, 0);
    double frame = 0;
    int bpm = 0;
    for (int r = 0; r < rows; ++r) {
        int ahead = std::min(LOOKAHEAD_ROWS, rows - r);
        int wanted = bpm_for((row_midi_frame(r + ahead) - frame) / ahead, grid->speed);
        double drift = frame + grid->speed * (bpm ? tick_frames(bpm) : 0) - row_midi_frame(r + 1);
        if (bpm == 0 || (wanted != bpm && std::fabs(drift) > DRIFT_TICKS * tick_frames(bpm)))
            bpm = wanted;
        grid->bpm[r] = bpm;
        grid->row_frame[r] = frame;
        frame += grid->speed * tick_frames(bpm);
    }
    grid->row_frame[rows] = frame;
    return true;
}

void kar_module_fill(const KarGrid& grid, const std::vector<KarChannel>& channels, ModSong* song) {
    int rows = static_cast<int>(grid.bpm.size());
    std::vector<std::vector<Cell>> cells(rows, std::vector<Cell>(MOD_CHANNELS));
    for (int ch = 0; ch < MOD_CHANNELS && ch < int(channels.size()); ++ch) {
        const std::vector<KarVoice>& voices = channels[ch].voices;
        std::vector<Place> at(voices.size());
        std::vector<bool> ok(voices.size());
        for (size_t i = 0; i < voices.size(); ++i) {
            Place p = nearest_tick(grid, voices[i].start);
            // A row holds one note a channel: a note too close behind the one
            // before takes the next row's first tick.
            if (p.row < rows && cells[p.row][ch].starts) p = {p.row + 1, 0};
            if (p.row >= rows || cells[p.row][ch].starts) continue;
            const KarVoice& v = voices[i];
            Cell& c = cells[p.row][ch];
            c.starts = true;
            c.tick = p.tick;
            c.note.sample = v.sample;
            c.note.period = mod_period(v.note);
            if (p.tick > 0) {
                c.note.effect = FX_EXTENDED, c.note.param = uint8_t(EX_DELAY | p.tick);
            } else if (v.volume != song->samples[v.sample - 1].volume) {
                c.note.effect = FX_VOLUME, c.note.param = v.volume;
            }
            at[i] = p;
            ok[i] = true;
        }
        if (!channels[ch].ends_notes) continue;
        // A volume of 0 where a note ends before the next begins.
        for (size_t i = 0; i < voices.size(); ++i) {
            if (!ok[i]) continue;
            size_t next = i + 1;
            while (next < voices.size() && !ok[next]) ++next;
            Place off = nearest_tick(grid, voices[i].end);
            if (!(at[i] < off)) off = next_tick(grid, at[i]);
            if (off.row >= rows || (next < voices.size() && !(off < at[next]))) continue;
            Cell& c = cells[off.row][ch];
            if (c.starts || c.note.effect || c.note.param) continue;
            if (off.tick == 0)
                c.note.effect = FX_VOLUME, c.note.param = 0;
            else
                c.note.effect = FX_EXTENDED, c.note.param = uint8_t(EX_CUT | off.tick);
        }
    }
    put_global(cells, 0, FX_SPEED, uint8_t(grid.speed));
    put_global(cells, 0, FX_SPEED, uint8_t(grid.bpm[0]));
    for (int r = 1; r < rows; ++r)
        if (grid.bpm[r] != grid.bpm[r - 1]) put_global(cells, r, FX_SPEED, uint8_t(grid.bpm[r]));
    if (rows % MOD_ROWS) put_global(cells, rows - 1, FX_BREAK, 0);

    song->patterns.assign((rows + MOD_ROWS - 1) / MOD_ROWS, ModPattern{});
    song->orders.clear();
    for (int pass = 0; pass < grid.passes; ++pass)
        for (size_t p = 0; p < song->patterns.size(); ++p)
            song->orders.push_back(static_cast<uint8_t>(p));
    for (size_t p = 0; p < song->patterns.size(); ++p) {
        for (int r = 0; r < MOD_ROWS && int(p) * MOD_ROWS + r < rows; ++r)
            for (int ch = 0; ch < MOD_CHANNELS; ++ch)
                song->patterns[p].rows[r][ch] = cells[p * MOD_ROWS + r][ch].note;
    }
}
