// The demo songs' instruments, synthesised here so that no sample comes
// from anywhere else.
#pragma once
#include <vector>

#include "mod_writer.h"

// Sample numbers as the patterns use them (1-based, as in the module).
constexpr int SMP_LEAD = 1;
constexpr int SMP_PLUCK = 2;
constexpr int SMP_BASS = 3;
constexpr int SMP_KICK = 4;
constexpr int SMP_SNARE = 5;
constexpr int SMP_HAT = 6;
constexpr int SMP_SOFT_HAT = 7;

// MIDI pitch that each pitched sample sounds at note C-1 (module note 0):
// one waveform cycle is 32 or 64 bytes, and finetune +1 pulls the Amiga
// clock's slightly flat C up to within a few cents.
constexpr int LEAD_BASE_MIDI = 48;   // C-1 = C3
constexpr int PLUCK_BASE_MIDI = 48;  // C-1 = C3
constexpr int BASS_BASE_MIDI = 36;   // C-1 = C2
// Unpitched samples play at these module notes.
constexpr int KICK_NOTE = 12;  // C-2
constexpr int SNARE_NOTE = 12;
constexpr int HAT_NOTE = 24;  // C-3

std::vector<ModSample> synth_instruments();
