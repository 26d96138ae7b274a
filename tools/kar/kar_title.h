// A karaoke file's title: its "@T" header lines (title, then artist),
// else a track name that names the song rather than the track.
#pragma once
#include <string>
#include <vector>

#include "midi_file.h"

// A name sequencers and notation programs give a track whatever the song:
// "control track", "Untitled", "Track 1", "Words", an instrument's name, a
// part's name as it stands or numbered ("Melody-1", "Bass 2"), a staff's
// label ("rh:").
bool kar_is_generic_track_name(const std::string& name);

// The title's bytes as the file has them, and in source where they came
// from ("the @T lines", "the first track's name", "the second track's
// name"); "" with source unchanged when the file names no title.
std::string kar_title_bytes(const MidiFile& midi, const std::vector<std::string>& headers,
                            std::string* source);
