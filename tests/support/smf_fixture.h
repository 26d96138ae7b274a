// A small Standard MIDI File writer for the MIDI karaoke tests: events at
// absolute ticks become tracks with delta times, and chunks can be written
// raw so that a test can break them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SmfEvent {
    uint32_t tick = 0;
    std::string bytes;  // status and data, or FF type length data
};
using SmfTrack = std::vector<SmfEvent>;

// A variable-length number as the file stores it.
std::string smf_varlen(uint32_t value);
std::string smf_chunk(const std::string& id, const std::string& body);
// An MThd chunk: format, track count, division (ticks per quarter, or the
// SMPTE form when negative frames are given in the high byte).
std::string smf_header(int format, int tracks, uint16_t division);
// A track's MTrk chunk: the events in tick order (ties kept in order), with
// an end-of-track event after the last unless end_of_track is false.
std::string smf_track(SmfTrack events, bool end_of_track = true);
// A whole file: header then tracks.
std::string smf_file(const std::vector<SmfTrack>& tracks, uint16_t division = 480, int format = 1);

// A whole file (a real one, say) with a track added after its own, made
// format 1 so that it may hold them all.
std::string smf_with_track(const std::string& file, const SmfTrack& track);

SmfEvent smf_meta(uint32_t tick, uint8_t type, const std::string& data);
SmfEvent smf_tempo(uint32_t tick, uint32_t usec_per_quarter);
SmfEvent smf_program(uint32_t tick, int channel, int program);
SmfEvent smf_control(uint32_t tick, int channel, int controller, int value);
// A note-on at tick and its note-off (a note-on of velocity 0 when
// zero_velocity_off) length ticks later, channel 0..15.
void smf_note(SmfTrack& track, uint32_t tick, uint32_t length, int channel, int key,
              int velocity = 100, bool zero_velocity_off = false);
