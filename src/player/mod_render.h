// The MOD player's inner functions over its shared record (mod_state.h):
// a context's start, the render callback and the timer feed, the settings
// and their history, a pass's key, and the module checks the main line and
// the scans share.
#pragma once
#include <xmp.h>

#include <cstdint>
#include <vector>

#include "player/mod_state.h"

// libxmp's internal effect codes, as its MOD loader stores them.
constexpr uint8_t MOD_FX_VOLSLIDE = 0x0a;
constexpr uint8_t MOD_FX_JUMP = 0x0b;
constexpr uint8_t MOD_FX_BREAK = 0x0d;
constexpr uint8_t MOD_FX_EXTENDED = 0x0e;
constexpr uint8_t MOD_EX_PATTERN_LOOP = 0x6;

// Starts a context's player for the module loaded in it, as every start
// must: rate, format, Protracker timing, no mutes, full levels. 0 on success.
int mod_start_context(xmp_context ctx);
// Prepares the render side for a module that was just started in pass 0.
void mod_render_reset();
// Renders the next tick of a pass with the levels and tempo given (silence
// once the module has run off its end).
void mod_pass_step(ModPass* pass, const SoundSettings& settings);
// The settings that apply at a tick, from the history.
SoundSettings mod_settings_at(const std::vector<SoundChange>& history, uint64_t tick);
// Notes where the lead's last tick lies in the stream and in the song.
void mod_note_heard_tick(const ModPass& pass);
// The settings the main line wants now.
SoundSettings mod_wanted_settings();
// Moves every note of a pass's module by key semitones from the file's own,
// within the notes the player can play.
void mod_pass_set_key(ModPass* pass, int key);
// Notes the notes of the module just loaded into pass 0 as the file has them.
void mod_keep_file_notes(const xmp_module* module);

// The audio stream's callback: fills frames frames of interleaved samples and
// feeds the timer handler for the audio that has been heard.
void mod_render(void* user, int16_t* out, int frames);
// The output's clock call: feeds the timer handler for the audio heard since.
void mod_render_clock(void* user);
// Readies a module just loaded for every context that plays it: samples
// kept inside their data, and effect A dropped from the events (the 5xy and
// 6xy slides stay) when skip_volume_slide is 1.
void mod_prepare_module(xmp_module* module, int16_t skip_volume_slide);

// Timer ticks due for this much audio at the rate (1193182/65536 Hz, exact).
uint64_t mod_ticks_for_frames(uint64_t frames, int rate);
// True when leaving (from_pos, from_row) for (to_pos, to_row) ran past the
// last order rather than following a jump or a loop.
bool mod_is_run_off(const xmp_module* module, int from_pos, int from_row, int to_pos, int to_row);
// True when leaving (from_pos, from_row) for (to_pos, to_row) is a pattern
// loop (E6x) turning back inside the same order.
bool mod_is_loop_back(const xmp_module* module, int from_pos, int from_row, int to_pos, int to_row);
