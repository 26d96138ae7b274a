// What the frame reports as changed: the rectangles the drawing marked, each
// as small as its rows allow, so a present sends only those.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "platform/common/backend.h"
#include "platform/vga.h"

namespace {

// Mirrors the four fields of VgaRect and adds equality, so whole vectors of rectangles can be
// compared in one expectation.
struct Rect {
    int x, y, w, h;
    bool operator==(const Rect&) const = default;
};

// Taking also clears the pending changes, so a second call returns an empty list until something
// is marked again. Only the first n entries of the buffer were filled in; max limits how many
// rectangles the frame may report.
std::vector<Rect> take(int max = 32) {
    std::vector<VgaRect> out(static_cast<size_t>(max));
    int n = vga_frame_take_changed_rects(out.data(), max);
    std::vector<Rect> rects;
    for (int i = 0; i < n; ++i) rects.push_back({out[i].x, out[i].y, out[i].w, out[i].h});
    return rects;
}

void print_to(const std::vector<Rect>& rects, std::ostream* os) {
    for (const Rect& r : rects) *os << "(" << r.x << "," << r.y << " " << r.w << "x" << r.h << ") ";
}

class VgaFrameChanges : public ::testing::Test {
  protected:
    // The frame's marks are global, so whatever an earlier test left pending is dropped here.
    void SetUp() override { vga_frame_take_changed(); }
};

TEST_F(VgaFrameChanges, MarksComeBackAsRectangles) {
    struct {
        const char* what;
        std::vector<Rect> marks;
        std::vector<Rect> want;
    } cases[] = {
        {"nothing drawn", {}, {}},
        {"one cell", {{16, 32, 8, 16}}, {{16, 32, 8, 16}}},
        {"a line of cells", {{16, 32, 8, 16}, {24, 32, 16, 16}, {40, 32, 8, 16}}, {{16, 32, 32, 16}}},
        {"cells on two rows", {{16, 32, 8, 16}, {80, 96, 8, 16}}, {{16, 32, 8, 16}, {80, 96, 8, 16}}},
        {"a scrolled window", {{8, 240, 624, 208}}, {{8, 240, 624, 208}}},
        {"clipped at the edges", {{-8, -16, 16, 32}, {632, 464, 40, 40}}, {{0, 0, 8, 16}, {632, 464, 8, 16}}},
        {"off the frame", {{640, 0, 8, 16}, {0, 480, 8, 16}, {0, 0, 0, 16}}, {}},
        {"overlapping cells widen their rows", {{0, 0, 8, 16}, {4, 8, 8, 16}},
         {{0, 0, 8, 8}, {0, 8, 12, 8}, {4, 16, 8, 8}}},
    };
    // The cases share one frame and rely on each take to empty it for the next. In the overlap
    // case the marks span x 0..7 and 4..11, so rows 0..7 are 8 wide, rows 8..15 are 12 wide, and
    // rows 16..23 are 8 wide from x = 4.
    for (const auto& c : cases) {
        for (const Rect& m : c.marks) vga_mark_rect(m.x, m.y, m.w, m.h);
        // This has to be asked before the take, which resets the answer.
        EXPECT_EQ(vga_frame_has_changes(), !c.want.empty()) << c.what;
        std::vector<Rect> got = take();
        EXPECT_EQ(got, c.want) << c.what << ": got " << ::testing::PrintToString(got.size())
                               << " rectangles";
        EXPECT_TRUE(take().empty()) << c.what << ": a take forgets what it reported";
        EXPECT_FALSE(vga_frame_has_changes()) << c.what;
    }
}

TEST_F(VgaFrameChanges, MoreRectanglesThanTakenGrowTheLastOne) {
    for (int row = 0; row < 10; ++row) vga_mark_rect(row * 8, row * 16, 8, 16);
    std::vector<Rect> got = take(3);
    std::ostringstream shown;
    print_to(got, &shown);
    ASSERT_EQ(got.size(), 3u) << shown.str();
    EXPECT_EQ(got[0], (Rect{0, 0, 8, 16}));
    EXPECT_EQ(got[1], (Rect{8, 16, 8, 16}));
    // The cells of rows 2 to 9 run from x = 16 to 72 + 8 = 80 and from y = 32 to 144 + 16 = 160,
    // giving 64x128. Merging may cover unchanged pixels but loses no changed ones.
    EXPECT_EQ(got[2], (Rect{16, 32, 64, 128})) << "covers rows 2..9: " << shown.str();
}

TEST_F(VgaFrameChanges, WholeFrameMarksAndTheOldFlag) {
    vga_mark_changed();
    EXPECT_EQ(take(), (std::vector<Rect>{{0, 0, 640, 480}}));
    vga_mark_rect(0, 0, 8, 16);
    EXPECT_TRUE(vga_frame_take_changed());
    EXPECT_TRUE(take().empty()) << "the flag's take forgets the rectangles too";
}

}  // namespace
