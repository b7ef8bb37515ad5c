// The rectangle packer: every rectangle inside the atlas, none overlapping, the atlas a power
// of two no larger than needed by more than one doubling, and clear errors when nothing fits.
#include <gtest/gtest.h>

#include <random>

#include "atlas.h"

using ztr::tool::PackRect;
using ztr::tool::packRects;

namespace {

void expectValid(const std::vector<PackRect>& r, int W, int H) {
    // Zero would pass the power-of-two test below, since 0 & -1 is 0, so the width is checked
    // first.
    ASSERT_GT(W, 0);
    EXPECT_EQ(W & (W - 1), 0) << "width " << W;
    EXPECT_EQ(H & (H - 1), 0) << "height " << H;
    for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_GE(r[i].x, 0);
        EXPECT_GE(r[i].y, 0);
        EXPECT_LE(r[i].x + r[i].w, W) << "rect " << i;
        EXPECT_LE(r[i].y + r[i].h, H) << "rect " << i;
        for (size_t j = i + 1; j < r.size(); ++j) {
            // The strict comparisons let neighbours touch: a box at x 0 with width 64 and one at x
            // 64 share no pixel, as 64 < 64 is false.
            bool overlap = r[i].x < r[j].x + r[j].w && r[j].x < r[i].x + r[i].w && r[i].y < r[j].y + r[j].h &&
                           r[j].y < r[i].y + r[i].h;
            EXPECT_FALSE(overlap) << "rects " << i << " and " << j;
        }
    }
}

}  // namespace

TEST(Atlas, PacksWithoutOverlapInASmallPowerOfTwo) {
    struct Case {
        const char* name;
        std::vector<PackRect> rects;
        long long maxArea;  // the atlas must not be larger than this
    };
    // A side of 300 is past 256, so "tall and wide" needs 512 both ways. The strip case could lie
    // in one row 644 wide and 36 high, so its limit is one doubling above 1024x64.
    std::vector<Case> cases = {
        {"one", {{5, 3}}, 8 * 4},
        {"exact fit of four quarters", {{64, 64}, {64, 64}, {64, 64}, {64, 64}}, 128 * 128},
        {"tall and wide", {{300, 20}, {20, 300}, {36, 36}}, 512 * 512},
        {"strip of 16 frames beside tiles", {{516, 36}, {36, 36}, {36, 36}, {36, 36}, {20, 12}}, 1024 * 128},
    };
    // The fixed seed gives the same 300 rectangles on every run, with sides from 1 to 60.
    std::mt19937 gen(7);
    Case random{"random 300", {}, 1024 * 1024};
    for (int i = 0; i < 300; ++i) random.rects.push_back({int(gen() % 60) + 1, int(gen() % 60) + 1});
    cases.push_back(random);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        int W = 0, H = 0;
        // Positions are written into c.rects, so the loop takes each case by non-const reference.
        ASSERT_EQ(packRects(c.rects, 4096, W, H), "");
        expectValid(c.rects, W, H);
        EXPECT_LE((long long)W * H, c.maxArea);
    }
}

TEST(Atlas, ReportsWhatDoesNotFit) {
    int W = 0, H = 0;
    std::vector<PackRect> big{{5000, 10}};
    EXPECT_NE(packRects(big, 4096, W, H).find("5000x10"), std::string::npos);
    // Each 40x40 square fits a 64x64 atlas alone, but two side by side need 80, so it is the set
    // that fails.
    std::vector<PackRect> many(5, PackRect{40, 40});
    EXPECT_NE(packRects(many, 64, W, H).find("do not fit"), std::string::npos);
    std::vector<PackRect> empty{{0, 3}};
    EXPECT_NE(packRects(empty, 64, W, H), "");
}
