// What the party and the score see of the play screen, and what they may
// ask of it. They sit above the lyrics, the catalogue and the player and
// below the app: the app's records and actions reach them only through a
// stage it hands to every hook. The view is the app's, filled as it calls a
// hook and again after every action it carries out for them, so it is
// never older than the last thing they asked for; they only read it.
#pragma once
#include <cstdint>
#include <string>

// Hear yourself: the echo on the singer's voice through the speakers.
enum StageEcho : uint8_t { STAGE_ECHO_OFF, STAGE_ECHO_ROOM, STAGE_ECHO_HALL };
constexpr int STAGE_MIC_LEVEL_MAX = 200;  // percent

struct StageView {
    bool record_mode = false;
    bool playing = false;
    // The catalogue as the song list holds it (console strings), and the
    // entry Play starts.
    int16_t song_count = 0;
    const char* const* song_titles = nullptr;
    const char* const* song_files = nullptr;  // module file names
    int16_t selected = 0;
    // The lyric list while a song plays: its lines (console strings), their
    // stamps in lyric time, and the current line (-1 before the first).
    int16_t line_count = 0;
    const char* const* lines = nullptr;
    const uint32_t* stamps = nullptr;
    int16_t current_line = -1;
    // What the controls and keys have set.
    int16_t key = 0;            // semitones
    int16_t tempo_percent = 100;
    int16_t volume_percent = 100;
    uint16_t channel_levels[4] = {255, 255, 255, 255};  // "Track 1".."Track 4", 0 muted
    // Hear yourself (the microphone through the speakers) and the scoring
    // level, as their flows have them; read only where the actions below
    // are filled.
    bool mic_on = false;
    int16_t mic_level_percent = 100;  // 0..STAGE_MIC_LEVEL_MAX
    uint8_t mic_echo = STAGE_ECHO_OFF;
    uint8_t score_level = 0;  // a row of the score's SCORE_LEVELS (score/score_rules.h)
    uint32_t ticks = 0;  // the tick count, reset as each song starts
    // The left button is down this pass: its click may have drawn over the
    // song list's region.
    bool button_down = false;
};

struct StageActions {
    // Sets the key, selects the catalogue entry as a click on its row
    // would, and plays it as Play does.
    void (*play_entry)(int16_t entry, int16_t key);
    void (*stop)();  // as Stop does
    // Why Play would end the program on the entry, with nothing playing (a
    // file missing, a module not of four channels, too little memory);
    // empty when it would play. Nothing is loaded or changed.
    std::string (*why_unplayable)(int16_t entry);
    // The volume stepped to the nearest step of percent, as the arrows step it.
    void (*set_volume)(int percent);
    void (*set_key)(int16_t key);  // as the key keys set it, heard at once
    // A part of the window title changed.
    void (*update_title)();
    // Hear yourself: on or off, the level (0..STAGE_MIC_LEVEL_MAX percent)
    // and a StageEcho, heard at once. Null where the player has no such
    // flow: the party's host page then shows no control for it.
    void (*set_mic)(bool on, int level_percent, uint8_t echo);
    // A row of SCORE_LEVELS, for the songs scored from the next on. Null:
    // the player has no scoring levels.
    void (*set_score_level)(uint8_t level);
};

struct Stage {
    const StageView& view;
    const StageActions& act;
};
