// The Standard MIDI File reader: chunks, variable-length numbers, running
// status, and the pairing of note-ons with their note-offs.
#include "midi_file.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>

namespace {

// A cursor over one track chunk. Both pos and end count from the start of the whole file, and
// reads are checked against end rather than the size of bytes, so a damaged track cannot run on
// into the next chunk. The string is held by reference and must outlive the reader.
struct Reader {
    const std::string& bytes;
    size_t pos;
    size_t end;
};

// Takes the highest byte first and checks no bounds: the caller makes sure that count bytes, at
// most four, stand at pos. The cast to uint8_t matters where char is signed, since a byte such as
// 0xE0 would otherwise fill the upper bits with ones. The bytes 07 A1 20 give 500000.
uint32_t be_number(const std::string& bytes, size_t pos, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | static_cast<uint8_t>(bytes[pos + i]);
    return value;
}

// A variable-length number: at most four bytes of seven bits.
bool read_varlen(Reader& r, uint32_t* value) {
    *value = 0;
    // Each byte adds seven bits below those already read, and a clear high bit marks the last one:
    // 81 48 gives 1 * 128 + 72 = 200. Four bytes reach at most 0x0FFFFFFF.
    for (int i = 0; i < 4; ++i) {
        if (r.pos >= r.end) return false;
        uint8_t byte = static_cast<uint8_t>(r.bytes[r.pos++]);
        *value = *value << 7 | (byte & 0x7F);
        if (!(byte & 0x80)) return true;
    }
    // The fourth byte still asked for another. As with a number cut off by the end of the track,
    // *value then holds a partial result that must not be used.
    return false;
}

// What read_track remembers between events. It starts afresh for each track, so a note-off ends
// notes of its own track only, and a bank chosen on one track does not reach a program change on
// another.
struct TrackState {
    // Note-ons waiting for their note-off, by channel and key; a repeated
    // note-on of a sounding key stacks (first on, first off).
    std::map<std::pair<int, int>, std::vector<MidiNote>> sounding;
    std::array<uint8_t, MIDI_CHANNELS> bank{};
};

// Moves the oldest sounding note of this channel and key to the file's list, with its end filled
// in. A note-off with nothing sounding is ignored. Notes arrive in the order they end, not the
// order they start, which is why midi_read sorts them afterwards.
void note_off(TrackState& state, MidiFile* out, int channel, int key, uint32_t tick) {
    auto found = state.sounding.find({channel, key});
    if (found == state.sounding.end() || found->second.empty()) return;
    // Copied before the erase, which would otherwise destroy or overwrite the note being finished.
    MidiNote note = found->second.front();
    found->second.erase(found->second.begin());
    note.end = tick;
    out->notes.push_back(note);
}

// Tracks count from 0 in the data and from 1 in messages.
std::string track_phrase(int track, const char* what) {
    return "track " + std::to_string(track + 1) + " " + what;
}

bool read_track(Reader r, int track, MidiFile* out, std::string* error) {
    TrackState state;
    uint32_t tick = 0;
    uint8_t status = 0;
    bool named = false;
    int8_t prefix = -1;  // the channel prefix in force, until a channel event
    out->track_names.emplace_back();
    while (r.pos < r.end) {
        uint32_t delta;
        if (!read_varlen(r, &delta)) {
            *error = track_phrase(track, "has a bad variable-length number");
            return false;
        }
        if (uint64_t(tick) + delta > 0xFFFFFFFu) {
            *error = track_phrase(track, "runs too long");
            return false;
        }
        tick += delta;
        if (r.pos >= r.end) {
            *error = track_phrase(track, "ends inside an event");
            return false;
        }
        uint8_t byte = static_cast<uint8_t>(r.bytes[r.pos]);
        if (byte & 0x80) {
            r.pos += 1;
            if (byte < 0xF0) status = byte;
        } else if (status == 0) {
            *error = track_phrase(track, "has data bytes with no status");
            return false;
        } else {
            byte = status;  // running status
        }
        if (byte == 0xFF) {
            if (r.pos >= r.end) {
                *error = track_phrase(track, "ends inside an event");
                return false;
            }
            uint8_t type = static_cast<uint8_t>(r.bytes[r.pos++]);
            uint32_t length;
            if (!read_varlen(r, &length)) {
                *error = track_phrase(track, "has a bad variable-length number");
                return false;
            }
            if (length > r.end - r.pos) {
                *error = track_phrase(track, "has an event running past its end");
                return false;
            }
            std::string data = r.bytes.substr(r.pos, length);
            r.pos += length;
            if (type == MIDI_META_END_OF_TRACK) break;
            if (type >= MIDI_META_TEXT && type <= MIDI_META_CUE_POINT) {
                out->texts.push_back({tick, uint16_t(track), type, data, prefix});
                if (type == MIDI_META_TRACK_NAME && !named) {
                    out->track_names.back() = data;
                    named = true;
                }
            } else if (type == MIDI_META_CHANNEL_PREFIX && length == 1) {
                prefix = int8_t(data[0] & 0x0F);
            } else if (type == MIDI_META_TEMPO && length == 3) {
                uint32_t usec = be_number(data, 0, 3);
                if (usec > 0) out->tempos.push_back({tick, usec});
            }
            out->end_tick = std::max(out->end_tick, tick);
            continue;
        }
        if (byte == 0xF0 || byte == 0xF7) {
            uint32_t length;
            if (!read_varlen(r, &length)) {
                *error = track_phrase(track, "has a bad variable-length number");
                return false;
            }
            if (length > r.end - r.pos) {
                *error = track_phrase(track, "has an event running past its end");
                return false;
            }
            r.pos += length;
            out->end_tick = std::max(out->end_tick, tick);
            continue;
        }
        if (byte >= 0xF0) {
            *error = track_phrase(track, "has an unknown system event");
            return false;
        }
        int kind = byte >> 4, channel = byte & 0x0F;
        prefix = -1;
        size_t data_count = (kind == 0xC || kind == 0xD) ? 1 : 2;
        if (data_count > r.end - r.pos) {
            *error = track_phrase(track, "ends inside an event");
            return false;
        }
        uint8_t a = static_cast<uint8_t>(r.bytes[r.pos]) & 0x7F;
        uint8_t b = data_count > 1 ? static_cast<uint8_t>(r.bytes[r.pos + 1]) & 0x7F : 0;
        r.pos += data_count;
        out->end_tick = std::max(out->end_tick, tick);
        if (kind == 0x9 && b > 0) {
            // A key struck again while it sounds ends the earlier note.
            note_off(state, out, channel, a, tick);
            MidiNote note;
            note.start = tick;
            note.channel = uint8_t(channel);
            note.key = a;
            note.velocity = b;
            note.track = uint16_t(track);
            state.sounding[{channel, a}].push_back(note);
        } else if (kind == 0x8 || kind == 0x9) {
            note_off(state, out, channel, a, tick);
        } else if (kind == 0xB) {
            if (a == 0) state.bank[channel] = b;
            if (a == 0 || a == 7 || a == 10 || a == 11 || a == 64)
                out->controls.push_back({tick, uint8_t(channel), a, b});
        } else if (kind == 0xC) {
            out->programs.push_back({tick, uint8_t(channel), a, state.bank[channel]});
        }
    }
    // Notes still sounding end with their track.
    for (auto& [key, notes] : state.sounding)
        for (MidiNote note : notes) {
            note.end = tick;
            out->notes.push_back(note);
        }
    out->end_tick = std::max(out->end_tick, tick);
    return true;
}

}  // namespace

// Reads the header, then the track chunks, then sorts the merged lists and builds the tempo map,
// in that order since each step needs the one before. *out is cleared first and filled as reading
// goes on, so after a false return its contents are incomplete and only *error is of use.
bool midi_read(const std::string& bytes, MidiFile* out, std::string* error) {
    *out = MidiFile{};
    size_t pos = 0;
    // Some files carry a RIFF wrapper ("RMID") around the MThd chunk.
    if (bytes.size() >= 20 && bytes.compare(0, 4, "RIFF") == 0 &&
        bytes.compare(8, 4, "RMID") == 0) {
        // The search starts after the twelve bytes of the wrapper's own header. When nothing is
        // found pos stays 0, and the check below fails on "RIFF".
        size_t found = bytes.find("MThd", 12);
        if (found != std::string::npos) pos = found;
    }
    // Fourteen bytes are the chunk's name, its length and the three two-byte fields, all of which
    // are read below without further checks.
    if (bytes.size() < pos + 14 || bytes.compare(pos, 4, "MThd") != 0) {
        *error = "no MThd header";
        return false;
    }
    uint32_t header_length = be_number(bytes, pos + 4, 4);
    // A header longer than six bytes is accepted; the extra bytes are stepped over by its declared
    // length.
    if (header_length < 6 || header_length > bytes.size() - pos - 8) {
        *error = "the MThd header is cut off";
        return false;
    }
    out->format = int(be_number(bytes, pos + 8, 2));
    int declared_tracks = int(be_number(bytes, pos + 10, 2));
    uint16_t division = uint16_t(be_number(bytes, pos + 12, 2));
    if (out->format == 2) {
        *error = "format 2 (independent songs in one file) is not supported";
        return false;
    }
    if (out->format > 2) {
        *error = "unknown format " + std::to_string(out->format);
        return false;
    }
    if (division & 0x8000) {
        // The high byte is the frame rate as a negative number, the low byte the ticks in a frame.
        // A division of 0xE728 has 0xE7 = -25, so 25 frames of 40 ticks, or 1000 ticks a second.
        int fps = -int(int8_t(division >> 8));
        out->smpte_fps = fps;
        out->ticks_per_frame = division & 0xFF;
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || out->ticks_per_frame == 0) {
            *error = "bad SMPTE division";
            return false;
        }
    } else {
        out->ticks_per_quarter = division;
        // Zero must not get through: the time functions below take zero ticks per quarter to mean
        // SMPTE timing.
        if (division == 0) {
            *error = "zero ticks per quarter note";
            return false;
        }
    }
    pos += 8 + header_length;
    int track = 0;
    // A header that declares no tracks still gets one read. Chunks after the declared number of
    // tracks are left alone.
    while (pos + 8 <= bytes.size() && track < std::max(declared_tracks, 1)) {
        uint32_t length = be_number(bytes, pos + 4, 4);
        // Chunks of other kinds are stepped over and not counted as tracks, though they too must
        // fit in the file.
        bool is_track = bytes.compare(pos, 4, "MTrk") == 0;
        if (length > bytes.size() - pos - 8) {
            *error = is_track ? track_phrase(track, "runs past the end of the file")
                              : "a chunk runs past the end of the file";
            return false;
        }
        if (is_track) {
            Reader r{bytes, pos + 8, pos + 8 + length};
            if (!read_track(r, track, out, error)) return false;
            track += 1;
        }
        // Moves by the chunk's declared length, not to where read_track stopped, so bytes after an
        // end-of-track event do not shift the next chunk.
        pos += 8 + length;
    }
    // One to seven bytes are left while tracks are still owed. Once all declared tracks have been
    // read, such leftovers are ignored.
    if (pos < bytes.size() && pos + 8 > bytes.size() && track < declared_tracks) {
        *error = "a chunk header is cut off";
        return false;
    }
    // Fewer tracks than the header declares: the file was cut off between
    // two chunks, and what the missing tracks played would be lost unsaid.
    if (track > 0 && track < declared_tracks) {
        *error = "the file is cut off: " + std::to_string(track) + " of the " +
                 std::to_string(declared_tracks) + " tracks its header declares";
        return false;
    }
    out->track_count = track;
    // Reached when the file holds no track chunk at all, a case the check above lets pass.
    if (track == 0) {
        *error = "no tracks";
        return false;
    }
    if (out->notes.empty()) {
        *error = "no notes";
        return false;
    }
    // Notes that start together are ordered by channel and then key, so their order does not
    // depend on which ended first.
    auto by_time = [](const MidiNote& x, const MidiNote& y) {
        return std::tie(x.start, x.channel, x.key) < std::tie(y.start, y.channel, y.key);
    };
    std::stable_sort(out->notes.begin(), out->notes.end(), by_time);
    // The lists were filled track by track. A stable sort merges them by time and keeps reading
    // order among changes at the same tick.
    std::stable_sort(out->programs.begin(), out->programs.end(),
                     [](const MidiProgram& x, const MidiProgram& y) { return x.tick < y.tick; });
    std::stable_sort(out->controls.begin(), out->controls.end(),
                     [](const MidiControl& x, const MidiControl& y) { return x.tick < y.tick; });
    std::stable_sort(out->texts.begin(), out->texts.end(),
                     [](const MidiText& x, const MidiText& y) {
                         // Within one tick and track the file's order survives. kar_unstack_verses
                         // depends on that, since the order of syllables at a tick tells which
                         // verse each belongs to.
                         return std::tie(x.tick, x.track) < std::tie(y.tick, y.track);
                     });
    std::stable_sort(out->tempos.begin(), out->tempos.end(),
                     [](const MidiTempo& x, const MidiTempo& y) { return x.tick < y.tick; });
    // The map must begin at tick 0, or the ticks before the first tempo change would have no
    // entry. This test needs the sorted list.
    if (out->tempos.empty() || out->tempos.front().tick != 0)
        out->tempos.insert(out->tempos.begin(), MidiTempo{0, MIDI_DEFAULT_USEC_PER_QUARTER});
    // Of several tempos at one tick the last read counts.
    std::vector<MidiTempo> tempos;
    for (const MidiTempo& tempo : out->tempos) {
        // The stable sort left equal ticks in reading order, so overwriting keeps the later one.
        // It also leaves ticks strictly rising.
        if (!tempos.empty() && tempos.back().tick == tempo.tick)
            tempos.back() = tempo;
        else
            tempos.push_back(tempo);
    }
    // Each entry gets the time before it as a sum of ticks times microseconds, not yet divided by
    // ticks per quarter, so nothing is rounded. With 500000 from tick 0 and a change at tick 480,
    // the second entry gets 240000000. Ticks under 2^28 and file tempos under 2^24 keep the sum
    // far inside 64 bits.
    uint64_t sum = 0;
    for (size_t i = 1; i < tempos.size(); ++i) {
        sum += uint64_t(tempos[i].tick - tempos[i - 1].tick) * tempos[i - 1].usec_per_quarter;
        tempos[i].usec_ticks_before = sum;
    }
    out->tempos = tempos;
    return true;
}

// Gives the time of a tick in seconds as an unreduced fraction of whole numbers, so that
// kar_player_tick can round up to the player's clock without floating-point error. With SMPTE
// timing the tempos play no part: at 29 frames and 40 ticks a frame, tick 1200 is 1201200 /
// 1200000 = 1.001 seconds.
void midi_time_fraction(const MidiFile& midi, uint32_t tick, uint64_t* numerator,
                        uint64_t* denominator) {
    if (midi.ticks_per_quarter == 0) {
        // 29 stands for 29.97 frames a second, 30000 / 1001.
        bool drop = midi.smpte_fps == 29;
        *numerator = uint64_t(tick) * (drop ? 1001 : 1);
        *denominator = uint64_t(midi.ticks_per_frame) * (drop ? 30000 : midi.smpte_fps);
        // midi_read refuses a file with zero ticks per frame; this keeps the fraction valid for a
        // MidiFile filled in some other way.
        if (*denominator == 0) *denominator = 1;
        return;
    }
    // The last tempo at or before the tick.
    auto after = std::upper_bound(midi.tempos.begin(), midi.tempos.end(), tick,
                                  [](uint32_t t, const MidiTempo& tempo) { return t < tempo.tick; });
    MidiTempo from;  // the default tempo from the start, for a map without one at tick 0
    // upper_bound finds the first tempo after the tick, so the one before it is in force,
    // including one exactly at the tick. With 480 ticks a quarter, 500000 from tick 0 and 600000
    // from tick 480, tick 960 gives 240000000 + 480 * 600000 = 528000000 over 480000000, which is
    // 1.1 seconds.
    if (after != midi.tempos.begin()) from = *(after - 1);
    *numerator = from.usec_ticks_before + uint64_t(tick - from.tick) * from.usec_per_quarter;
    *denominator = uint64_t(midi.ticks_per_quarter) * 1000000;
}

// The same time as a double, for measuring lengths such as the pauses in build_lines. Stamps on
// the player's clock go through the fraction instead.
double midi_seconds_at(const MidiFile& midi, uint32_t tick) {
    if (midi.ticks_per_quarter == 0) {
        // The rounded rate 29.97 differs from the 30000 / 1001 used in the fraction by about one
        // part in a million.
        double fps = midi.smpte_fps == 29 ? 29.97 : midi.smpte_fps;
        if (fps <= 0 || midi.ticks_per_frame <= 0) return 0;
        return tick / (fps * midi.ticks_per_frame);
    }
    uint64_t numerator, denominator;
    midi_time_fraction(midi, tick, &numerator, &denominator);
    return double(numerator) / double(denominator);
}

namespace {
// Indexed by the program number as the file stores it, from 0, while printed General MIDI lists
// count from 1: Violin is 40 here. The position is the meaning, so adding or leaving out a name
// would shift all those after it.
constexpr const char* GM_PROGRAMS[128] = {"Acoustic Grand Piano",
                                          "Bright Acoustic Piano",
                                          "Electric Grand Piano",
                                          "Honky-tonk Piano",
                                          "Electric Piano 1",
                                          "Electric Piano 2",
                                          "Harpsichord",
                                          "Clavinet",
                                          "Celesta",
                                          "Glockenspiel",
                                          "Music Box",
                                          "Vibraphone",
                                          "Marimba",
                                          "Xylophone",
                                          "Tubular Bells",
                                          "Dulcimer",
                                          "Drawbar Organ",
                                          "Percussive Organ",
                                          "Rock Organ",
                                          "Church Organ",
                                          "Reed Organ",
                                          "Accordion",
                                          "Harmonica",
                                          "Tango Accordion",
                                          "Acoustic Guitar (nylon)",
                                          "Acoustic Guitar (steel)",
                                          "Electric Guitar (jazz)",
                                          "Electric Guitar (clean)",
                                          "Electric Guitar (muted)",
                                          "Overdriven Guitar",
                                          "Distortion Guitar",
                                          "Guitar Harmonics",
                                          "Acoustic Bass",
                                          "Electric Bass (finger)",
                                          "Electric Bass (pick)",
                                          "Fretless Bass",
                                          "Slap Bass 1",
                                          "Slap Bass 2",
                                          "Synth Bass 1",
                                          "Synth Bass 2",
                                          "Violin",
                                          "Viola",
                                          "Cello",
                                          "Contrabass",
                                          "Tremolo Strings",
                                          "Pizzicato Strings",
                                          "Orchestral Harp",
                                          "Timpani",
                                          "String Ensemble 1",
                                          "String Ensemble 2",
                                          "Synth Strings 1",
                                          "Synth Strings 2",
                                          "Choir Aahs",
                                          "Voice Oohs",
                                          "Synth Voice",
                                          "Orchestra Hit",
                                          "Trumpet",
                                          "Trombone",
                                          "Tuba",
                                          "Muted Trumpet",
                                          "French Horn",
                                          "Brass Section",
                                          "Synth Brass 1",
                                          "Synth Brass 2",
                                          "Soprano Sax",
                                          "Alto Sax",
                                          "Tenor Sax",
                                          "Baritone Sax",
                                          "Oboe",
                                          "English Horn",
                                          "Bassoon",
                                          "Clarinet",
                                          "Piccolo",
                                          "Flute",
                                          "Recorder",
                                          "Pan Flute",
                                          "Blown Bottle",
                                          "Shakuhachi",
                                          "Whistle",
                                          "Ocarina",
                                          "Lead 1 (square)",
                                          "Lead 2 (sawtooth)",
                                          "Lead 3 (calliope)",
                                          "Lead 4 (chiff)",
                                          "Lead 5 (charang)",
                                          "Lead 6 (voice)",
                                          "Lead 7 (fifths)",
                                          "Lead 8 (bass + lead)",
                                          "Pad 1 (new age)",
                                          "Pad 2 (warm)",
                                          "Pad 3 (polysynth)",
                                          "Pad 4 (choir)",
                                          "Pad 5 (bowed)",
                                          "Pad 6 (metallic)",
                                          "Pad 7 (halo)",
                                          "Pad 8 (sweep)",
                                          "FX 1 (rain)",
                                          "FX 2 (soundtrack)",
                                          "FX 3 (crystal)",
                                          "FX 4 (atmosphere)",
                                          "FX 5 (brightness)",
                                          "FX 6 (goblins)",
                                          "FX 7 (echoes)",
                                          "FX 8 (sci-fi)",
                                          "Sitar",
                                          "Banjo",
                                          "Shamisen",
                                          "Koto",
                                          "Kalimba",
                                          "Bagpipe",
                                          "Fiddle",
                                          "Shanai",
                                          "Tinkle Bell",
                                          "Agogo",
                                          "Steel Drums",
                                          "Woodblock",
                                          "Taiko Drum",
                                          "Melodic Tom",
                                          "Synth Drum",
                                          "Reverse Cymbal",
                                          "Guitar Fret Noise",
                                          "Breath Noise",
                                          "Seashore",
                                          "Bird Tweet",
                                          "Telephone Ring",
                                          "Helicopter",
                                          "Applause",
                                          "Gunshot"};
}  // namespace

const char* midi_program_name(int program) {
    // A program of -1, which KarChannelFigures uses for a channel without a program change, gives
    // "?" like other numbers out of range. The text is static, so the caller does not free it.
    return program >= 0 && program < 128 ? GM_PROGRAMS[program] : "?";
}
