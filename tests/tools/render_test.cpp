// ztr render draws a room as the window shows it, at its first frame or N steps later: the demo's
// title lantern, run by its timeline, has lit the flowers it passed (their lit petals are
// #9fe8ff, 16 pixels a flower) after 300 steps and none at the start. The display kinds drawn
// from a small fixture game.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "image.h"
#include "pack.h"

namespace {

namespace fs = std::filesystem;

int runZtr(const std::string& args) {
    const int status = std::system((std::string(ZTR_TOOL) + " " + args + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int litPetals(const std::string& png) {
    ztr::tool::Image img;
    EXPECT_EQ(ztr::tool::readPng(png, img), "") << png;
    int n = 0;
    for (size_t i = 0; i + 3 < img.px.size(); i += 4)
        n += img.px[i] == 0x9f && img.px[i + 1] == 0xe8 && img.px[i + 2] == 0xff;
    return n;
}

TEST(ZtrRender, DrawsTheFrameAfterTheGivenSteps) {
    char tmpl[] = "/tmp/ztr-render-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    ASSERT_EQ(ztr::tool::packGame(ZTR_DEMO_DIR, (dir / "data").string()), "");
    const std::string data = (dir / "data").string(), first = (dir / "first.png").string(),
                      later = (dir / "later.png").string();
    ASSERT_EQ(runZtr("render " + data + " 0 " + first), 0);
    ASSERT_EQ(runZtr("render " + data + " 0 " + later + " --steps 300"), 0);
    EXPECT_EQ(litPetals(first), 0);
    EXPECT_EQ(litPetals(later), 2 * 16) << "the lantern passed two flowers";
    for (const char* bad : {" --steps -1", " --steps x", " --steps", " --frames 3"})
        EXPECT_EQ(runZtr("render " + data + " 0 " + later + bad), 2) << bad;
    fs::remove_all(dir);
}

// The display kinds as the window shows them (tests/fixtures/games/displays): a value bar half
// full inside its border, a rectangle outline, and a number display centred on its position
// and one ending at it.
TEST(ZtrRender, DrawsTheDisplayKinds) {
    char tmpl[] = "/tmp/ztr-render-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    const std::string data = (dir / "data").string(), out = (dir / "out.png").string();
    ASSERT_EQ(ztr::tool::packGame(std::string(ZTR_FIXTURES) + "/games/displays", data), "");
    ASSERT_EQ(runZtr("render " + data + " 0 " + out), 0);
    ztr::tool::Image img;
    ASSERT_EQ(ztr::tool::readPng(out, img), "");
    const auto rgb = [&](int x, int y) {
        const uint8_t* p = img.at(x, y);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    using C = std::array<int, 3>;
    const C red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, black{0, 0, 0};
    // The bar: 128 by 32 about (200, 200), border 2, the fill 62 of the 124 inside it.
    EXPECT_EQ(rgb(136, 200), red);
    EXPECT_EQ(rgb(137, 200), red);
    EXPECT_EQ(rgb(138, 200), green);
    EXPECT_EQ(rgb(199, 200), green);
    EXPECT_EQ(rgb(200, 200), black);
    EXPECT_EQ(rgb(262, 200), red);
    EXPECT_EQ(rgb(200, 185), red);
    EXPECT_EQ(rgb(200, 186), black);
    // The shape: a rectangle outline 64 by 64 about (600, 200), line width 3, in its tint.
    EXPECT_EQ(rgb(568, 200), blue);
    EXPECT_EQ(rgb(570, 200), blue);
    EXPECT_EQ(rgb(571, 200), black);
    EXPECT_EQ(rgb(600, 200), black);
    // "1234" in red, centred on x 400 (row 400) and ending at it (row 500).
    const auto redColumns = [&](int y0, int y1) {
        int lo = img.w, hi = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < img.w; ++x)
                if (rgb(x, y)[0] > 128 && rgb(x, y)[1] < 64) lo = std::min(lo, x), hi = std::max(hi, x);
        return std::array<int, 2>{lo, hi};
    };
    const auto centred = redColumns(380, 440), right = redColumns(480, 540);
    ASSERT_GE(centred[1], 0);
    EXPECT_NEAR((centred[0] + centred[1]) / 2.0, 400, 2);
    EXPECT_GT(centred[1] - centred[0], 20) << "four digits";
    EXPECT_LE(right[1], 400);
    EXPECT_GE(right[1], 396);
    EXPECT_EQ(right[1] - right[0], centred[1] - centred[0]);
    fs::remove_all(dir);
}

// Lasers and ropes as the window shows them (tests/fixtures/games/kinds, its first frame): the
// first laser's beam stretched down from its emitter to the block that cuts it, the rope's
// segments down to its end piece and nothing below.
TEST(ZtrRender, DrawsLasersAndRopes) {
    char tmpl[] = "/tmp/ztr-render-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    const std::string data = (dir / "data").string(), out = (dir / "out.png").string();
    ASSERT_EQ(ztr::tool::packGame(std::string(ZTR_FIXTURES) + "/games/kinds", data), "");
    ASSERT_EQ(runZtr("render " + data + " 0 " + out), 0);
    ztr::tool::Image img;
    ASSERT_EQ(ztr::tool::readPng(out, img), "");
    const auto rgb = [&](int x, int y) {
        const uint8_t* p = img.at(x, y);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    using C = std::array<int, 3>;
    const C beam{255, 60, 60}, emitter{90, 90, 100}, rope{150, 110, 60}, black{0, 0, 0};
    EXPECT_EQ(rgb(400, 36), emitter);
    EXPECT_EQ(rgb(400, 200), beam);
    EXPECT_EQ(rgb(400, 316), beam) << "down to the block at 320";
    EXPECT_NE(rgb(400, 336), beam) << "the block itself";
    EXPECT_EQ(rgb(400, 360), black) << "cut: nothing below the block";
    EXPECT_EQ(rgb(640, 60), rope);
    EXPECT_EQ(rgb(640, 97), rope) << "the lowest segment";
    EXPECT_EQ(rgb(640, 120), rope) << "the end piece";
    EXPECT_EQ(rgb(640, 135), black);
    fs::remove_all(dir);
}

}  // namespace
