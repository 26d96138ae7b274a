/*
 * Lays a song out as the bytes of a module and can save them to disk. The encoder appends to one
 * buffer in the order the format fixes: title, sample headers, order table, signature, patterns,
 * sample data. The limits noted beside the header's fields are the caller's to keep.
 */
#include "mod_writer.h"

#include <algorithm>
#include <cstdio>

namespace {

const uint16_t PERIODS[36] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  // C-1..B-1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  // C-2..B-2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,  // C-3..B-3
};

void put_text(std::vector<uint8_t>& out, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? text[i] : 0);
}

void put_be16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

}  // namespace

// Notes out of range take the nearest end's period: 40 gives 113.
uint16_t mod_period(int note) { return PERIODS[std::clamp(note, 0, 35)]; }

std::vector<uint8_t> mod_encode(const ModSong& song) {
    std::vector<uint8_t> out;
    put_text(out, song.title, 20);
    for (int i = 0; i < MOD_SAMPLES; ++i) {
        ModSample empty;
        const ModSample& s = i < static_cast<int>(song.samples.size()) ? song.samples[i] : empty;
        put_text(out, s.name, 22);
        // Lengths and loops are stored in 16-bit words, so 131070 bytes becomes 65535, the field's
        // maximum.
        put_be16(out, static_cast<uint32_t>(s.data.size() / 2));
        out.push_back(static_cast<uint8_t>(s.finetune & 0x0F));
        out.push_back(s.volume);
        put_be16(out, s.loop_length ? s.loop_start / 2 : 0);
        // A loop of one word at 0 means no loop.
        put_be16(out, s.loop_length ? s.loop_length / 2 : 1);
    }
    out.push_back(static_cast<uint8_t>(song.orders.size()));
    out.push_back(song.restart);
    uint8_t highest = 0;
    for (int i = 0; i < 128; ++i) {
        uint8_t p = i < static_cast<int>(song.orders.size()) ? song.orders[i] : 0;
        highest = std::max(highest, p);
        out.push_back(p);
    }
    put_text(out, "M.K.", 4);
    // Readers find the sample data by the highest order number, so orders {0, 5} with two patterns
    // write six, the last four blank.
    size_t pattern_count = std::max<size_t>(highest + 1u, song.patterns.size());
    for (size_t p = 0; p < pattern_count; ++p) {
        ModPattern empty{};
        const ModPattern& pat = p < song.patterns.size() ? song.patterns[p] : empty;
        for (const auto& row : pat.rows)
            for (const ModNote& n : row) {
                // The sample number is split over two bytes: sample 18 with period 428 (0x1AC)
                // gives 0x11, 0xAC, 0x2e, e being the effect.
                out.push_back(static_cast<uint8_t>((n.sample & 0xF0) | ((n.period >> 8) & 0x0F)));
                out.push_back(static_cast<uint8_t>(n.period));
                out.push_back(static_cast<uint8_t>(((n.sample & 0x0F) << 4) | (n.effect & 0x0F)));
                out.push_back(n.param);
            }
    }
    for (const ModSample& s : song.samples)
        for (int8_t b : s.data) out.push_back(static_cast<uint8_t>(b));
    return out;
}

bool mod_write_file(const std::string& path, const ModSong& song) {
    std::vector<uint8_t> bytes = mod_encode(song);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes buffered bytes and can fail itself; it comes first so that a short write
    // still closes the file.
    return std::fclose(f) == 0 && ok;
}
