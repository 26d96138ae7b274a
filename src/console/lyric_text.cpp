#include "console/lyric_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace {

// iconv descriptors, opened on first use and kept for the run.
iconv_t to_gb2312 = reinterpret_cast<iconv_t>(-1);
iconv_t from_gb2312 = reinterpret_cast<iconv_t>(-1);
iconv_t from_cp437 = reinterpret_cast<iconv_t>(-1);

bool is_open(iconv_t cd) {
    return cd != reinterpret_cast<iconv_t>(-1);
}

// A failed open leaves cd at -1, so the next call tries again; convert refuses such a descriptor,
// and the callers then treat the character as unconvertible.
iconv_t open_once(iconv_t& cd, const char* to, const char* from) {
    if (!is_open(cd)) cd = iconv_open(to, from);
    return cd;
}

// Converts in whole; false on any failure (the state is reset either way).
bool convert(iconv_t cd, const char* in, size_t in_size, std::string& out) {
    if (!is_open(cd)) return false;
    char buffer[16];
    char* in_p = const_cast<char*>(in);
    char* out_p = buffer;
    size_t out_left = sizeof buffer;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t done = iconv(cd, &in_p, &in_size, &out_p, &out_left);
    // iconv counts in_size down as it reads. It returns -1 for an invalid or cut-off character,
    // which is how lyt_decode learns that a lead byte needs its second byte.
    if (done == static_cast<size_t>(-1) || in_size != 0) return false;
    out.assign(buffer, static_cast<size_t>(out_p - buffer));
    return true;
}

// Length of the UTF-8 sequence at p and its code point; 0 when invalid
// (overlong forms, surrogates and values past U+10FFFF included).
size_t utf8_sequence(std::string_view bytes, size_t p, char32_t* character) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = byte(p);
    if (lead < 0x80) {
        *character = lead;
        return 1;
    }
    size_t length;
    char32_t value, minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (p + length > bytes.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(p + i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(p + i) & 0x3F);
    }
    // Example: E2 82 AC starts as 0x2, grows to 0x82, then to 0x20AC, which is at least 0x800 and
    // passes. E0 80 80 gives 0, below 0x800, and is refused.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *character = value;
    return length;
}

// Code page 437 at 0x81..0x9F: single-byte characters of the console; 0x80
// is the colour swap and 0xA0 up begin GB2312 pairs.
constexpr char32_t CP437_HIGH[] = {0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA,
                                   0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9,
                                   0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF,
                                   0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192};

// The console byte of a single-byte character above ASCII, or 0.
unsigned char cp437_byte(char32_t c) {
    // The index carries the byte: é (U+00E9) is at index 1 and gives 0x82. Results start at 0x81,
    // so 0 is free to mean none.
    for (size_t i = 0; i < sizeof CP437_HIGH / sizeof CP437_HIGH[0]; ++i)
        if (CP437_HIGH[i] == c) return static_cast<unsigned char>(0x81 + i);
    return 0;
}

// Shifts fix the byte order the UTF-32LE descriptor expects, whatever the host's own order.
void put_utf32le(char32_t c, char* out) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((c >> (8 * i)) & 0xFF);
}

}  // namespace

bool con_is_utf8(std::string_view bytes) {
    char32_t c;
    for (size_t p = 0; p < bytes.size();) {
        size_t length = utf8_sequence(bytes, p, &c);
        if (length == 0) return false;
        p += length;
    }
    return true;
}

std::u32string con_decode_utf8(std::string_view bytes) {
    std::u32string text;
    char32_t c;
    for (size_t p = 0; p < bytes.size();) {
        size_t length = utf8_sequence(bytes, p, &c);
        if (length == 0) {
            text.push_back(CON_BAD_BYTE | static_cast<unsigned char>(bytes[p]));
            ++p;
        } else {
            text.push_back(c);
            p += length;
        }
    }
    return text;
}

std::u32string con_decode(std::string_view bytes, const char* encoding) {
    std::u32string text;
    iconv_t cd = iconv_open("UTF-32LE", encoding);
    for (size_t p = 0; p < bytes.size();) {
        unsigned char lead = static_cast<unsigned char>(bytes[p]);
        if (lead < 0x80) {
            text.push_back(lead);
            ++p;
            continue;
        }
        // Characters are one or two bytes; take the shortest that converts.
        std::string out;
        size_t used = 0;
        for (size_t length = 1; length <= 2 && p + length <= bytes.size(); ++length) {
            if (convert(cd, bytes.data() + p, length, out) && out.size() == 4) {
                used = length;
                break;
            }
        }
        if (used == 0) {
            text.push_back(CON_BAD_BYTE | lead);
            ++p;
            continue;
        }
        char32_t c = 0;
        for (int i = 3; i >= 0; --i) c = (c << 8) | static_cast<unsigned char>(out[i]);
        text.push_back(c);
        p += used;
    }
    if (is_open(cd)) iconv_close(cd);
    return text;
}

std::u32string con_decode_gbk(std::string_view bytes) {
    return con_decode(bytes, "GBK");
}

std::string con_utf16_to_utf8(std::string_view bytes, bool little_endian) {
    auto unit = [&](size_t i) {
        auto lo = static_cast<unsigned char>(bytes[little_endian ? i : i + 1]);
        auto hi = static_cast<unsigned char>(bytes[little_endian ? i + 1 : i]);
        return static_cast<char32_t>(hi << 8 | lo);
    };
    std::string out;
    size_t p = 0;
    for (; p + 1 < bytes.size(); p += 2) {
        char32_t c = unit(p);
        if (c >= 0xD800 && c <= 0xDBFF && p + 3 < bytes.size() && unit(p + 2) >= 0xDC00 &&
            unit(p + 2) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(p + 2) - 0xDC00);
            p += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        out += con_utf8_of(c);
    }
    if (p < bytes.size()) out += con_utf8_of(0xFFFD);  // an odd byte at the end
    return out;
}

std::string con_utf8_of(char32_t c) {
    std::string out;
    if (c & CON_BAD_BYTE) return out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string con_string_from_text(std::u32string_view text, int line,
                                 std::vector<ConTextLoss>& losses) {
    iconv_t cd = open_once(to_gb2312, "GB2312", "UTF-32LE");
    std::string out;
    for (char32_t c : text) {
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        if (unsigned char single = cp437_byte(c)) {
            out += static_cast<char>(single);
            continue;
        }
        std::string pair;
        char in[4];
        put_utf32le(c, in);
        bool ok = !(c & CON_BAD_BYTE) && convert(cd, in, 4, pair) && pair.size() == 2 &&
                  static_cast<unsigned char>(pair[0]) >= 0xA1 &&
                  static_cast<unsigned char>(pair[1]) >= 0xA1;
        if (ok) {
            out += pair;
        } else {
            out += '?';
            losses.push_back({line, c});
        }
    }
    return out;
}

std::string con_string_to_utf8(std::string_view line, int line_number,
                               std::vector<ConTextLoss>& losses) {
    iconv_t gb = open_once(from_gb2312, "UTF-8", "GB2312");
    iconv_t cp437 = open_once(from_cp437, "UTF-8", "CP437");
    std::string out;
    for (size_t p = 0; p < line.size(); ++p) {
        unsigned char b = static_cast<unsigned char>(line[p]);
        std::string converted;
        if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
        } else if (b == 0x80) {
            // a colour swap: shows nothing
        } else if (b > 0x80 && b < 0xA0 && convert(cp437, line.data() + p, 1, converted)) {
            out += converted;
        } else if (b >= 0xA0 && p + 1 < line.size() && convert(gb, line.data() + p, 2, converted)) {
            out += converted;
            ++p;
        } else {
            out += '?';
            losses.push_back({line_number, CON_BAD_BYTE | b});
            if (b >= 0xA0 && p + 1 < line.size()) ++p;  // the pair shows as one character
        }
    }
    return out;
}

std::string con_describe_char(char32_t c) {
    char text[64];
    if (c & CON_BAD_BYTE) {
        std::snprintf(text, sizeof text, "byte 0x%02X", static_cast<unsigned>(c & 0xFF));
    } else {
        std::snprintf(text, sizeof text, "'%s' (U+%04X)", con_utf8_of(c).c_str(),
                      static_cast<unsigned>(c));
    }
    return text;
}
