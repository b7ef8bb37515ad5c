// Pixels drawn by the real shaders on a headless GLES 3 context (EGL, Mesa), read back and
// compared with the drawing formulas computed here in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/port/recording_port.h"
#include "gl_context.h"
#include "render/gles_backend.h"
#include "render/sprite_batch.h"

namespace ztr {
namespace {

using Pixel = std::array<int, 4>;

// Atlas: frame 0 is 8x8, left half opaque red, right half opaque blue; frame 1 is 8x8 white
// at alpha 128.
std::shared_ptr<Bitmap> testAtlas() {
    auto b = std::make_shared<Bitmap>();
    b->width = 32;
    b->height = 16;
    b->rgba.assign(32 * 16 * 4, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = &b->rgba[(y * 32 + x) * 4];
            if (x < 4) p[0] = 255, p[3] = 255;
            else if (x < 8) p[2] = 255, p[3] = 255;
            else p[0] = p[1] = p[2] = 255, p[3] = 128;
        }
    return b;
}

struct Gl {
    gl::NativeContext ctx{800, 608};
    GlesBackend gpu{[this] { return ctx.acquire(); }};
    test::RecordingPort port;
    SpriteBatch batch{gpu, port};
    std::vector<uint8_t> px;

    explicit Gl(std::shared_ptr<Bitmap> atlas = testAtlas(), std::vector<uint16_t> uv = {0, 0, 8, 8, 8, 0, 8, 8}) {
        batch.setAtlas(std::move(atlas), std::move(uv));
        BlendModeDef sub;  // 10: destination minus source, alpha kept
        sub.cs = 1, sub.cd = 1, sub.cf = 0x800B;  // ONE, ONE, FUNC_REVERSE_SUBTRACT
        sub.as = 0, sub.ad = 1, sub.af = 0x8006;
        BlendModeDef constant;  // 11: constant colour times source
        constant.cs = 0x8001, constant.cd = 0;  // CONSTANT_COLOR, ZERO
        constant.as = 1, constant.ad = 0;
        constant.hasColour = true;
        constant.colour[0] = 0.25f, constant.colour[1] = 0.5f, constant.colour[2] = 1, constant.colour[3] = 1;
        batch.setBlendModes({{10, sub}, {11, constant}});
        if (!initOrReport(batch, port)) ADD_FAILURE() << "no GLES 3 context: " << ctx.error();
        batch.setCameraCentre(400, 304);
        batch.beginFrame();
    }
    void draw() {
        batch.render();
        px = ctx.readPixels();
    }
    Pixel at(int x, int y) const {
        const uint8_t* p = &px[(static_cast<size_t>(y) * 800 + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

::testing::AssertionResult near(const Pixel& got, const Pixel& want, int tol = 1) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(got[i] - want[i]) > tol)
            return ::testing::AssertionFailure() << "got (" << got[0] << "," << got[1] << "," << got[2] << ","
                                                 << got[3] << ") want (" << want[0] << "," << want[1] << ","
                                                 << want[2] << "," << want[3] << ")";
    return ::testing::AssertionSuccess();
}

constexpr Pixel kClear{0, 0, 0, 0};

TEST(GlesPixelTest, FramePlacementCameraAndScreenSpace) {
    Gl g;
    g.batch.drawSprite(0, 0, 0, 0, 0);  // world (0, 0), camera at (400, 304): top-left corner
    g.batch.GUI = true;
    g.batch.drawSprite(0, 100, 0, 0, 0);  // screen pixels
    g.batch.GUI = false;
    g.batch.drawShape(-1, 200, 100, 0, 0, 20, 10, 90, 1, 1, 1, 1);  // turned counter-clockwise
    g.batch.drawSprite(0, 300, 100, 0, 0, 2, 2);  // scale 2: texel 3 covers pixels 6, 7
    g.draw();
    EXPECT_TRUE(near(g.at(0, 0), {255, 0, 0, 255}));
    EXPECT_TRUE(near(g.at(7, 7), {0, 0, 255, 255}));
    EXPECT_TRUE(near(g.at(8, 0), kClear));
    EXPECT_TRUE(near(g.at(103, 3), {255, 0, 0, 255}));
    EXPECT_TRUE(near(g.at(104, 3), {0, 0, 255, 255}));
    // 20 wide, 10 high, turned by 90 degrees about (200, 100): x 200..210, y 80..100.
    EXPECT_TRUE(near(g.at(205, 85), {255, 255, 255, 255}));
    EXPECT_TRUE(near(g.at(205, 101), kClear));
    EXPECT_TRUE(near(g.at(215, 95), kClear));
    EXPECT_TRUE(near(g.at(307, 100), {255, 0, 0, 255}));
    EXPECT_TRUE(near(g.at(308, 100), {0, 0, 255, 255}));

    // Moving the camera moves world records, not screen-space ones; no new list is needed.
    g.batch.setCameraCentre(300, 204);
    g.draw();
    EXPECT_TRUE(near(g.at(0, 0), kClear));
    EXPECT_TRUE(near(g.at(100, 100), {255, 0, 0, 255}));
    EXPECT_TRUE(near(g.at(103, 3), {255, 0, 0, 255}));

    // Half scale and a view turned by 90 degrees, passed as the Runner does: (1/s, 1/s, -a).
    g.batch.setCameraCentre(400, 304);
    g.batch.setCameraTransform(0.5, 0.5, -90);
    g.batch.beginFrame();
    g.batch.drawShape(-1, 500, 304, -0.5, -0.5, 8, 8, 0, 1, 1, 1, 1);  // 100 right of the centre
    g.draw();
    EXPECT_TRUE(near(g.at(400, 354), {255, 255, 255, 255}));  // 50 below the centre on screen
    EXPECT_TRUE(near(g.at(450, 304), kClear));
}

TEST(GlesPixelTest, TintModesAndOpacityArePremultiplied) {
    Gl g;
    g.batch.drawSprite(0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 1, 0, 1);   // silhouette: green
    g.batch.drawSprite(0, 10, 0, 0, 0, 1, 1, 0, 1, 0, 1, 0, 0);  // tint: red x green = black
    g.batch.drawSprite(0, 20, 0, 0, 0, 1, 1, 0, 0.5, 0, 1, 0, 1);  // half-transparent silhouette
    g.batch.drawSprite(1, 30, 0, 0, 0, 1, 1, 0, 0.5);  // white at alpha 128, opacity 0.5
    g.draw();
    EXPECT_TRUE(near(g.at(1, 1), {0, 255, 0, 255}));
    EXPECT_TRUE(near(g.at(6, 1), {0, 255, 0, 255}));
    EXPECT_TRUE(near(g.at(11, 1), {0, 0, 0, 255}));
    EXPECT_TRUE(near(g.at(21, 1), {0, 128, 0, 128}));
    EXPECT_TRUE(near(g.at(31, 1), {64, 64, 64, 64}));
}

TEST(GlesPixelTest, BlendModesAgainstABackground) {
    // Columns: a dark red background on the left half of each cell, nothing on the right.
    Gl g;
    auto cell = [&](int i) { return 100.0 * i; };
    for (int i = 0; i < 6; ++i) g.batch.drawShape(-1, cell(i), 0, 0, 0, 50, 50, 0, 1, 0.5, 0, 0);
    g.batch.setBlend(1);  // additive
    g.batch.drawShape(-1, cell(0), 0, 0, 0, 100, 50, 0, 1, 0, 0.25, 0);
    g.batch.setBlend(2);  // only where something is drawn; alpha kept
    g.batch.drawShape(-1, cell(1), 0, 0, 0, 100, 50, 0, 0.5, 0, 0, 1);
    g.batch.setBlend(3);  // behind
    g.batch.drawShape(-1, cell(2), 0, 0, 0, 100, 50, 0, 1, 0, 1, 0);
    g.batch.setBlend(10);  // destination minus source
    g.batch.drawShape(-1, cell(3), 0, 0, 0, 100, 50, 0, 1, 0.25, 0, 0);
    g.batch.setBlend(0);  // equations must be addition again
    g.batch.drawShape(-1, cell(3), 50, 0, 0, 100, 50, 0, 0.5, 0, 0, 1);
    g.batch.setBlend(11);  // constant colour times source
    g.batch.drawShape(-1, cell(4), 0, 0, 0, 100, 50, 0, 1, 1, 1, 1);
    g.batch.setBlend(1);  // two calls with nothing between: the last one holds
    g.batch.setBlend(3);
    g.batch.drawShape(-1, cell(5), 0, 0, 0, 100, 50, 0, 1, 0, 1, 0);
    g.batch.setBlend(0);
    g.draw();
    EXPECT_EQ(g.batch.drawCallsLastRender(), 8u);
    struct Case { int x; Pixel bg, empty; };
    const Case cases[] = {
        {0, {128, 64, 0, 255}, {0, 64, 0, 255}},
        {100, {64, 0, 128, 255}, kClear},
        {200, {128, 0, 0, 255}, {0, 255, 0, 255}},
        {300, {64, 0, 0, 255}, kClear},
        {400, {64, 128, 255, 255}, {64, 128, 255, 255}},
        {500, {128, 0, 0, 255}, {0, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(near(g.at(c.x + 25, 25), c.bg)) << "cell at " << c.x;
        EXPECT_TRUE(near(g.at(c.x + 75, 25), c.empty)) << "cell at " << c.x;
    }
    // Below the subtracted cell: mode 0 over nothing, with addition restored.
    EXPECT_TRUE(near(g.at(325, 75), {0, 0, 128, 128}));
}

// --- analytic shapes against the formulas ---------------------------------------------------

// Signed distance to an ellipse by direct search over the quarter arc (no quartic).
double ellipseDistanceRef(double qx, double qy, double a, double b) {
    qx = std::fabs(qx), qy = std::fabs(qy);
    auto dist = [&](double t) { return std::hypot(a * std::cos(t) - qx, b * std::sin(t) - qy); };
    double lo = 0, hi = M_PI / 2, best = 0, bestD = dist(0);
    const int n = 2000;
    for (int i = 1; i <= n; ++i) {
        const double t = hi * i / n, d = dist(t);
        if (d < bestD) bestD = d, best = t;
    }
    lo = std::max(0.0, best - hi / n), hi = std::min(M_PI / 2, best + hi / n);
    for (int i = 0; i < 100; ++i) {  // golden-section refinement
        const double m1 = hi - (hi - lo) * 0.618, m2 = lo + (hi - lo) * 0.618;
        if (dist(m1) < dist(m2)) hi = m2; else lo = m1;
    }
    const double d = dist((lo + hi) / 2);
    return (qx * qx / (a * a) + qy * qy / (b * b) < 1) ? -d : d;
}

double coverageRef(int shape, double ux, double uy, double w, double h, double p1, double p2) {
    auto ratio = [](double a, double b, double r) {
        if (b <= a) return r >= b ? 1.0 : 0.0;
        return std::clamp((r - a) / (b - a), 0.0, 1.0);
    };
    auto radialT = [&] {
        const double x = ratio(p1 * p2 / 2, p2 / 2, std::hypot(ux, uy));
        return std::clamp(0.75 * x * x * (3 - 2 * x) + 0.25 * x, 0.0, 1.0);
    };
    switch (shape) {
        case -1: return 1;
        case -2:
            if (w - 2 * p1 <= 0 || h - 2 * p1 <= 0) return 1;
            return (std::fabs(ux) > 0.5 - p1 / w || std::fabs(uy) > 0.5 - p1 / h) ? 1 : 0;
        case -3:
        case -4: {
            const double qx = ux * w, qy = uy * h;
            const double rx = w / 2 - 0.25 - p1 / 2, ry = h / 2 - 0.25 - p1 / 2;
            const double d = ellipseDistanceRef(qx, qy, rx, ry);
            if (shape == -4) return std::clamp(((p1 / 2 + 0.25) - std::fabs(d)) / 0.5, 0.0, 1.0);
            const double inside = std::hypot(qx / rx, qy / ry) < 1 ? 1 : 0;
            return std::min(1.0, std::clamp(1 - 2 * std::fabs(d), 0.0, 1.0) + inside);
        }
        case -5: return 1 - radialT();
        case -6: return radialT();
        default: return std::clamp(std::min((uy + 0.5) / p1, (0.5 - uy) / (1 - p1)), 0.0, 1.0);
    }
}

TEST(GlesPixelTest, ShapesFollowTheirFormulas) {
    struct Case { const char* what; int shape; int w, h; double p1, p2; };
    const Case cases[] = {
        {"filled rectangle", -1, 30, 20, 1, 1},
        {"outline", -2, 40, 30, 3, 1},
        {"outline as wide as half the rectangle: filled", -2, 20, 30, 10, 1},
        {"circle", -3, 41, 41, 1, 1},
        {"ellipse", -3, 61, 25, 1, 1},
        {"tall ellipse", -3, 20, 57, 2, 1},
        {"circle outline", -4, 41, 41, 4, 1},
        {"ellipse outline", -4, 71, 31, 3, 1},
        {"radial gradient, full middle", -5, 60, 60, 0.3, 1},
        {"radial gradient, empty middle", -6, 60, 40, 0.5, 0.8},
        {"radial gradient without a band", -5, 40, 40, 1, 1},
        {"vertical gradient", -7, 30, 60, 0.25, 1},
    };
    Gl g;
    const double colour[3] = {1, 0.5, 0.25}, opacity = 0.8;
    int cx = 2, cy = 2, rowH = 0;
    struct Placed { const Case* c; int x, y; };
    std::vector<Placed> placed;
    for (const Case& c : cases) {
        if (cx + c.w > 798) cx = 2, cy += rowH + 4, rowH = 0;
        g.batch.drawShape(c.shape, cx, cy, 0, 0, c.w, c.h, 0, opacity, colour[0], colour[1], colour[2], c.p1, c.p2);
        placed.push_back({&c, cx, cy});
        cx += c.w + 4;
        rowH = std::max(rowH, c.h);
    }
    g.draw();
    for (const Placed& p : placed) {
        const Case& c = *p.c;
        int worst = 0, wx = 0, wy = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const double ux = (x + 0.5) / c.w - 0.5, uy = (y + 0.5) / c.h - 0.5;
                const double k = coverageRef(c.shape, ux, uy, c.w, c.h, c.p1, c.p2) * opacity;
                const Pixel want{int(std::lround(255 * colour[0] * k)), int(std::lround(255 * colour[1] * k)),
                                 int(std::lround(255 * colour[2] * k)), int(std::lround(255 * k))};
                const Pixel got = g.at(p.x + x, p.y + y);
                for (int i = 0; i < 4; ++i)
                    if (std::abs(got[i] - want[i]) > worst) worst = std::abs(got[i] - want[i]), wx = x, wy = y;
            }
        EXPECT_LE(worst, 2) << c.what << ": worst at (" << wx << ", " << wy << ")";
        EXPECT_TRUE(near(g.at(p.x + c.w + 1, p.y + c.h / 2), kClear)) << c.what;  // nothing outside
    }
}

TEST(GlesPixelTest, CircleAndOutlineEdges) {
    // Circle of width 21: radius 10.5 - 0.25 - 0.5 = 9.75 about pixel centre (300.5, 60.5); a
    // pixel k to the right of the centre is at distance k - 9.75.
    Gl g;
    g.batch.drawShape(-3, 290, 50, 0, 0, 21, 21, 0, 1, 1, 1, 1);
    // Outline of line width 3 on an ellipse 41 wide: radius 20.5 - 0.25 - 1.5 = 18.75 on the
    // x axis; opaque while |D| <= 1.25, fading to nothing at 1.75.
    g.batch.drawShape(-4, 380, 50, 0, 0, 41, 21, 0, 1, 1, 1, 1, 3);
    g.draw();
    struct Case { int x, y, alpha; };
    const Case cases[] = {
        {300, 60, 255}, {309, 60, 255}, {310, 60, 128}, {311, 60, 0},  // D = -0.75, 0.25, 1.25
        {400, 60, 0}, {416, 60, 0}, {417, 60, 0}, {418, 60, 255}, {420, 60, 255}, {421, 60, 0},  // D = -1.75 .. 2.25
    };
    for (const Case& c : cases) EXPECT_NEAR(g.at(c.x, c.y)[3], c.alpha, 1) << c.x << "," << c.y;
}

TEST(GlesPixelTest, PictureDrawsTexelForTexel) {
    Gl g;
    // An 800 by 608 picture whose every pixel differs from its neighbours.
    auto pic = std::make_shared<Bitmap>();
    pic->width = 800;
    pic->height = 608;
    pic->rgba.resize(800 * 608 * 4);
    for (int y = 0; y < 608; ++y)
        for (int x = 0; x < 800; ++x) {
            uint8_t* p = &pic->rgba[(size_t(y) * 800 + size_t(x)) * 4];
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x ^ y), p[3] = 255;
        }
    g.batch.setPictures({pic});
    g.batch.GUI = true;
    g.batch.drawPicture(0, 400, 304, -400, -304);
    g.batch.GUI = false;
    g.draw();
    int wrong = 0;
    for (int y = 0; y < 608; ++y)
        for (int x = 0; x < 800; ++x)
            if (g.at(x, y) != Pixel{x & 255, y & 255, (x ^ y) & 255, 255}) ++wrong;
    EXPECT_EQ(wrong, 0);
}

TEST(GlesPixelTest, DynamicTextureAndFree) {
    Gl g;
    Bitmap label{4, 2, std::vector<uint8_t>(4 * 2 * 4, 0)};
    for (int i = 0; i < 8; ++i) label.rgba[i * 4 + 1] = 255, label.rgba[i * 4 + 3] = 255;  // green
    g.batch.loadDynamicTexture(label);
    g.batch.drawDynamicSpr(0, 0, 4, 2, 10, 10, 0, 0, 2, 2, 0, 1, 1, 0.5, 1);
    g.draw();
    EXPECT_TRUE(near(g.at(12, 12), {0, 128, 0, 255}));
    g.batch.free();
    g.px = g.ctx.readPixels();
    EXPECT_TRUE(near(g.at(12, 12), kClear));
}

}  // namespace
}  // namespace ztr

namespace ztr {
namespace {

// Long stretches of atlas frames go through the plain program; the pixels are the same as the
// full program draws (here forced by an invisible shape after every few sprites), rotated,
// scaled, coloured and half transparent alike.
TEST(GlesPixels, PlainSpritesDrawTheSamePixelsAsTheFullProgram) {
    auto frame = [](bool interleave) {
        Gl g;
        for (int i = 0; i < 120; ++i) {
            // Quarter and half pixel positions put pixel centres on texel edges; some mirrored.
            const double flip = i % 6 == 5 ? -1 : 1;
            g.batch.drawSprite(i % 2, 20 + (i % 12) * 60 + (i % 4) * 0.25, 20 + (i / 12) * 55 + (i % 3) * 0.5, 4, 4,
                               flip * (1 + (i % 5) * 0.7), 1 + (i % 3) * 0.9, i % 3 == 0 ? 0 : i * 13.0,
                               i % 4 == 0 ? 0.5 : 1, 1, (i % 7) / 7.0, 1);
            if (interleave && i % 8 == 7) g.batch.drawShape(-1, 0, 0, 0, 0, 4, 4, 0, 0, 1, 1, 1);
        }
        g.draw();
        return std::make_pair(g.px, g.batch.drawCallsLastRender());
    };
    const auto [plain, plainCalls] = frame(false);
    const auto [full, fullCalls] = frame(true);
    EXPECT_EQ(plainCalls, 1u);
    EXPECT_EQ(fullCalls, 1u);
    ASSERT_EQ(plain.size(), full.size());
    size_t differ = 0, drawn = 0;
    for (size_t i = 0; i < plain.size(); i += 4) {
        differ += !std::equal(&plain[i], &plain[i] + 4, &full[i]);
        drawn += plain[i + 3] != 0;
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(drawn, 10000u) << "the sprites were drawn";
}

}  // namespace
}  // namespace ztr
