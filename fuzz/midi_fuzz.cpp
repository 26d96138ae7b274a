// Any bytes as a MIDI karaoke file: the reader, then for a file it accepts
// the words (encoding, breaks, stamps) and the tune's choice, as show and
// import take them.
#include <cstdint>
#include <string>

#include "kar_tune.h"
#include "kar_words.h"
#include "midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MidiFile midi;
    std::string error;
    if (!midi_read(std::string(reinterpret_cast<const char*>(data), size), &midi, &error)) {
        if (error.empty()) __builtin_trap();  // every refusal says why
        return 0;
    }
    KarWordsOptions options;
    options.stem = "fuzz";
    KarWords words = kar_read_words(midi, options);
    for (const KarLine& line : words.lines)
        if (line.text.size() > KAR_LINE_BYTES) __builtin_trap();
    kar_choose_tune(midi, words, -1);
    midi_seconds_at(midi, midi.end_tick);
    return 0;
}
