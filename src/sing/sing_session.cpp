// The score's session: what S switches, what a scored song keeps while it
// plays, and what it leaves when it ends. It sees the play screen only
// through the stage its hooks are given.
#include "sing/sing_session.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "lyrics/lyric_files.h"
#include "lyrics/lyric_time.h"
#include "platform/mic.h"
#include "platform/pit.h"
#include "player/mod_notes.h"
#include "player/mod_player.h"
#include "sing/sing_calibrate.h"
#include "sing/sing_files.h"
#include "sing/sing_lane.h"
#include "sing/sing_report.h"
#include "sing/sing_tune.h"
#include "sing/sing_voice.h"

namespace {

// A song with no end marker is scanned this far at most.
constexpr double LONGEST_SONG_S = 30.0 * 60.0;
// The scan runs on a little past the end marker.
constexpr double PAST_END_S = 1.0;
// A step takes under 4 ticks at the slowest tempo: the longest sleep while a
// scored song plays, whatever the heard clock says.
constexpr uint32_t MOST_TICKS_BETWEEN_STEPS = 4;

struct SingSession {
    bool on = false;       // S, for the run
    bool scoring = false;  // this song is scored
    int level = SCORE_LEVEL_NORMAL;       // L: the level songs are scored at from the next
    int song_level = SCORE_LEVEL_NORMAL;  // the level the song being scored started with
    std::string notice;    // why a song goes unscored (for the title)
    SingTune tune;
    SingVoice voice;
    ScoreTally tally;
    int line_count = 0;
    std::vector<VoiceSample> sung;  // at the tally's pitch, in the order sung
    SingLane lane;
    SingClockReading reading;       // the latest
    int64_t round_trip_ns = 0;
    std::string title;
    std::string singer = "-";  // whom the song that plays is for
    double from_s = 0;     // the song's time when the scoring began
    double reached_s = 0;  // and the furthest it was heard
};
SingSession sing;

double line_start_s(uint32_t stamp) {
    return lyr_due_tick(stamp) / PIT_TICK_HZ;
}

bool has_words(const char* line) {
    for (const char* p = line; *p; ++p)
        if (*p != ' ') return true;
    return false;
}

// The lyric lines the notes are shared among, and how far to scan.
std::vector<SingLine> song_lines(const StageView& view, double* until_s) {
    std::vector<SingLine> lines;
    *until_s = LONGEST_SONG_S;
    for (int16_t i = 0; i < view.line_count; ++i) {
        double start = line_start_s(view.stamps[i]);
        if (lyr_is_end_marker(view.lines[i])) {
            *until_s = start + PAST_END_S;
            break;
        }
        lines.push_back(SingLine{start, has_words(view.lines[i])});
    }
    return lines;
}

std::string track_name(int channel) {
    return "Track " + std::to_string(4 - channel);
}

// Scoring starts for the song that plays, at its start or where S found it
// (the notes before do not count).
void begin_song(const StageView& view, bool at_start) {
    sing.notice.clear();
    double until_s = 0;
    std::vector<SingLine> lines = song_lines(view, &until_s);
    int channel = sing_tune_channel(view.channel_levels);
    if (!sing_tune_build(channel, view.key, lines, until_s, &sing.tune)) {
        sing.notice = "the song cannot be scanned";
        return;
    }
    if (sing.tune.notes.empty()) {
        sing.notice = "no notes to sing on " + track_name(channel);
        return;
    }
    if (!sing_voice_open(&sing.voice)) {
        sing.notice = std::string("no microphone: ") + mic_error();
        return;
    }
    sing.line_count = static_cast<int>(lines.size());
    // Chosen before it is sung: a score is not made easier afterwards.
    sing.song_level = sing.level;
    score_begin(&sing.tally, sing.tune.notes.data(), static_cast<int>(sing.tune.notes.size()), sing.line_count,
                SCORE_LEVELS[sing.song_level]);
    sing.sung.clear();
    int ms = 0;
    sing.round_trip_ns = sing_read_round_trip(SING_LATENCY_FILE, &ms) ? ms * 1'000'000LL : 0;
    sing.title = view.song_titles[view.selected];
    sing.reading = SingClockReading{};
    sing.from_s = at_start ? 0.0 : mod_song_seconds_heard();
    sing.reached_s = sing.from_s;
    sing_lane_show(&sing.lane, sing.tune);
    sing.scoring = true;
}

// A voice sung in this stretch is scored or shown: a note lies in it, or
// near enough for the lane to fold the voice to it.
bool voice_wanted(const void*, double from_s, double to_s) {
    const std::vector<RefNote>& notes = sing.tune.notes;
    auto it = std::lower_bound(notes.begin(), notes.end(), from_s - SING_NEAR_NOTE_S,
                               [](const RefNote& n, double t) { return n.end < t; });
    return it != notes.end() && it->start <= to_s + SING_NEAR_NOTE_S;
}

// The voice captured since the last pass, into the tally. Also once the
// song has stopped: the player keeps where it stopped, and the last voice
// belongs before it.
void take_voice(const StageView& view) {
    sing.reading = SingClockReading{mic_clock_ns(), mod_song_seconds_heard(), view.tempo_percent};
    sing.reached_s = std::max(sing.reached_s, sing.reading.song_s);
    sing_tune_take_feed(&sing.tune);
    std::vector<VoiceSample> fresh;
    sing_voice_take(&sing.voice, sing.reading, sing.round_trip_ns, &voice_wanted, nullptr, &fresh);
    for (VoiceSample s : fresh) {
        // In the order sung; before the song began nothing was.
        if (s.t < 0 || (!sing.sung.empty() && s.t <= sing.sung.back().t)) continue;
        // Sung against the note as it is heard (the key it plays in): every
        // window with a pitch, however sure it is voice.
        if (s.midi > 0) s.midi -= static_cast<float>(sing_tune_shift(sing.tune, sing_tune_note_at(sing.tune, s.t), view.key));
        sing.sung.push_back(s);
        score_add(&sing.tally, s);
    }
}

// The notes the song reached while it was scored, and the score they earn.
ScoreResult final_result() {
    std::vector<RefNote> reached;
    for (RefNote n : sing.tune.notes) {
        if (n.start < sing.from_s || n.start >= sing.reached_s) continue;
        n.end = std::min(n.end, sing.reached_s);
        reached.push_back(n);
    }
    ScoreTally tally;
    score_begin(&tally, reached.data(), static_cast<int>(reached.size()), sing.line_count,
                SCORE_LEVELS[sing.song_level]);
    for (const VoiceSample& s : sing.sung) score_add(&tally, s);
    return score_result(&tally);
}

// The score shown and kept; its summary, empty when the song reached no note.
std::string report() {
    ScoreResult result = final_result();
    if (result.notes_total == 0) {
        sing_show_lines({"Not scored: the song ended before its tune began."});
        return "";
    }
    const char* level = SCORE_LEVELS[sing.song_level].name;
    // The lyric window names a level other than the usual one.
    std::vector<std::string> lines = sing_result_lines(result, sing.song_level == SCORE_LEVEL_NORMAL ? "" : level);
    SingScoreLine line{sing_now_text(),  sing.title,         sing.singer, result.score,
                       result.notes_hit, result.notes_total, level};
    std::string error;
    if (!sing_append_score(SING_SCORE_FILE, sing_score_text(line), &error))
        lines.push_back(std::string(SING_SCORE_FILE) + " " + error + ": this score is not kept.");
    sing_show_lines(lines);
    return sing_summary(result);
}

// The song's scoring ends: with its score when keep is set, whose summary
// it returns.
std::string end_song(const StageView& view, bool keep) {
    if (!sing.scoring) return "";
    take_voice(view);
    sing.scoring = false;
    sing_voice_close(&sing.voice);
    sing_lane_hide(&sing.lane);
    std::string summary = keep ? report() : "";
    sing.tune = SingTune{};
    sing.sung.clear();
    sing.sung.shrink_to_fit();
    return summary;
}

void toggle(const Stage& stage) {
    sing.on = !sing.on;
    sing.notice.clear();
    if (sing.on) {
        mod_feed_start();
        if (stage.view.playing) begin_song(stage.view, false);
    } else {
        end_song(stage.view, false);
        mod_feed_stop();
    }
    stage.act.update_title();
}

void calibrate(const Stage& stage) {
    if (stage.view.playing) {
        sing.notice = "calibrate between songs";
        stage.act.update_title();
        return;
    }
    sing.notice.clear();
    stage.act.update_title();
    sing_calibrate();
}

}  // namespace

bool sing_handle_key(const Stage& stage, uint16_t word) {
    switch (word & 0xFF) {
        case 's':
        case 'S':
            toggle(stage);
            return true;
        case 'c':
        case 'C':
            calibrate(stage);
            return true;
        case 'l':
        case 'L':
            // Off, the score changes nothing.
            if (!sing.on) return false;
            sing_set_level(stage, (sing.level + 1) % SCORE_LEVEL_COUNT);
            return true;
        default:
            return false;
    }
}

bool sing_pass(const Stage& stage) {
    if (!sing.scoring) return false;
    if (!mic_is_open()) {
        // The server went away: the song plays on, unscored.
        sing.notice = std::string("microphone lost: ") + mic_error();
        end_song(stage.view, false);
        stage.act.update_title();
        return false;
    }
    take_voice(stage.view);
    SingLaneView view{&sing.tune, &sing.sung, &sing.tally, sing.reached_s, stage.view.key};
    // A click may have drawn the list into the lane's region.
    sing_lane_update(&sing.lane, view, stage.view.button_down);
    return false;
}

uint32_t sing_wait_limit(const Stage& stage) {
    if (!sing.scoring) return UINT32_MAX;
    // The song's time moves at the tempo: a step's seconds of it take longer at a slow one.
    double song_s = sing_lane_next_step_s(sing.lane) - mod_song_seconds_heard();
    double ticks = std::ceil(song_s * 100.0 / stage.view.tempo_percent * PIT_TICK_HZ);
    return ticks > 1 ? static_cast<uint32_t>(std::min(ticks, double(MOST_TICKS_BETWEEN_STEPS))) : 1;
}

void sing_song_started(const Stage& stage, const std::string& singer) {
    sing.singer = singer;  // also for S pressed later in the song
    if (!sing.on) return;
    begin_song(stage.view, true);
    stage.act.update_title();
}

std::string sing_song_stopped(const Stage& stage) {
    if (!sing.scoring) return "";
    std::string summary = end_song(stage.view, true);
    // The title named the song's level and the one chosen for the next.
    if (sing.level != sing.song_level) stage.act.update_title();
    return summary;
}

void sing_shutdown(const Stage& stage) {
    end_song(stage.view, false);
    mod_feed_stop();
    // The run is over; a new one (a test's) starts with it off, at normal.
    sing.on = false;
    sing.level = SCORE_LEVEL_NORMAL;
    sing.notice.clear();
}

void sing_set_level(const Stage& stage, int level) {
    if (level < 0 || level >= SCORE_LEVEL_COUNT || level == sing.level) return;
    sing.level = level;
    stage.act.update_title();
}

int sing_level() { return sing.level; }

std::string sing_caption_part() {
    std::string part, notes = sing.notice;
    if (sing.on) {
        // The level the song is scored at while one is, else the next one's.
        int shown = sing.scoring ? sing.song_level : sing.level;
        part = "score on";
        if (shown != SCORE_LEVEL_NORMAL) part += std::string(", ") + SCORE_LEVELS[shown].name;
        if (sing.scoring && sing.level != sing.song_level)
            notes += (notes.empty() ? "" : "; ") + std::string(SCORE_LEVELS[sing.level].name) + " from the next song";
    }
    if (!notes.empty()) part += (part.empty() ? "" : " ") + ("(" + notes + ")");
    return part;
}

bool sing_is_on() {
    return sing.on;
}
