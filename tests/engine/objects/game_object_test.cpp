// The scripted object's setters (only-if-changed, group scale, the angle brought into range),
// its common initialisation (origin by alignment, box, tint text) and the usual draw.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/port/recording_port.h"
#include "objects/game_object.h"
#include "render/null_gpu.h"
#include "render/sprite_batch.h"

namespace ztr {
namespace {

// A 40 x 20 sprite with its origin at (4, 6) and a 30 x 10 box from (5, 5).
PoolSprite sprite() {
    PoolSprite s;
    s.info.w = 40;
    s.info.h = 20;
    s.info.bL = 5;
    s.info.bT = 5;
    s.info.boxW = 30;
    s.info.boxH = 10;
    s.info.frames = {0};
    s.x = 4;
    s.y = 6;
    return s;
}

struct Placed {
    PoolSprite s = sprite();
    GameObject o{100, 50};
    bool upd = false;
    explicit Placed(int align = 0, const char* rgb = "") {
        o.setSprite(&s);
        o.initCommon(align, &s, rgb);
        o.layerUpd = &upd;
        upd = false;
    }
};

TEST(GameObjectSetters, ChangeMarksRedrawBoxStaleAndMovedOnlyWhenTheValueChanges) {
    struct Case {
        const char* what;
        void (*set)(GameObject&);
        bool changes;
    };
    const Case cases[] = {
        {"x to the same", [](GameObject& o) { o.setX(100); }, false},
        {"x", [](GameObject& o) { o.setX(101); }, true},
        {"y", [](GameObject& o) { o.setY(49); }, true},
        {"scale x to the same", [](GameObject& o) { o.scxTo(1); }, false},
        {"scale x", [](GameObject& o) { o.scxTo(2); }, true},
        {"scale y", [](GameObject& o) { o.scyTo(-1); }, true},
        {"angle 360 is 0, unchanged", [](GameObject& o) { o.angTo(360); }, false},
        {"angle", [](GameObject& o) { o.angTo(45); }, true},
    };
    for (const Case& c : cases) {
        Placed p;
        ASSERT_TRUE(p.o.calc) << c.what;
        c.set(p.o);
        EXPECT_EQ(p.upd, c.changes) << c.what;
        EXPECT_EQ(p.o.m_, c.changes) << c.what;
        EXPECT_EQ(!p.o.calc, c.changes) << c.what;
    }
}

TEST(GameObjectSetters, ScaleUnderAGroupAndAngleIntoRange) {
    Placed p;
    p.o.gscx = 0.5;
    p.o.scxTo(2);
    EXPECT_EQ(p.o._scx, 2);
    EXPECT_EQ(p.o.scx, 1);
    EXPECT_EQ(double(p.o.w), 30);  // the box follows the drawn scale
    p.o.gscy = 3;
    p.o.scyTo(-2);
    EXPECT_EQ(p.o._scy, -2);
    EXPECT_EQ(p.o.scy, -6);
    EXPECT_EQ(double(p.o.h), -60);

    const double angles[][2] = {{-90, 270}, {-360, 0}, {725, 5}, {-0.0, 0}, {359.5, 359.5}, {-1e-20, 0}};
    for (const auto& a : angles) {
        p.o.angTo(a[0]);
        EXPECT_EQ(double(p.o.ang), a[1]) << a[0];
        EXPECT_FALSE(std::signbit(double(p.o.ang))) << a[0];
    }
    p.o.angTo(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(double(p.o.ang)));
}

TEST(GameObjectInit, OriginByAlignmentThenBoxOffsets) {
    // {a, sprX, sprY}: k = a - 1; bits 0/1 of k choose half/all of the width, bits 2/3 the height.
    const double cases[][3] = {
        {0, 4, 6},  // the sprite's own origin
        {1, 0, 0}, {2, 20, 0}, {3, 40, 0}, {5, 0, 10}, {6, 20, 10}, {9, 0, 20}, {11, 40, 20},
    };
    for (const auto& c : cases) {
        Placed p{int(c[0])};
        EXPECT_EQ(p.o.sprX, c[1]) << "a " << c[0];
        EXPECT_EQ(p.o.sprY, c[2]) << "a " << c[0];
        EXPECT_EQ(p.o.boxL, c[1] - 5) << "a " << c[0];
        EXPECT_EQ(p.o.boxT, c[2] - 5) << "a " << c[0];
        // The box is computed and kept as the previous one; the object has not moved.
        EXPECT_EQ(p.o.B, (Box{100 - (c[1] - 5), 50 - (c[2] - 5), 130 - (c[1] - 5), 60 - (c[2] - 5)})) << "a " << c[0];
        EXPECT_EQ(p.o.Bp, p.o.B);
        EXPECT_FALSE(p.o.m_);
    }
}

TEST(GameObjectInit, TintFromAColourTextOnly) {
    EXPECT_EQ(Placed(0, "#f80").o.rgb, (std::array<double, 3>{1, 0x88 / 255.0, 0}));
    EXPECT_EQ(Placed(0, "#0080ff").o.rgb, (std::array<double, 3>{0, 0x80 / 255.0, 1}));
    for (const char* bad : {"", "f80", "#f8", "#ggg", "red"})
        EXPECT_EQ(Placed(0, bad).o.rgb, (std::array<double, 3>{1, 1, 1})) << bad;
}

TEST(GameObjectInit, PixelMaskAndOwnScaleFromTheSprite) {
    PoolSprite s = sprite();
    s.info.px = true;
    GameObject o(0, 0);
    o.scx = -2;
    o.setSprite(&s);
    o.initCommon(0, &s, "");
    EXPECT_TRUE(bool(o.px));
    EXPECT_EQ(o._scx, -2);
    EXPECT_EQ(double(o.w), -60);
    EXPECT_EQ(double(o.h), 10);
}

TEST(GameObjectDraw, HiddenOrScaledToNothingDrawsNothingAndTheBlendModeIsRestored) {
    NullGpu gpu;
    test::RecordingPort port;
    SpriteBatch batch{gpu, port};
    batch.setAtlas(std::make_shared<Bitmap>(Bitmap{64, 64, std::vector<uint8_t>(64 * 64 * 4)}), {0, 0, 32, 32});
    batch.init();
    batch.beginFrame();
    Placed p;
    p.o.hd = true;
    p.o.dNormal(batch);
    p.o.hd = false;
    p.o.scx = 0;
    p.o.dNormal(batch);
    EXPECT_EQ(batch.instanceCount(), 0u);
    p.o.scx = 1;
    p.o.dNormal(batch);  // plain: no blend run
    p.s.info.m = 1;      // the sprite's own mode
    p.o.dNormal(batch);
    p.o.bm = 0;          // the object's own mode wins
    p.o.dNormal(batch);
    EXPECT_EQ(batch.instanceCount(), 3u);
    // Only the second record runs under mode 1; the third is back at 0.
    EXPECT_EQ(batch.runs(), (std::vector<SpriteBatch::Run>{{1, 1}, {0, 2}}));
    EXPECT_EQ(batch.currentMode(), 0);
}

}  // namespace
}  // namespace ztr
