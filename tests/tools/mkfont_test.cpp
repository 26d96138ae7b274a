// The font maker: the generated fonts of the build against the Unifont
// source they came from, and runs of the tool on small .hex fixtures.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "support/cells.h"
#include "support/test_machine.h"

namespace {

// Read by the tests that look glyphs up in unifont(). If the file can't be opened, read_hex
// returns an empty map and the lookup with at() throws, which fails the test.
constexpr const char* UNIFONT = "/usr/share/unifont/unifont.hex";

// Glyph bytes by code point from a .hex file: 16 (narrow) or 32 (wide).
std::map<uint32_t, std::vector<uint8_t>> read_hex(const std::string& path) {
    std::map<uint32_t, std::vector<uint8_t>> glyphs;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        uint32_t cp = static_cast<uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16));
        std::vector<uint8_t> bytes;
        // Takes whole pairs of digits only. With 32 digits and a trailing carriage return the lone
        // last character has no partner and is left, so both kinds of line ending give 16 bytes.
        for (size_t i = colon + 1; i + 1 < line.size(); i += 2)
            bytes.push_back(static_cast<uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
        // A code point listed twice keeps the bitmap of its later line.
        glyphs[cp] = bytes;
    }
    return glyphs;
}

const std::map<uint32_t, std::vector<uint8_t>>& unifont() {
    // Parsed on the first call and kept until the program ends, so the tests share one copy.
    static const auto glyphs = read_hex(UNIFONT);
    return glyphs;
}

std::vector<uint8_t> asc_glyph(const FontBytes& f, int code) {
    // Each glyph takes 16 bytes, one per row: 'A' (65) is bytes 1040 to 1055. Nothing checks the
    // range here, so the font must hold at least code * 16 + 16 bytes.
    return {f.asc.begin() + code * 16, f.asc.begin() + code * 16 + 16};
}

std::vector<uint8_t> gb_glyph(const FontBytes& f, int first, int second) {
    // Cells run 94 to a first byte, 32 bytes each. B0 A1 is cell 15 * 94 + 0 = 1410, at byte
    // 45120; FE FE is cell 8835, at 282720, and ends exactly at 282752. Both bytes must lie in A1
    // to FE.
    size_t at = static_cast<size_t>((first - 0xA1) * 94 + (second - 0xA1)) * 32;
    return {f.gb.begin() + static_cast<long>(at), f.gb.begin() + static_cast<long>(at) + 32};
}

// A narrow glyph as it stands in the middle of a 16x16 cell.
std::vector<uint8_t> centred(const std::vector<uint8_t>& narrow) {
    std::vector<uint8_t> out;
    for (uint8_t b : narrow) {
        // Each row of 8 pixels moves 4 to the right and spreads over two bytes: FF becomes 0F F0.
        // The 16 bytes of a narrow glyph thus become the 32 of a wide cell.
        out.push_back(static_cast<uint8_t>(b >> 4));
        out.push_back(static_cast<uint8_t>(b << 4));
    }
    return out;
}

bool blank(const std::vector<uint8_t>& glyph) {
    for (uint8_t b : glyph)
        if (b) return false;
    return true;
}

TEST(MkfontBuildFonts, HaveTheExactSizes) {
    EXPECT_EQ(build_fonts().asc.size(), 4096u);
    EXPECT_EQ(build_fonts().gb.size(), 282752u);
}

TEST(MkfontBuildFonts, KnownGlyphsAreUnifontsOwn) {
    const FontBytes& f = build_fonts();
    // Asserted, not just expected: the glyph helpers would read past the end of a shorter font.
    ASSERT_EQ(f.asc.size(), 4096u);
    ASSERT_EQ(f.gb.size(), 282752u);
    // Codes below 32 and 127 stand for code page 437's pictures, not for control characters: 13 is
    // the eighth note, U+266A.
    struct {
        int code;
        uint32_t unicode;
    } narrow[] = {{'A', 0x41},   {'z', 0x7A},   {13, 0x266A},  {1, 0x263A},
                  {30, 0x25B2},  {31, 0x25BC},  {127, 0x2302}, {176, 0x2591},
                  {219, 0x2588}, {254, 0x25A0}, {201, 0x2554}, {205, 0x2550}};
    for (const auto& n : narrow)
        EXPECT_EQ(asc_glyph(f, n.code), unifont().at(n.unicode)) << "code " << n.code;
    EXPECT_EQ(gb_glyph(f, 0xB0, 0xA1), unifont().at(0x554A));  // 啊
    EXPECT_EQ(gb_glyph(f, 0xD6, 0xD0), unifont().at(0x4E2D));  // 中
    EXPECT_EQ(gb_glyph(f, 0xCE, 0xC4), unifont().at(0x6587));  // 文
    EXPECT_EQ(gb_glyph(f, 0xA3, 0xC1), unifont().at(0xFF21));  // fullwidth A
}

TEST(MkfontBuildFonts, NarrowGb2312GlyphsAreCentred) {
    const FontBytes& f = build_fonts();
    ASSERT_EQ(f.gb.size(), 282752u);
    // centred() doubles the length it is given, so its result fits a 32-byte cell only if the
    // source glyph has 16 bytes.
    ASSERT_EQ(unifont().at(0x0391).size(), 16u);  // Greek capital alpha is narrow in Unifont
    EXPECT_EQ(gb_glyph(f, 0xA6, 0xA1), centred(unifont().at(0x0391)));
    ASSERT_EQ(unifont().at(0x0410).size(), 16u);  // Cyrillic capital A
    EXPECT_EQ(gb_glyph(f, 0xA7, 0xA1), centred(unifont().at(0x0410)));
}

TEST(MkfontBuildFonts, UnassignedGb2312CodesAndCode0AreBlank) {
    const FontBytes& f = build_fonts();
    ASSERT_EQ(f.gb.size(), 282752u);
    // Samples from the gaps of GB2312: inside partly filled rows (A2 A1, D7 FA), in empty rows,
    // and in the final cell. The first entry names std::pair to give the list its element type.
    for (auto [first, second] : {std::pair{0xA2, 0xA1},
                                 {0xAA, 0xA1},
                                 {0xAF, 0xFE},
                                 {0xD7, 0xFA},
                                 {0xF8, 0xA1},
                                 {0xFE, 0xFE}})
        EXPECT_TRUE(blank(gb_glyph(f, first, second))) << std::hex << first << " " << second;
    EXPECT_TRUE(blank(asc_glyph(f, 0)));
}

TEST(MkfontBuildFonts, EveryGlyphTheScreensUseIsDrawn) {
    const FontBytes& f = build_fonts();
    ASSERT_EQ(f.asc.size(), 4096u);
    for (int code : {13, 30, 31, 176, 219, 254, 199, 182, 196, 201, 187, 200, 188, 205, 186})
        EXPECT_FALSE(blank(asc_glyph(f, code))) << code;
    for (int code = 33; code < 127; ++code) EXPECT_FALSE(blank(asc_glyph(f, code))) << code;
}

// The upper half of the narrow font against the system's own code page 437
// table (which has no pictures for the control codes, hence from 128 on).
TEST(MkfontBuildFonts, UpperHalfFollowsCodePage437) {
    const FontBytes& f = build_fonts();
    ASSERT_EQ(f.asc.size(), 4096u);
    // Naming the byte order keeps iconv from writing a byte order mark, which would fill the four
    // bytes of out before the character.
    iconv_t cd = iconv_open("UTF-32LE", "IBM437");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int code = 128; code < 256; ++code) {
        char in = static_cast<char>(code);
        unsigned char out[4] = {};
        // iconv advances the pointers and counts down the lengths it is given, so they are set up
        // afresh for each code.
        char* inp = &in;
        char* outp = reinterpret_cast<char*>(out);
        size_t inleft = 1, outleft = 4;
        ASSERT_NE(iconv(cd, &inp, &inleft, &outp, &outleft), static_cast<size_t>(-1)) << code;
        // Puts the little-endian bytes together: code 176 gives 91 25 00 00, hence 0x2591. The top
        // byte is cast first because a shift by 24 in int could reach the sign bit.
        uint32_t cp = out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24;
        EXPECT_EQ(asc_glyph(f, code), unifont().at(cp)) << "code " << code;
    }
    iconv_close(cd);
}

// The tests below expect a result of 0 for success, 1 for input or output that fails and 2 for
// wrong usage.
int run_mkfont(const std::string& args, std::string* err = nullptr, std::string* out = nullptr) {
    return run_build_tool("cantovo-mkfont", args, err, out);
}

using MkfontRun = MachineTest;

TEST_F(MkfontRun, MakesBothFilesFromAnyHexFont) {
    write_file("tiny.hex",
               "0041:0000000018242442427E424242420000\r\n"
               "554A:" +
                   std::string(64, 'F') +
                   "\n"
                   "0391:00FF00FF00FF00FF00FF00FF00FF00FF\n"
                   "2588:" +
                   std::string(32, 'F') +
                   "\n"
                   "263A:" +
                   std::string(64, '0').replace(0, 4, "C003") + "\n");  // wide: narrowed
    ASSERT_EQ(run_mkfont("tiny.hex .", nullptr), 0);
    FontBytes f = load_fonts(".");
    ASSERT_EQ(f.asc.size(), 4096u);
    ASSERT_EQ(f.gb.size(), 282752u);
    EXPECT_EQ(asc_glyph(f, 'A'), std::vector<uint8_t>({0, 0, 0, 0, 0x18, 0x24, 0x24, 0x42, 0x42,
                                                       0x7E, 0x42, 0x42, 0x42, 0x42, 0, 0}));
    EXPECT_EQ(asc_glyph(f, 219), std::vector<uint8_t>(16, 0xFF));
    // Pixel pairs merge: C0 03 (pixels 0,1 and 14,15) becomes 81.
    std::vector<uint8_t> smile(16, 0);
    smile[0] = 0x81;
    EXPECT_EQ(asc_glyph(f, 1), smile);
    EXPECT_TRUE(blank(asc_glyph(f, 'B')));
    EXPECT_EQ(gb_glyph(f, 0xB0, 0xA1), std::vector<uint8_t>(32, 0xFF));
    std::vector<uint8_t> alpha;
    // The source rows alternate 00 and FF, and a centred FF row reads 0F F0. Written out by hand,
    // so the check does not lean on centred().
    for (int line = 0; line < 16; ++line) {
        alpha.push_back(line % 2 ? 0x0F : 0x00);
        alpha.push_back(line % 2 ? 0xF0 : 0x00);
    }
    EXPECT_EQ(gb_glyph(f, 0xA6, 0xA1), alpha);
    EXPECT_TRUE(blank(gb_glyph(f, 0xD6, 0xD0)));
    EXPECT_FALSE(file_exists("ASC8x16.FNT.tmp"));
    EXPECT_FALSE(file_exists("GBC16x16.FNT.tmp"));
}

TEST_F(MkfontRun, HelpSaysAnyHexFontWillDo) {
    std::string out;
    EXPECT_EQ(run_mkfont("--help", nullptr, &out), 0);
    EXPECT_NE(out.find(".hex"), std::string::npos) << out;
    EXPECT_NE(out.find("ASC8x16.FNT"), std::string::npos);
    EXPECT_NE(out.find("GBC16x16.FNT"), std::string::npos);
    std::string err;
    EXPECT_EQ(run_mkfont("", &err), 2);
    EXPECT_NE(err.find("Usage"), std::string::npos) << err;
}

struct BadInput {
    const char* name;
    std::string hex;
    const char* says;
};

TEST_F(MkfontRun, MalformedInputIsRefusedWithItsLineAndNoFontFile) {
    // A bitmap must have 32 or 64 digits, and 110000 is the first value past U+10FFFF. The binary
    // case starts with a zero byte, so it gives its length, 4; without that the string would be
    // empty.
    const BadInput cases[] = {
        {"no_colon", "0041:0000000018242442427E424242420000\n0042 0000\n", "bad.hex:2:"},
        {"short_bitmap", "0041:00000000\n", "8 hex digits"},
        {"odd_bitmap", "0041:" + std::string(33, '0') + "\n", "33 hex digits"},
        {"not_hex", "0041:" + std::string(31, '0') + "G\n", "not a hex digit"},
        {"bad_code_point", "00X1:" + std::string(32, '0') + "\n", "code point"},
        {"huge_code_point", "1100000:" + std::string(32, '0') + "\n", "code point"},
        {"beyond_unicode", "110000:" + std::string(32, '0') + "\n", "U+10FFFF"},
        {"empty_file", "", "no glyphs"},
        {"blank_lines_only", "\n\n\r\n", "no glyphs"},
        {"binary", std::string("\x00\x01\xFF\n", 4), "bad.hex:1:"},
    };
    for (const BadInput& c : cases) {
        write_file("bad.hex", c.hex);
        std::string err;
        EXPECT_EQ(run_mkfont("bad.hex .", &err), 1) << c.name;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.name << ": " << err;
        // The cases share one folder, so a font file left by one would also show in those after
        // it.
        EXPECT_FALSE(file_exists("ASC8x16.FNT")) << c.name;
        EXPECT_FALSE(file_exists("GBC16x16.FNT")) << c.name;
    }
}

TEST_F(MkfontRun, UnreadableInputAndUnwritableFolderAreReported) {
    std::string err;
    EXPECT_EQ(run_mkfont("missing.hex .", &err), 1);
    EXPECT_NE(err.find("cannot read missing.hex"), std::string::npos) << err;
    EXPECT_EQ(run_mkfont(". .", &err), 1);  // a folder, not a file
    EXPECT_NE(err.find("."), std::string::npos) << err;
    write_file("ok.hex", "0041:0000000018242442427E424242420000\n");
    // The input is good here, so the failure can come only from the folder.
    EXPECT_EQ(run_mkfont("ok.hex no/such/folder", &err), 1);
    EXPECT_NE(err.find("cannot write no/such/folder/ASC8x16.FNT"), std::string::npos) << err;
}

}  // namespace
