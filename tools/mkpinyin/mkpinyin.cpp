// cantovo-mkpinyin: the initial letters of the Mandarin readings of every
// GB2312 character, as a C++ table for the play screen's search, made from
// the Unihan database's readings (Unihan_Readings.txt, read on standard
// input). Run by the build.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "console/lyric_text.h"
#include "console/text_fold.h"

namespace {

constexpr const char* USAGE =
    "Usage: cantovo-mkpinyin OUTPUT.cpp < Unihan_Readings.txt\n"
    "\n"
    "Writes the table of the initial letters of the Mandarin readings of the\n"
    "GB2312 characters (bytes 0xB0..0xF7, then 0xA1..0xFE), one bit a letter.\n";

// GB2312's characters: 72 rows of 94, the last row of the first level
// (0xD7) five short.
constexpr int LEAD_FIRST = 0xB0, LEAD_LAST = 0xF7;
constexpr int TRAIL_FIRST = 0xA1, TRAIL_LAST = 0xFE;
constexpr int TRAILS = TRAIL_LAST - TRAIL_FIRST + 1;

// The readings of today's language: the common reading and those of the
// two modern dictionaries, and the frequency list's. Hanyu Da Zidian's
// readings, many of them classical, count only for a character with none.
const char* const MODERN_FIELDS[] = {"kMandarin", "kXHC1983", "kTGHZ2013", "kHanyuPinlu"};
constexpr const char* CLASSICAL_FIELD = "kHanyuPinyin";

struct Initials {
    uint32_t modern = 0;
    uint32_t classical = 0;
};

// The letter a reading starts with, as a bit; 0 when it starts with none.
uint32_t initial_bit(const std::string& reading) {
    std::string folded = con_fold(reading);
    if (folded.empty() || folded[0] < 'a' || folded[0] > 'z') return 0;
    return uint32_t{1} << (folded[0] - 'a');
}

// A field's value: readings apart by spaces, each perhaps after dictionary
// places and a colon ("0121.040:cháng"), several after one colon apart by
// commas ("20811.060:háng,xíng"), or with a count ("zhǎng(1879)").
uint32_t initials_of(const std::string& value) {
    uint32_t bits = 0;
    size_t p = 0;
    while (p < value.size()) {
        size_t end = value.find(' ', p);
        if (end == std::string::npos) end = value.size();
        std::string token = value.substr(p, end - p);
        p = end + 1;
        size_t colon = token.rfind(':');
        if (colon != std::string::npos) token = token.substr(colon + 1);
        size_t q = 0;
        while (q <= token.size()) {
            size_t comma = token.find(',', q);
            if (comma == std::string::npos) comma = token.size();
            std::string reading = token.substr(q, comma - q);
            size_t count = reading.find('(');
            if (count != std::string::npos) reading.resize(count);
            bits |= initial_bit(reading);
            q = comma + 1;
        }
    }
    return bits;
}

bool is_modern(const std::string& field) {
    for (const char* f : MODERN_FIELDS)
        if (field == f) return true;
    return false;
}

std::map<char32_t, Initials> read_readings(std::istream& in) {
    std::map<char32_t, Initials> readings;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("U+", 0) != 0) continue;
        size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        if (tab1 == std::string::npos || tab2 == std::string::npos) continue;
        std::string field = line.substr(tab1 + 1, tab2 - tab1 - 1);
        bool modern = is_modern(field);
        if (!modern && field != CLASSICAL_FIELD) continue;
        char32_t code = static_cast<char32_t>(std::stoul(line.substr(2, tab1 - 2), nullptr, 16));
        uint32_t bits = initials_of(line.substr(tab2 + 1));
        (modern ? readings[code].modern : readings[code].classical) |= bits;
    }
    return readings;
}

// The character of a GB2312 pair, or 0 where the slot is empty.
char32_t character_of(int lead, int trail) {
    std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
    std::vector<ConTextLoss> losses;
    std::string utf8 = con_string_to_utf8(pair, 0, losses);
    if (!losses.empty()) return 0;
    std::u32string decoded = con_decode_utf8(utf8);
    return decoded.size() == 1 ? decoded[0] : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    std::map<char32_t, Initials> readings = read_readings(std::cin);
    if (readings.empty()) {
        std::fprintf(stderr, "cantovo-mkpinyin: no readings on standard input\n");
        return 1;
    }
    std::vector<uint32_t> table;
    int characters = 0, unread = 0;
    for (int lead = LEAD_FIRST; lead <= LEAD_LAST; ++lead) {
        for (int trail = TRAIL_FIRST; trail <= TRAIL_LAST; ++trail) {
            char32_t c = character_of(lead, trail);
            uint32_t bits = 0;
            if (c != 0) {
                ++characters;
                auto it = readings.find(c);
                if (it != readings.end())
                    bits = it->second.modern ? it->second.modern : it->second.classical;
                if (bits == 0) ++unread;
            }
            table.push_back(bits);
        }
    }
    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "// Made by cantovo-mkpinyin: the initial letters of the Mandarin readings of\n"
                 "// the GB2312 characters, bit 0 for 'a' to bit 25 for 'z', in the order of\n"
                 "// their codes. This is data of the Unicode Character Database, modified: it\n"
                 "// keeps only the first letter of each reading of the fields kMandarin,\n"
                 "// kXHC1983, kTGHZ2013 and kHanyuPinlu (kHanyuPinyin for a character with\n"
                 "// none) of Unihan_Readings.txt. Copyright (c) 1991-2022 Unicode, Inc.;\n"
                 "// distributed under the terms of use in packaging/copyright.\n"
                 "#include <cstdint>\n\n"
                 "extern const uint32_t CON_PINYIN_TABLE[%zu];\n"
                 "const uint32_t CON_PINYIN_TABLE[%zu] = {",
                 table.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i)
        std::fprintf(out, "%s0x%07X,", i % 8 == 0 ? "\n    " : " ",
                     static_cast<unsigned>(table[i]));
    std::fprintf(out, "\n};\n");
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(stderr, "cantovo-mkpinyin: %d characters, %d without a reading, %d slots\n",
                 characters, unread, TRAILS * (LEAD_LAST - LEAD_FIRST + 1));
    return 0;
}
