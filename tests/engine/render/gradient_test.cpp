// Gradient pictures: the page's gradient texts read as its CSS text reads them, and the
// picture's pixels against values worked out by hand from the CSS gradient geometry.
#include <gtest/gtest.h>

#include <cmath>

#include "render/gradient.h"

namespace ztr {
namespace {

std::array<int, 4> pixel(const Bitmap& b, int x, int y) {
    const uint8_t* p = &b.rgba[(size_t(y) * size_t(b.width) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(GradientTest, ReadsNumbersAsThePageDoes) {
    struct Case {
        const char* text;
        double want;
    };
    const Case cases[] = {{"", 0}, {" 0.5 ", 0.5}, {"1e-1", 0.1}, {"+.5", 0.5}, {"5.", 5}, {"0x10", 16},
                          {"-Infinity", -INFINITY}, {"-3", -3}};
    for (const Case& c : cases) EXPECT_EQ(jsNumber(c.text), c.want) << '"' << c.text << '"';
    for (const char* bad : {"abc", "1.2.3", ".", "1e", "-0x10", "nan", "inf", "0x1p3", "1 2"})
        EXPECT_TRUE(std::isnan(jsNumber(bad))) << '"' << bad << '"';
}

TEST(GradientTest, ParsesStopsSortedAndRejectsWhatCssRejects) {
    const auto g = parseGradient(4, "30:0000ffX1,ff0000X0,00ff00X0.25");
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->radial);
    EXPECT_EQ(g->angle, 60);  // 90 - 30
    ASSERT_EQ(g->stops.size(), 3u);
    EXPECT_EQ(g->stops[0].at, 0);
    EXPECT_EQ(g->stops[0].rgba[0], 1);
    EXPECT_EQ(g->stops[1].at, 0.25);
    EXPECT_EQ(g->stops[2].rgba[2], 1);
    // A three-digit colour is a CSS colour too; its position is then empty, read as 0.
    const auto shortColour = parseGradient(5, "f00,0000ffX1");
    ASSERT_TRUE(shortColour);
    EXPECT_TRUE(shortColour->radial);
    EXPECT_EQ(shortColour->stops[0].at, 0);
    EXPECT_EQ(shortColour->stops[0].rgba[0], 1);
    // Texts whose CSS the browser would refuse: no angle, not a colour, not a number.
    for (const char* bad : {"ff0000X0,0000ffX1", "x:ff0000X0,0000ffX1", "0:ggg000X0,0000ffX1", "0:ff0000Xa,0000ffX1", "0:ff00X0"})
        EXPECT_FALSE(parseGradient(4, bad)) << bad;
    EXPECT_FALSE(parseGradient(5, "")) << "no stop at all";
}

TEST(GradientTest, LinearPictureFollowsTheCssGradientLine) {
    // Page angle 0 is CSS 90deg: left to right over the 800-pixel width.
    const Bitmap b = renderGradient(*parseGradient(4, "0:ff0000X0,0000ffX1"), 800, 608);
    ASSERT_EQ(b.width, 800);
    ASSERT_EQ(b.height, 608);
    // Pixel 0: t = 0.5 / 800 -> red 254.84, blue 0.16.
    EXPECT_EQ(pixel(b, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    // Pixel 399: t = 399.5 / 800 -> red 127.66, blue 127.34; the same down the column.
    EXPECT_EQ(pixel(b, 399, 0), (std::array<int, 4>{128, 0, 127, 255}));
    EXPECT_EQ(pixel(b, 399, 607), (std::array<int, 4>{128, 0, 127, 255}));
    // Pixel 600: t = 600.5 / 800 = 0.750625 -> red 63.59, blue 191.41.
    EXPECT_EQ(pixel(b, 600, 300), (std::array<int, 4>{64, 0, 191, 255}));

    // Page angle 45 is CSS 45deg (towards the top right): the line is (800 + 608) / sqrt 2
    // long, so the top-right corner is at 100 % and the bottom-left at 0 %; the point half a
    // line's quarter from the centre along it is at 75 %.
    const Gradient diag = *parseGradient(4, "45:000000X0,ffffffX1");
    EXPECT_NEAR(gradientAt(diag, 800, 0, 800, 608)[0], 1, 1e-12);
    EXPECT_NEAR(gradientAt(diag, 0, 608, 800, 608)[0], 0, 1e-12);
    const double q = (800 + 608) / 4.0 / 2.0;  // a quarter of the line along each axis
    EXPECT_NEAR(gradientAt(diag, 400 + q, 304 - q, 800, 608)[0], 0.75, 1e-12);
    // Pixel (700, 100): t = (300.5 + 203.5) / 1408 + 0.5 = 0.857955 -> 218.78.
    EXPECT_EQ(pixel(renderGradient(diag, 800, 608), 700, 100)[0], 219);

    // Page angle 90 is CSS 0deg (towards the top): top white, bottom black, 608 long.
    const Bitmap up = renderGradient(*parseGradient(4, "90:000000X0,ffffffX1"), 800, 608);
    // Row 151: t = (304 - 151.5) / 608 + 0.5 = 0.750822 -> 191.46.
    EXPECT_EQ(pixel(up, 10, 151)[0], 191);
}

TEST(GradientTest, HardStopsAndStopsOutsideTheLine) {
    const Bitmap hard = renderGradient(*parseGradient(4, "0:ff0000X0.5,0000ffX0.5"), 800, 608);
    EXPECT_EQ(pixel(hard, 399, 5), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(hard, 400, 5), (std::array<int, 4>{0, 0, 255, 255}));
    // Stops beyond 0 and 1: the line shows only their middle part.
    const Bitmap wide = renderGradient(*parseGradient(4, "0:000000X-1,ffffffX2"), 800, 608);
    // Pixel 399: t = 0.499375, a third of the way from -1 to 2 plus: (1.499375 / 3) * 255 = 127.45.
    EXPECT_EQ(pixel(wide, 399, 0)[0], 127);
}

TEST(GradientTest, RadialPictureReachesTheFarthestCorner) {
    const Gradient g = *parseGradient(5, "ff0000X0,0000ffX1");
    // The circle's radius is hypot(400, 304) = 502.41.
    const Bitmap b = renderGradient(g, 800, 608);
    // Pixel (0, 0): the distance hypot(399.5, 303.5) = 501.71 gives t = 0.998605.
    EXPECT_EQ(pixel(b, 0, 0), (std::array<int, 4>{0, 0, 255, 255}));
    // Pixel (651, 303): distance 251.5005 -> t = 0.500588 -> red 127.35, blue 127.65.
    EXPECT_EQ(pixel(b, 651, 303), (std::array<int, 4>{127, 0, 128, 255}));
    // The centre pixel (399, 303) is at t = 0.0014 -> red 254.6.
    EXPECT_EQ(pixel(b, 399, 303), (std::array<int, 4>{255, 0, 0, 255}));
    // A stop list that ends at 50 % holds its last colour beyond.
    const Bitmap half = renderGradient(*parseGradient(5, "ffffffX0,000000X0.5"), 800, 608);
    EXPECT_EQ(pixel(half, 100, 100), (std::array<int, 4>{0, 0, 0, 255}));
}

TEST(GradientTest, InterpolatesPremultiplied) {
    // Transparent red to opaque blue: halfway is blue at half alpha, not purple.
    Gradient g;
    g.angle = 90;
    g.stops = {{{1, 0, 0, 0}, 0}, {{0, 0, 1, 1}, 1}};
    const auto c = gradientAt(g, 400, 10, 800, 608);
    EXPECT_NEAR(c[3], 0.5, 1e-12);
    EXPECT_NEAR(c[0], 0, 1e-12);
    EXPECT_NEAR(c[2], 1, 1e-12);
}

}  // namespace
}  // namespace ztr
