// snap, auto and show: the song's lyric files through the player's reader
// and writer, the channel's onsets from the player's binding, and a table
// of what was found.
#include "time_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "lyric_clock.h"
#include "lyric_io.h"
#include "console/lyric_text.h"
#include "lyrics/lyric_files.h"
#include "mix_rate.h"
#include "onsets.h"
#include "phrases.h"
#include "snap.h"
#include "tool_files.h"

namespace {

// Each command loads its lyric records, scans the module for the channel's notes, works out one
// tick per record, and turns those ticks into stamps or, for show, into table rows. The ticks come
// from the existing stamps in snap and show, and from chosen phrase starts in auto. Records before
// the first end marker count as lyric lines; the marker and what follows are timed but not matched
// to notes. Text collects in the shared report as the work goes on, so finish must come last,
// after save.
constexpr const char* END_MARKER = "@ END-SONG @";
// auto keeps its choice table within this many cells (lines x notes).
constexpr double AUTO_MAX_CELLS = 20e6;

// What a command prints, held back until its files are written, so that a
// failure shows its one line alone.
std::string report;

void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats twice: the first pass measures, the second writes. A va_list is used up by one pass,
// hence the copy taken before it.
void say(const char* fmt, ...) {
    va_list ap, again;
    va_start(ap, fmt);
    va_copy(again, ap);
    int length = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    // The buffer has room for the terminating zero that vsnprintf writes, and pop_back drops it
    // again: "abc" measures 3, fills 4 bytes and adds 3 to the report. An empty or failed format
    // adds nothing.
    if (length > 0) {
        std::string text(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), fmt, again);
        text.pop_back();
        report += text;
    }
    va_end(again);
}

// Prints the report and the closing line.
void finish(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void finish(const char* fmt, ...) {
    // The report goes out as plain text, not as a format, because lyric lines in it may hold
    // percent signs.
    std::fputs(report.c_str(), stdout);
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
}

// The two onset lists run in parallel: entry j of onsets is made from entry j of scan.onsets, with
// its time in ms and phrase weight added. Snap and show work on the first, auto on the second.
struct Song {
    TimeRate rate;
    TimeScan scan;
    std::vector<SnapOnset> onsets;
};

std::string clock_text(uint32_t tick) {
    return lyt_format_centiseconds(lyt_centiseconds_of_tick(tick));
}

std::string clock_text_of_frame(uint64_t frame, uint32_t rate) {
    // Rounds down to a whole centisecond: 66220 frames at 44000 Hz are 150.5, shown as 150. The
    // product needs the 64 bits, since at that rate it outgrows 32 bits after about 16 minutes.
    return lyt_format_centiseconds(frame * 100 / rate);
}

// A line as the terminal shows it.
std::string shown_text(const std::string& console_text) {
    std::vector<ConTextLoss> losses;
    return con_string_to_utf8(console_text, 0, losses);
}

uint32_t tick_at_or_after(double ms) {
    // A negative shift can carry an early line before the song's start; it then falls due on tick
    // 0, and no negative value reaches the unsigned cast.
    if (ms <= 0) return 0;
    // A time already on a tick stays on it despite the rounding of ms.
    double ticks = ms / lyt_ms_of_tick(1);
    // Rounds up, so a line is not due before its time: 12.3 ticks give 13, while 12.0000001, a
    // rounding error on tick 12, gives 12.
    return static_cast<uint32_t>(std::ceil(ticks - 1e-6));
}

// The time from one tick to another in ms, signed ("+55", "-110", "0").
std::string move_text(uint32_t from_tick, uint32_t to_tick) {
    // The sign is chosen after rounding, so a difference under half a millisecond prints as a bare
    // 0 and not as +0.
    long ms = std::lround(lyt_ms_of_tick(to_tick) - lyt_ms_of_tick(from_tick));
    char text[32];
    std::snprintf(text, sizeof text, ms ? "%+ld" : "%ld", ms);
    return text;
}

void print_scan(const TimeOptions& options, const Song& song) {
    const TimeScan& scan = song.scan;
    // This leaves the line open; each case of the switch below completes it and ends it with a
    // newline.
    say("%s, channel %d at %u Hz (%s): %zu notes", options.module_name.c_str(), options.channel,
        song.rate.rate, song.rate.origin.c_str(), scan.onsets.size());
    std::string song_end = clock_text_of_frame(scan.song_end_frame, scan.rate);
    switch (scan.end) {
        case TimeScanEnd::RAN_OFF:
            say(" up to the end of the song at %s\n", song_end.c_str());
            break;
        case TimeScanEnd::REPEATED:
            say("; it plays again from the start of a repeat at %s", song_end.c_str());
            if (scan.end_frame > scan.song_end_frame)
                say(", scanned on to %s", clock_text_of_frame(scan.end_frame, scan.rate).c_str());
            say("\n");
            break;
        case TimeScanEnd::LIMIT:
            say(" in the first %s scanned\n",
                clock_text_of_frame(scan.end_frame, scan.rate).c_str());
            break;
    }
}

Song scan_song(const TimeOptions& options, const TimeRate& rate, double until_ms) {
    Song song;
    song.rate = rate;
    TimeScanRequest request;
    request.module_name = options.module_name;
    // Users count channels from 1 to 4, the scan from 0 to 3.
    request.channel = options.channel - 1;
    request.rate = rate.rate;
    request.until_ms = until_ms;
    song.scan = time_scan(request);
    // Stopping here lets the callers take the last onset or the nearest one without testing for an
    // empty list.
    if (song.scan.onsets.empty())
        lyt_fail("%s has no note on channel %d", options.module_name.c_str(), options.channel);
    std::vector<PhraseEvidence> evidence = time_phrase_evidence(song.scan.onsets);
    for (size_t j = 0; j < song.scan.onsets.size(); ++j) {
        const TimeOnset& o = song.scan.onsets[j];
        song.onsets.push_back({lyt_ms_of_tick(o.tick), o.tick, time_phrase_start(evidence[j])});
    }
    return song;
}

// The result doubles as the number of lyric lines. Without a marker it equals the record count,
// which is how auto knows that it has to add one.
size_t first_end_marker(const std::vector<LytRecord>& records) {
    for (size_t i = 0; i < records.size(); ++i)
        if (lyr_is_end_marker(records[i].text.c_str())) return i;
    return records.size();
}

// The tick at which the player makes each line current: a stamp earlier
// than the one before is due at once after it.
std::vector<uint32_t> due_ticks(const std::vector<LytRecord>& records) {
    std::vector<uint32_t> ticks;
    uint32_t latest = 0;
    for (const LytRecord& r : records) {
        // Carries the latest tick forward: stamps due at 100, 90 and 120 become due at 100, 100
        // and 120. The result is in order, as time_snap requires of its lines.
        latest = std::max(latest, lyt_due_tick(r.stamp));
        ticks.push_back(latest);
    }
    return ticks;
}

// The stamp that makes a line due at tick: the old one when it already does.
uint32_t stamp_for(const LytRecord& old, uint32_t old_tick, uint32_t tick) {
    // Both tests matter. A stamp due at 90 that waited for a line at 100 has old tick 100, so
    // staying at 100 still needs a new stamp, since the old bytes say 90.
    return tick == old_tick && lyt_due_tick(old.stamp) == tick ? old.stamp
                                                               : lyt_stamp_of_tick(tick);
}

double measured_shift(const TimeOptions& options, const std::vector<uint32_t>& ticks, size_t lines,
                      const Song& song) {
    if (!options.shift_auto) return options.shift_ms;
    std::vector<double> line_ms;
    // The end marker and anything after it stay out of the median, as they are not tapped to a
    // note.
    for (size_t i = 0; i < lines; ++i) line_ms.push_back(lyt_ms_of_tick(ticks[i]));
    TapDelay delay = time_tap_delay(line_ms, song.onsets, options.window_ms);
    if (delay.lines_used == 0)
        lyt_fail("no line of %s is within %.0f ms of a note; --shift auto cannot measure the delay",
                 lyt_lyric_name(options.module_name, "lyr").c_str(), options.window_ms);
    say("tap delay: %ld ms (median over %zu of %zu lines), taken off every stamp\n",
        std::lround(delay.ms), delay.lines_used, lines);
    // The sign turns because the result is added to each line: stamps 80 ms late give a shift of
    // -80.
    return -delay.ms;
}

void print_snap_row(size_t i, uint32_t old_tick, uint32_t new_tick, const std::string& text,
                    const char* note) {
    say("%4zu  %s  %s  %6s  %s%s\n", i + 1, clock_text(old_tick).c_str(),
        clock_text(new_tick).c_str(), move_text(old_tick, new_tick).c_str(),
        shown_text(text).c_str(), note);
}

void save(const TimeOptions& options, const std::vector<LytRecord>& records) {
    std::string timed_name = lyt_lyric_name(options.module_name, "lyr");
    if (options.dry_run) {
        say("dry run: %s is left as it was\n", timed_name.c_str());
        return;
    }
    lyt_save_timed(options.module_name, records);
}

}  // namespace

void time_snap_command(const TimeOptions& options) {
    TimeRate rate = time_player_rate(options.module_name);
    std::vector<LytRecord> records = lyt_load_timed(options.module_name);
    std::vector<uint32_t> old_ticks = due_ticks(records);
    size_t lines = first_end_marker(records);
    // The scan must run past the last stamp by the shift and then by the window, or notes that
    // line could take would be absent. The second window is margin. With a shift of -200 and a
    // window of 300 that is 800 ms beyond the last stamp.
    double reach = std::fabs(options.shift_ms) + 2 * options.window_ms;
    Song song = scan_song(options, rate, lyt_ms_of_tick(old_ticks.back()) + reach);
    print_scan(options, song);
    double shift = measured_shift(options, old_ticks, lines, song);

    std::vector<SnapLine> shifted;
    for (uint32_t tick : old_ticks) {
        // The exact time is kept beside the rounded tick: distances to notes are measured in ms,
        // and the tick serves a line that finds no note.
        double ms = lyt_ms_of_tick(tick) + shift;
        shifted.push_back({ms, tick_at_or_after(ms)});
    }
    std::vector<SnapLine> to_snap(shifted.begin(), shifted.begin() + static_cast<long>(lines));
    std::vector<int> chosen = time_snap(to_snap, song.onsets, options.window_ms);

    say("line  old       new         move  text\n");
    // A copy, so that the texts carry over and stamp_for can still read the old stamps while new
    // ones are written.
    std::vector<LytRecord> out = records;
    size_t snapped = 0;
    uint32_t previous = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        uint32_t tick = shifted[i].tick;
        const char* note = "";
        // The index test comes first because chosen has entries for the lyric lines alone, not for
        // the end marker or later records.
        if (i < lines && chosen[i] >= 0) {
            tick = song.onsets[static_cast<size_t>(chosen[i])].tick;
            ++snapped;
        } else if (i < lines) {
            note = "  <- no note in reach";
        } else {
            note = i == lines ? "  <- end of the song: shifted" : "  <- after the end";
        }
        // An unsnapped line can land before a snapped one above it: if that took tick 500 and this
        // one shifted to 496, it becomes 500 too. The end marker is held behind the last line in
        // the same way.
        tick = std::max(tick, previous);  // never before the line above
        previous = tick;
        // A line on a note takes that note's own stamp, even when its old
        // one was due on the same tick: snapped files are the same whatever
        // the taps were. What is not snapped keeps its bytes if it can.
        bool on_note = i < lines && chosen[i] >= 0 && tick == song.onsets[static_cast<size_t>(chosen[i])].tick;
        out[i].stamp = on_note ? lyt_stamp_of_tick(tick) : stamp_for(records[i], old_ticks[i], tick);
        print_snap_row(i, old_ticks[i], tick, records[i].text, note);
    }
    save(options, out);
    finish("%zu of %zu lines snapped\n", snapped, lines);
}

void time_auto_command(const TimeOptions& options) {
    TimeRate rate = time_player_rate(options.module_name);
    std::vector<std::string> texts = lyt_load_untimed(options.module_name);
    std::vector<LytRecord> records;
    for (const std::string& text : texts) records.push_back({0, text});
    size_t lines = first_end_marker(records);
    std::string untimed_name = lyt_lyric_name(options.module_name, "rly");
    if (lines == 0) lyt_fail("%s has no lyric line before its end", untimed_name.c_str());
    // There are no stamps to scan past, so the extra reach is zero.
    Song song = scan_song(options, rate, 0);
    size_t notes = song.scan.onsets.size();
    if (notes < lines)
        lyt_fail("%s has %zu notes on channel %d, fewer than the %zu lines of %s",
                 options.module_name.c_str(), notes, options.channel, lines, untimed_name.c_str());
    // Multiplied as doubles so that the product cannot wrap. 5000 notes by 4000 lines is exactly
    // the limit and still passes.
    if (static_cast<double>(notes) * static_cast<double>(lines) > AUTO_MAX_CELLS)
        lyt_fail("%zu lines over %zu notes are more than auto can weigh at once", lines, notes);
    print_scan(options, song);
    say("a first draft from the melody alone: play it, then correct it in record mode "
        "or with cantovo-time snap\n");

    // Gives one index into scan.onsets per line. The checks above ensure at least one line and at
    // least as many notes as lines.
    std::vector<size_t> starts = time_choose_phrases(song.scan.onsets, lines);
    const TimeOnset& last = song.scan.onsets.back();
    // The last note may sound on past the end of the song, so the earlier of the two ends is used.
    // The end tick is then held at or after the last line's start, to keep the stamps in order.
    uint64_t end_frame = std::min(last.end_frame, song.scan.song_end_frame);
    uint32_t end_tick = std::max(lyt_tick_at_or_after_frame(end_frame, rate.rate),
                                 song.scan.onsets[starts.back()].tick);
    if (lines == records.size()) {
        say("%s has no end marker; one is added where the melody ends\n", untimed_name.c_str());
        // Appended after lines was counted, so the marker sits at index lines and gets the end
        // tick in the loop below, like any record after the last lyric line.
        records.push_back({0, END_MARKER});
    }
    say("line  time      text\n");
    for (size_t i = 0; i < records.size(); ++i) {
        uint32_t tick = i < lines ? song.scan.onsets[starts[i]].tick : end_tick;
        records[i].stamp = lyt_stamp_of_tick(tick);
        say("%4zu  %s  %s\n", i + 1, clock_text(tick).c_str(), shown_text(records[i].text).c_str());
    }
    save(options, records);
    finish("%zu lines timed from the melody; the song ends at %s\n", lines,
           clock_text(end_tick).c_str());
}

void time_show_command(const TimeOptions& options) {
    TimeRate rate = time_player_rate(options.module_name);
    std::vector<LytRecord> records = lyt_load_timed(options.module_name);
    std::vector<uint32_t> ticks = due_ticks(records);
    size_t lines = first_end_marker(records);
    Song song = scan_song(options, rate, lyt_ms_of_tick(ticks.back()) + 2 * TIME_DEFAULT_WINDOW_MS);
    print_scan(options, song);
    say("line  time      note          ms  text\n");
    size_t on_note = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        std::string text = shown_text(records[i].text);
        if (i >= lines) {
            say("%4zu  %s                    %s  <- %s\n", i + 1, clock_text(ticks[i]).c_str(),
                text.c_str(), i == lines ? "end of the song" : "after the end");
            continue;
        }
        // Of two notes as near, the earlier.
        int64_t at = ticks[i];
        // The tick is held as a signed 64-bit number so that the differences can be negative: a
        // note at 90 against a line at 100 gives -10, not a huge unsigned value.
        auto nearest = std::min_element(
            song.onsets.begin(), song.onsets.end(), [at](const SnapOnset& a, const SnapOnset& b) {
                return std::llabs(a.tick - at) < std::llabs(b.tick - at);
            });
        if (nearest->tick == ticks[i]) ++on_note;
        say("%4zu  %s  %s  %6s  %s\n", i + 1, clock_text(ticks[i]).c_str(),
            clock_text(nearest->tick).c_str(), move_text(nearest->tick, ticks[i]).c_str(),
            text.c_str());
    }
    finish("%zu of %zu lines on the tick of a note\n", on_note, lines);
}
