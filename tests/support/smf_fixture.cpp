#include "support/smf_fixture.h"

#include <algorithm>

// Seven bits a byte, the highest group first, with the top bit set on all but the last byte: 480
// becomes 83 60 in hex, and 0 is a single zero byte.
std::string smf_varlen(uint32_t value) {
    std::string bytes(1, char(value & 0x7F));
    while (value >>= 7) bytes.insert(bytes.begin(), char(0x80 | (value & 0x7F)));
    return bytes;
}

namespace {
// Keeps only the low count bytes, highest first: 500000 in three bytes is 07 A1 20.
std::string be(uint32_t value, int count) {
    std::string bytes;
    for (int i = count - 1; i >= 0; --i) bytes += char(value >> (8 * i) & 0xFF);
    return bytes;
}
}  // namespace

std::string smf_chunk(const std::string& id, const std::string& body) {
    return id + be(uint32_t(body.size()), 4) + body;
}

std::string smf_header(int format, int tracks, uint16_t division) {
    return smf_chunk("MThd", be(format, 2) + be(tracks, 2) + be(division, 2));
}

std::string smf_track(SmfTrack events, bool end_of_track) {
    // Sorting comes first because the deltas are unsigned and a step back would wrap. The list is
    // a copy, so the caller's order stays.
    std::stable_sort(events.begin(), events.end(),
                     [](const SmfEvent& a, const SmfEvent& b) { return a.tick < b.tick; });
    std::string body;
    uint32_t at = 0;
    for (const SmfEvent& event : events) {
        body += smf_varlen(event.tick - at) + event.bytes;
        at = event.tick;
    }
    // The length is given because the text starts with a zero byte, which would otherwise end it
    // at once.
    if (end_of_track) body += std::string("\x00\xFF\x2F\x00", 4);
    return smf_chunk("MTrk", body);
}

std::string smf_file(const std::vector<SmfTrack>& tracks, uint16_t division, int format) {
    std::string bytes = smf_header(format, int(tracks.size()), division);
    for (const SmfTrack& track : tracks) bytes += smf_track(track);
    return bytes;
}

std::string smf_with_track(const std::string& file, const SmfTrack& track) {
    std::string bytes = file + smf_track(track);
    int tracks = (uint8_t(bytes[10]) << 8 | uint8_t(bytes[11])) + 1;
    bytes[8] = 0, bytes[9] = 1;
    bytes[10] = char(tracks >> 8), bytes[11] = char(tracks & 0xFF);
    return bytes;
}

SmfEvent smf_meta(uint32_t tick, uint8_t type, const std::string& data) {
    return {tick, std::string{char(0xFF), char(type)} + smf_varlen(uint32_t(data.size())) + data};
}

SmfEvent smf_tempo(uint32_t tick, uint32_t usec_per_quarter) {
    return smf_meta(tick, 0x51, be(usec_per_quarter, 3));
}

SmfEvent smf_program(uint32_t tick, int channel, int program) {
    return {tick, std::string{char(0xC0 | channel), char(program)}};
}

SmfEvent smf_control(uint32_t tick, int channel, int controller, int value) {
    return {tick, std::string{char(0xB0 | channel), char(controller), char(value)}};
}

void smf_note(SmfTrack& track, uint32_t tick, uint32_t length, int channel, int key, int velocity,
              bool zero_velocity_off) {
    track.push_back({tick, std::string{char(0x90 | channel), char(key), char(velocity)}});
    if (zero_velocity_off)
        track.push_back({tick + length, std::string{char(0x90 | channel), char(key), char(0)}});
    else
        track.push_back({tick + length, std::string{char(0x80 | channel), char(key), char(64)}});
}
