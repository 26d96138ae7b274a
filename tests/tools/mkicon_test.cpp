// The icon maker: the build's icons against the note of the generated font,
// and runs of the tool on small font fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/cells.h"
#include "support/png_read.h"
#include "support/test_machine.h"

namespace {

constexpr uint32_t SCREEN_BLUE = 0x0000AA;
constexpr uint32_t NOTE_WHITE = 0xFFFFFF;
constexpr int NOTE = 13;

// The smallest box round the points added, edges included. It starts inside out, so the first add
// sets all four edges and right < 0 means that none came; width and height have a meaning only
// after an add. Points (0,0) and (1,2) give 2 by 3.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    void add(int x, int y) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

bool glyph_bit(const std::vector<uint8_t>& glyph, int x, int y) {
    // Bit 7 is the leftmost pixel, x = 0; x must stay in 0 to 7.
    return glyph[y] & (0x80 >> x);
}

// What is wrong with an icon that should show glyph on the screen's blue:
// scaled by one whole factor, the largest that leaves size/16 free on each
// side, and centred. Empty when nothing is.
std::string icon_faults(const RgbImage& icon, const std::vector<uint8_t>& glyph, int size) {
    // Checked first, since the loops below read size by size pixels.
    if (icon.width != size || icon.height != size)
        return "icon is " + std::to_string(icon.width) + "x" + std::to_string(icon.height);
    Box ink, white;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            if (glyph_bit(glyph, x, y)) ink.add(x, y);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint32_t c = icon.pixel(x, y);
            if (c == NOTE_WHITE)
                white.add(x, y);
            else if (c != SCREEN_BLUE)
                return "pixel " + std::to_string(x) + "," + std::to_string(y) +
                       " is neither blue nor white";
        }
    if (white.right < 0) return "no white pixel";
    // Division rounds down, and multiplying back catches a remainder: 13 white rows over 3 of ink
    // give factor 4, but 12 is not 13. A blank glyph leaves a hugely negative ink height, so the
    // factor is 0 and is reported too.
    int factor = white.height() / ink.height();
    if (factor < 1 || white.height() != factor * ink.height() ||
        white.width() != factor * ink.width())
        return "white box " + std::to_string(white.width()) + "x" + std::to_string(white.height()) +
               " is no whole multiple of the glyph's " + std::to_string(ink.width()) + "x" +
               std::to_string(ink.height());
    for (int y = 0; y < white.height(); ++y)
        for (int x = 0; x < white.width(); ++x) {
            // Maps each icon pixel back to the glyph pixel it enlarges: at factor 4, columns 0 to
            // 3 of the box all ask for ink.left. Blue pixels inside the box are tested as well as
            // white ones.
            bool want = glyph_bit(glyph, ink.left + x / factor, ink.top + y / factor);
            if ((icon.pixel(white.left + x, white.top + y) == NOTE_WHITE) != want)
                return "pixel " + std::to_string(white.left + x) + "," +
                       std::to_string(white.top + y) + " does not follow the glyph";
        }
    // A size of 48 leaves a margin of 3 and room for 42; 17 rounds down to a margin of 1 and room
    // for 15.
    int margin = size / 16;
    int room = size - 2 * margin;
    if (white.width() > room || white.height() > room) return "the note reaches into the margin";
    // One step more must break the room in at least one direction. Ink of 2x3 at size 16 has room
    // 14: factor 4 gives 12 rows, 5 would need 15.
    if ((factor + 1) * ink.width() <= room && (factor + 1) * ink.height() <= room)
        return "factor " + std::to_string(factor) + " is not the largest that fits";
    int left = white.left, right = size - 1 - white.right;
    int top = white.top, bottom = size - 1 - white.bottom;
    // An odd remainder cannot be split evenly: at size 17 a box 10 wide leaves 7, so 3 and 4 pass.
    if (std::abs(left - right) > 1 || std::abs(top - bottom) > 1)
        return "not centred: margins " + std::to_string(left) + "/" + std::to_string(right) +
               " and " + std::to_string(top) + "/" + std::to_string(bottom);
    return "";
}

std::vector<uint8_t> glyph_of(const std::vector<uint8_t>& font, int code) {
    return {font.begin() + code * 16, font.begin() + code * 16 + 16};
}

TEST(MkiconBuild, IconsAreTheIndicatorsNoteScaledOnTheScreensBlue) {
    const std::vector<uint8_t> note = glyph_of(build_fonts().asc, NOTE);
    for (int size : {48, 128, 256}) {
        std::string path = build_path("icons/hicolor/" + std::to_string(size) + "x" +
                                      std::to_string(size) + "/apps/cantovo.png");
        RgbImage icon;
        ASSERT_TRUE(png_read_rgb(path.c_str(), &icon)) << path;
        // The fault comes back as text, so a failure prints which rule was broken.
        EXPECT_EQ(icon_faults(icon, note, size), "") << path;
    }
}

int run_mkicon(const std::string& args, std::string* err = nullptr, std::string* out = nullptr) {
    return run_build_tool("cantovo-mkicon", args, err, out);
}

// A font whose neighbours of the note are full blocks, so reading the wrong
// glyph shows; the note is an L of 2x3 pixels in the cell's top-left corner,
// so centring the cell instead of the ink, or a flip, shows too.
std::vector<uint8_t> l_font() {
    std::vector<uint8_t> font(4096, 0);
    for (int line = 0; line < 16; ++line)
        font[(NOTE - 1) * 16 + line] = font[(NOTE + 1) * 16 + line] = 0xFF;
    font[NOTE * 16 + 0] = 0x80;
    font[NOTE * 16 + 1] = 0x80;
    font[NOTE * 16 + 2] = 0xC0;
    return font;
}

// Built from the range, so zero bytes inside the font are kept.
std::string bytes_of(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

using MkiconRun = MachineTest;

TEST_F(MkiconRun, DrawsTheNoteOfAnyFontCentredAtEvenAndOddSizes) {
    write_file("font.fnt", bytes_of(l_font()));
    const std::vector<uint8_t> note = glyph_of(l_font(), NOTE);
    // 16: a margin of 1, factor 4 (an 8x12 L), from (4,2). 17: factor 5, and
    // an odd width packs its last pixel alone.
    for (int size : {16, 17, 48}) {
        // The same icon.png is written for each size, so the tool must replace an existing file.
        ASSERT_EQ(run_mkicon("font.fnt " + std::to_string(size) + " icon.png"), 0) << size;
        RgbImage icon;
        ASSERT_TRUE(png_read_rgb("icon.png", &icon)) << size;
        EXPECT_EQ(icon_faults(icon, note, size), "") << size;
        EXPECT_FALSE(file_exists("icon.png.tmp"));
    }
    // Checks fixed positions as well, without the arithmetic of icon_faults. The 8x12 box leaves 4
    // free columns and 2 free rows on each side, so it covers columns 4 to 11 and rows 2 to 13;
    // the foot is its last four rows.
    ASSERT_EQ(run_mkicon("font.fnt 16 icon.png"), 0);
    RgbImage icon;
    ASSERT_TRUE(png_read_rgb("icon.png", &icon));
    EXPECT_EQ(icon.pixel(4, 2), NOTE_WHITE);
    EXPECT_EQ(icon.pixel(7, 13), NOTE_WHITE);  // the foot of the L
    EXPECT_EQ(icon.pixel(11, 13), NOTE_WHITE);
    // Beside the stem, which is one glyph pixel wide and covers columns 4 to 7.
    EXPECT_EQ(icon.pixel(8, 2), SCREEN_BLUE);
    EXPECT_EQ(icon.pixel(3, 2), SCREEN_BLUE);
    EXPECT_EQ(icon.pixel(4, 14), SCREEN_BLUE);
}

TEST_F(MkiconRun, RefusesFontsThatAreNotTheBuildsAndWritesNothing) {
    struct Case {
        const char* name;
        std::vector<uint8_t> font;
        const char* says;
    };
    // The full blocks next to the note stay, so a tool that looked at the wrong glyph would not
    // find it blank.
    std::vector<uint8_t> blank_note = l_font();
    for (int line = 0; line < 16; ++line) blank_note[NOTE * 16 + line] = 0;
    // One byte on either side of 4096 shows that the size is compared exactly, not as a minimum.
    std::vector<uint8_t> short_font = l_font();
    short_font.pop_back();
    std::vector<uint8_t> long_font = l_font();
    long_font.push_back(0);
    const Case cases[] = {
        {"blank note", blank_note, "glyph 13 of font.fnt is blank"},
        {"4095 bytes", short_font, "not an 8x16 font file of 4096 bytes"},
        {"4097 bytes", long_font, "not an 8x16 font file of 4096 bytes"},
        {"empty", {}, "not an 8x16 font file"},
    };
    for (const Case& c : cases) {
        write_file("font.fnt", bytes_of(c.font));
        std::string err;
        EXPECT_EQ(run_mkicon("font.fnt 48 icon.png", &err), 1) << c.name;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.name << ": " << err;
        EXPECT_FALSE(file_exists("icon.png")) << c.name;
        EXPECT_FALSE(file_exists("icon.png.tmp")) << c.name;
    }
    std::string err;
    EXPECT_EQ(run_mkicon("missing.fnt 48 icon.png", &err), 1);
    EXPECT_NE(err.find("cannot read missing.fnt"), std::string::npos) << err;
}

TEST_F(MkiconRun, BadSizesUsageAndUnwritableOutputAreReported) {
    write_file("font.fnt", bytes_of(l_font()));
    // 15 and 1025 lie just outside the range. A bad size counts as wrong usage, status 2, unlike a
    // bad font, status 1.
    for (const char* size : {"15", "1025", "48px", "-48", "''"}) {
        std::string err;
        EXPECT_EQ(run_mkicon(std::string("font.fnt ") + size + " icon.png", &err), 2) << size;
        EXPECT_NE(err.find("the size must be a whole number from 16 to 1024"), std::string::npos)
            << size << ": " << err;
        EXPECT_FALSE(file_exists("icon.png")) << size;
    }
    std::string err, out;
    EXPECT_EQ(run_mkicon("font.fnt 48", &err), 2);
    EXPECT_NE(err.find("Usage"), std::string::npos) << err;
    EXPECT_EQ(run_mkicon("--help", nullptr, &out), 0);
    EXPECT_NE(out.find("SIZE"), std::string::npos) << out;
    // Font and size are good, so only the folder can fail.
    EXPECT_EQ(run_mkicon("font.fnt 48 no/such/folder/icon.png", &err), 1);
    EXPECT_NE(err.find("cannot write no/such/folder/icon.png"), std::string::npos) << err;
    EXPECT_FALSE(file_exists("no/such/folder/icon.png.tmp"));
}

}  // namespace
