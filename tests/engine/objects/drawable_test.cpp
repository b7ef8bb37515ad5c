// The two draw functions of drawable objects, read back from the batch's records.
#include <gtest/gtest.h>

#include <limits>

#include "engine/port/recording_port.h"
#include "objects/drawable.h"
#include "render/null_gpu.h"
#include "render/sprite_batch.h"

namespace ztr {
namespace {

struct Batch {
    NullGpu gpu;
    test::RecordingPort port;
    SpriteBatch batch{gpu, port};
    Batch() {
        auto atlas = std::make_shared<Bitmap>(Bitmap{64, 64, std::vector<uint8_t>(64 * 64 * 4)});
        batch.setAtlas(atlas, {0, 0, 32, 32, 32, 0, 16, 8});  // frames 0 and 1
        batch.init();
        batch.beginFrame();
    }
    std::vector<float> rec(size_t i) const {
        return std::vector<float>(batch.record(i), batch.record(i) + SpriteBatch::kFloats);
    }
};

TEST(DrawableDraw, SpriteFrameShapeAndEmptyFrame) {
    SpriteInfo s;
    s.frames = {0, 1, -3, kNoPicture};
    s.tx = 3;
    s.ty = 4;
    Drawable d(100, 50);
    d.spr = &s;
    d.sprX = 10;
    d.sprY = 5;
    d.scx = -1;
    d.scy = 2;
    d.setAng(30);
    d.al = 0.5;
    d.rgb = {0.25, 0.5, 0.75};
    d.cbm = 1;
    d.ind = 1.9;  // truncated: frame 1
    Batch b;
    d.draw(b.batch);
    ASSERT_EQ(b.batch.instanceCount(), 1u);
    EXPECT_EQ(b.rec(0), (std::vector<float>{32, 0, 16, 8, 100, 50, -7, -1, -1, 2, 30, 2, 0.25f,
                                            0.5f, 0.75f, 0.5f}));
    d.ind = 2;  // a shape, in units of a 32-pixel box
    d.sprX = 16;
    d.lw = std::array<double, 3>{2, 3, 4};
    d.draw(b.batch);
    ASSERT_EQ(b.batch.instanceCount(), 2u);
    EXPECT_EQ(b.rec(1), (std::vector<float>{-3, 2, 3, 4, 100, 50, -0.5f, -5.0f / 32, -32, 64, 30,
                                            0, 0.25f, 0.5f, 0.75f, 0.5f}));
    d.ind = 3;  // no picture
    d.draw(b.batch);
    d.spr = nullptr;
    d.draw(b.batch);
    EXPECT_EQ(b.batch.instanceCount(), 2u);
}

TEST(DrawableDraw, BlendDrawSetsAndRestoresTheMode) {
    SpriteInfo s;
    s.frames = {0};
    s.m = 2;
    struct Case {
        std::optional<int> bm;
        int mode;
    } cases[] = {{std::nullopt, 2}, {5, 5}, {0, 0}};
    for (auto c : cases) {
        Batch b;
        Drawable d(0, 0);
        d.spr = &s;
        d.dSpr = Drawable::DrawFn::Blend;
        d.bm = c.bm;
        d.draw(b.batch);
        EXPECT_EQ(b.batch.runs().front(), (SpriteBatch::Run{c.mode, 0}));
        EXPECT_EQ(b.batch.runs().back().mode, 0);  // later draws are back in mode 0
    }
}

// The drawn frame truncates the image index; an index that is no number, or beyond any frame
// count, reads frame 0 (a cast of those to int is undefined).
TEST(DrawableFrame, TruncatesAndReadsFrameZeroForIndexesWithoutAFrame) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double ind; int frame; } cases[] = {
        {0, 0}, {1.9, 1}, {-1.9, -1}, {7, 7}, {2147483647.5, 2147483647}, {-2147483648.5, -2147483648},
        {std::numeric_limits<double>::quiet_NaN(), 0}, {inf, 0}, {-inf, 0}, {2147483648.0, 0}, {-2147483649.0, 0}, {1e300, 0},
    };
    for (const Case& c : cases) {
        Drawable d(0, 0);
        d.ind = c.ind;
        EXPECT_EQ(d.frame(), c.frame) << "index " << c.ind;
    }
}

}  // namespace
}  // namespace ztr
