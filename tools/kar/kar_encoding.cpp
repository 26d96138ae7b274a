#include "kar_encoding.h"

#include <cstdio>

namespace {

const char* iconv_name(KarEncoding encoding) {
    switch (encoding) {
        case KarEncoding::gbk:
            return "GBK";
        // Karaoke files were made on Windows: its Shift-JIS has the NEC and
        // IBM extensions.
        case KarEncoding::shift_jis:
            return "CP932";
        case KarEncoding::cp1252:
            return "CP1252";
        case KarEncoding::latin1:
            return "ISO-8859-1";
        default:
            return "UTF-8";
    }
}

bool is_kana(char32_t c) {
    return c >= 0x3040 && c <= 0x30FF;
}
bool is_halfwidth_kana(char32_t c) {
    return c >= 0xFF61 && c <= 0xFF9F;
}
bool is_han(char32_t c) {
    return c >= 0x4E00 && c <= 0x9FFF;
}
bool is_cjk_punctuation(char32_t c) {
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF5E);
}

// An encoding may read a file's text when it reads this share of the
// characters past ASCII cleanly: a stray byte or two (a lead byte cut off at
// the end of a title, a slip in one syllable) becomes '?' and is listed as
// lost, while another encoding's text fails far more often than one time
// in ten.
constexpr double CLEAN_SHARE = 0.9;

// Shares of the non-ASCII characters of a decoding; valid when it reads
// enough of them cleanly.
struct Figures {
    bool valid = false;
    int characters = 0;
    int bad = 0;  // bytes that are no text
    double clean = 1;
    double kana = 0, halfwidth = 0, han = 0, punctuation = 0;
};

Figures figures_of(const std::u32string& text) {
    Figures f;
    int kana = 0, halfwidth = 0, han = 0, punctuation = 0;
    for (char32_t c : text) {
        if (c < 0x80) continue;
        f.characters += 1;
        if (c & CON_BAD_BYTE) {
            f.bad += 1;
            continue;
        }
        kana += is_kana(c);
        halfwidth += is_halfwidth_kana(c);
        han += is_han(c);
        punctuation += is_cjk_punctuation(c);
    }
    if (f.characters > 0) {
        f.clean = 1 - double(f.bad) / f.characters;
        f.kana = double(kana) / f.characters;
        f.halfwidth = double(halfwidth) / f.characters;
        f.han = double(han) / f.characters;
        f.punctuation = double(punctuation) / f.characters;
    }
    f.valid = f.clean >= CLEAN_SHARE;
    return f;
}

// GB2312's punctuation rows and its 3755 frequent characters (leads
// 0xA1..0xA3 and 0xB0..0xD7, trails 0xA1..0xFE): Chinese text is nearly all
// of them, while Japanese read as GBK lands mostly in GBK's extension.
double gb_frequent_share(std::string_view bytes) {
    int pairs = 0, frequent = 0;
    for (size_t p = 0; p < bytes.size(); ++p) {
        unsigned char lead = static_cast<unsigned char>(bytes[p]);
        if (lead < 0x80 || p + 1 >= bytes.size()) continue;
        unsigned char trail = static_cast<unsigned char>(bytes[p + 1]);
        pairs += 1;
        bool rows = (lead >= 0xA1 && lead <= 0xA3) || (lead >= 0xB0 && lead <= 0xD7);
        frequent += rows && trail >= 0xA1 && trail <= 0xFE;
        p += 1;
    }
    return pairs ? double(frequent) / pairs : 0;
}

// Japanese text has kana among its kanji; Chinese read as Shift-JIS falls
// into half-width katakana.
double japanese_score(const Figures& f) {
    if (!f.valid || f.kana < 0.1) return 0;
    return f.kana + f.han + f.punctuation - 2 * f.halfwidth;
}

std::string percent(double share) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", share * 100);
    return text;
}

// Folding for Latin-1 and Latin Extended-A letters, U+00C0..U+017F.
constexpr char LATIN_BASE[] =
    "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYTs"
    "aaaaaaaceeeeiiiidnooooo/ouuuuyty"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGg"
    "GgGgHhHhIiIiIiIiIiJjJjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSs"
    "SsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
static_assert(sizeof LATIN_BASE - 1 == 0x180 - 0xC0);

}  // namespace

const char* kar_encoding_name(KarEncoding encoding) {
    switch (encoding) {
        case KarEncoding::ascii:
            return "ascii";
        case KarEncoding::utf8:
            return "utf-8";
        case KarEncoding::gbk:
            return "gbk";
        case KarEncoding::shift_jis:
            return "shift-jis";
        case KarEncoding::cp1252:
            return "cp1252";
        case KarEncoding::latin1:
            return "latin1";
    }
    return "?";
}

bool kar_parse_encoding(std::string_view word, KarEncoding* out) {
    for (KarEncoding e : {KarEncoding::utf8, KarEncoding::gbk, KarEncoding::shift_jis,
                          KarEncoding::cp1252, KarEncoding::latin1}) {
        if (word == kar_encoding_name(e)) {
            *out = e;
            return true;
        }
    }
    return false;
}

KarEncodingChoice kar_detect_encoding(std::string_view sample) {
    bool ascii = true;
    for (char c : sample) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return {KarEncoding::ascii, "the words are plain ASCII"};
    if (con_is_utf8(sample)) return {KarEncoding::utf8, "the words are valid UTF-8"};
    Figures utf8 = figures_of(con_decode_utf8(sample));
    if (utf8.valid)
        return {KarEncoding::utf8,
                "the words are UTF-8 but for " + std::to_string(utf8.bad) + " stray byte(s)"};
    Figures gbk = figures_of(kar_decode(sample, KarEncoding::gbk));
    Figures sjis = figures_of(kar_decode(sample, KarEncoding::shift_jis));
    double chinese = gbk.valid ? gb_frequent_share(sample) : 0;
    double japanese = japanese_score(sjis);
    auto stray = [](const Figures& f) {
        return f.bad ? ", " + std::to_string(f.bad) + " stray byte(s)" : std::string();
    };
    std::string figures =
        "as GBK " + (gbk.valid ? percent(chinese) + " frequent GB2312" + stray(gbk) : "invalid") +
        ", as Shift-JIS " +
        (sjis.valid ? percent(sjis.kana) + " kana, " + percent(sjis.halfwidth) +
                          " half-width katakana" + stray(sjis)
                    : "invalid");
    if (japanese >= 0.6 && japanese > chinese) return {KarEncoding::shift_jis, figures};
    if (chinese >= 0.6) return {KarEncoding::gbk, figures};
    Figures cp1252 = figures_of(kar_decode(sample, KarEncoding::cp1252));
    if (cp1252.valid) return {KarEncoding::cp1252, figures + "; read as cp1252"};
    return {KarEncoding::latin1, figures + "; cp1252 invalid, read as latin1"};
}

std::u32string kar_decode(std::string_view bytes, KarEncoding encoding) {
    if (encoding == KarEncoding::ascii || encoding == KarEncoding::utf8)
        return con_decode_utf8(bytes);
    return con_decode(bytes, iconv_name(encoding));
}

std::string kar_to_console(std::u32string_view text, int line, std::vector<ConTextLoss>& losses) {
    std::string out;
    for (char32_t c : text) {
        std::vector<ConTextLoss> lost;
        std::string one = con_string_from_text(std::u32string_view(&c, 1), line, lost);
        if (!lost.empty() && c >= 0xC0 && c < 0x180 && LATIN_BASE[c - 0xC0] != '*' &&
            LATIN_BASE[c - 0xC0] != '/') {
            out += LATIN_BASE[c - 0xC0];
            continue;
        }
        losses.insert(losses.end(), lost.begin(), lost.end());
        out += one;
    }
    return out;
}
