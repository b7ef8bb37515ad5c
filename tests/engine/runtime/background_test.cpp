// Room backgrounds the Runner prepares and draws itself: gradient pictures drawn in a layer
// (shared by mode and text, counted once), colours decoded for a layer, and sprites with a
// texture scroll getting their scrolled frames with and without a renderer.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/roomcode.h"
#include "data/text.h"
#include "data/sprites.h"
#include "engine/port/recording_port.h"
#include "render/null_gpu.h"
#include "render/sprite_batch.h"
#include "runtime/room_entry.h"
#include "runtime/runner.h"
#include "runtime/transitions.h"

namespace ztr {
namespace {

class BgPort : public test::RecordingPort {
public:
    void pageBackground(int mode, const std::string& g) override { page.push_back(std::to_string(mode) + " " + g); }
    std::vector<std::string> page;
};

constexpr const char* kLinear = "0:ff0000X0,0000ffX1";

// Rooms (all title rooms): 0 and 1 the same linear gradient in layers 0 and 3, 2 a radial one
// in layer 0, 3 the linear one without a layer (the page shows it), 4 a colour in layer 2,
// 5 a colour without "#" in layer 0. Library 0: a block whose sprite "scr" scrolls (3, 0).
data::PreparedGame makeGame() {
    data::GameDocument d;
    d.N = "Bg";
    d.v = 10;
    data::ObjectRecord block;
    block.ind = 2;
    block.spr = std::string("scr");
    d._o = {block};
    d._t = {{"scr", "scr"}};
    d.reindex();
    data::SpriteRecord scr;
    scr.frameIds = 0.0;
    scr.w = scr.h = 32;
    scr.j = 3;
    d._s["scr"] = scr;
    auto room = [&](int m, const char* g, std::optional<int> dbg) {
        data::RoomRecord r;
        r.type = 0;
        r.w = 800;
        r.h = 608;
        r.bg.m = m;
        r.bg.g = g;
        r.dbg = dbg;
        r.bgm.i = -1;
        r.obj = data::utf16ToUtf8(data::encodeRoom({{0, 0, 64, 64, {}}}));  // the block, in layer 0
        return r;
    };
    d.R = {room(4, kLinear, 0), room(4, kLinear, 3), room(5, "ffffffX0,000000X1", 0), room(4, kLinear, std::nullopt),
           room(3, "#336699", 2), room(3, "ff0080", 0)};
    for (size_t i = 0; i < d.R.size(); ++i) d.R[i].id = double(i + 1);
    return data::prepareGame(std::move(d));
}

struct BackgroundTest : ::testing::Test {
    BgPort port;
    SeededRandom rng{1};
    KeyState keys;
    Runner r{makeGame(), port, rng, keys};
    NullGpu gpu;
    SpriteBatch batch{gpu, port};
    BackgroundTest() { batch.setAtlas(nullptr, {0, 0, 32, 32}); }

    // Renders room `index` and returns its records.
    std::vector<std::vector<float>> drawRoom(int index) {
        r.start(index);
        std::vector<std::vector<float>> out;
        for (size_t i = 0; i < batch.drawnCount(); ++i) out.emplace_back(batch.record(i), batch.record(i) + 16);
        return out;
    }
    static bool isPicture(const std::vector<float>& rec) { return rec[11] == 7; }  // screen + mode 3
};

TEST_F(BackgroundTest, GradientPicturesAreSharedByModeAndTextAndCountedOnce) {
    ASSERT_TRUE(r.init());
    ASSERT_EQ(r.pictures().size(), 2u) << "one linear, one radial; room 3 leaves its gradient to the page";
    EXPECT_EQ(r.preparedRoom(0).bgPicture, r.preparedRoom(1).bgPicture);
    EXPECT_NE(r.preparedRoom(0).bgPicture, r.preparedRoom(2).bgPicture);
    EXPECT_EQ(r.preparedRoom(0).bgMode, 1);
    EXPECT_EQ(r.preparedRoom(3).bgPicture, -1);
    EXPECT_EQ(r.preparedRoom(3).bgMode, 4);
    // The pictures fill the screen: linear red to blue left to right, radial white to black.
    const Bitmap& linear = *r.pictures()[size_t(r.preparedRoom(0).bgPicture)];
    const Bitmap& radial = *r.pictures()[size_t(r.preparedRoom(2).bgPicture)];
    ASSERT_EQ(linear.width, 800);
    ASSERT_EQ(linear.height, 608);
    EXPECT_EQ(linear.rgba[0], 255);
    EXPECT_EQ(linear.rgba[(800 * 10 + 799) * 4 + 2], 255);
    EXPECT_EQ(radial.rgba[(800 * 304 + 400) * 4], 255);
    EXPECT_EQ(radial.rgba[0], 0);
    // The loading count: every colour or gradient room's CSS text (the page counts those) and
    // one engine count per picture.
    const auto n = [&](const std::string& prefix) {
        return std::count_if(port.calls.begin(), port.calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(n("loadBackground"), 6);
    EXPECT_EQ(n("countResource 2 10"), 2);
    EXPECT_EQ(port.calls.back(), "setResourceTotal 9") << "6 backgrounds, 2 pictures, 1 sprite";
}

TEST_F(BackgroundTest, ColoursDecodeForTheirLayer) {
    ASSERT_TRUE(r.init());
    const auto near = [](std::array<double, 3> a, std::array<double, 3> b) {
        for (size_t i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 1e-12) return false;
        return true;
    };
    EXPECT_TRUE(near(r.preparedRoom(4).bgRgb, {0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0}));
    EXPECT_TRUE(near(r.preparedRoom(5).bgRgb, {1, 0, 0x80 / 255.0})) << "the page adds the missing #";
}

TEST_F(BackgroundTest, GradientInALayerDrawsItsPictureAndThePageGoesBlack) {
    r.setRenderer(&batch);
    ASSERT_TRUE(r.init());
    ASSERT_TRUE(r.ready());
    // Layer 0: the picture first, over the whole screen, without beneath-blending.
    auto recs = drawRoom(0);
    ASSERT_FALSE(recs.empty());
    EXPECT_TRUE(isPicture(recs[0]));
    EXPECT_EQ(std::vector<float>(recs[0].begin(), recs[0].begin() + 11),
              (std::vector<float>{0, 0, 800, 608, 400, 304, -400, -304, 1, 1, 0}));
    EXPECT_TRUE(batch.runs().empty() || batch.runs()[0].mode == 0);
    EXPECT_EQ(port.page.back(), "-1 ");
    // Layer 3: after layers 0 to 2, drawn beneath them (mode 3, then back to 0).
    recs = drawRoom(1);
    const auto pic = std::find_if(recs.begin(), recs.end(), isPicture);
    ASSERT_NE(pic, recs.end());
    const size_t at = size_t(pic - recs.begin());
    EXPECT_EQ(at, 1u) << "the block of layer 0 comes first";
    EXPECT_EQ(batch.runs(), (std::vector<SpriteBatch::Run>{{3, 1}, {0, 2}}));
    // Without a layer the page shows the gradient and the canvas draws no picture.
    recs = drawRoom(3);
    EXPECT_EQ(std::count_if(recs.begin(), recs.end(), isPicture), 0);
    EXPECT_EQ(port.page.back(), std::string("4 ") + kLinear);
    // A colour in layer 2: a filled rectangle in the colour.
    recs = drawRoom(4);
    const auto rect = std::find_if(recs.begin(), recs.end(), [](const auto& rec) { return rec[0] == -1; });
    ASSERT_NE(rect, recs.end());
    EXPECT_FLOAT_EQ((*rect)[12], float(0x33 / 255.0));
    EXPECT_FLOAT_EQ((*rect)[14], float(0x99 / 255.0));
}

TEST_F(BackgroundTest, TurnCarriesOverOnlyToTheSameBackground) {
    ASSERT_TRUE(r.init());
    r.start(0);
    r.world().bgA = 30;
    roomTo(r.world(), 1);  // the same linear gradient
    EXPECT_EQ(r.world().bgA, 30);
    roomTo(r.world(), 2);  // a radial one
    EXPECT_EQ(r.world().bgA, 0);
}

TEST_F(BackgroundTest, ScrollSpritesGainTheirFramesWithOrWithoutARenderer) {
    // Headless: as many frames as the sprite's size gives (3 columns a frame on 32: 32 frames).
    ASSERT_TRUE(r.init());
    ASSERT_TRUE(r.ready());
    const PoolSprite* headless = r.sprite("scr");
    ASSERT_NE(headless, nullptr);
    EXPECT_EQ(headless->info.frames.size(), 32u);

    // With a renderer the frames are windows into the atlas, shifted 3 to the left a frame.
    BgPort port2;
    Runner drawn{makeGame(), port2, rng, keys};
    NullGpu gpu2;
    SpriteBatch batch2{gpu2, port2};
    batch2.setAtlas(nullptr, {100, 50, 32, 32});
    drawn.setRenderer(&batch2);
    ASSERT_TRUE(drawn.init());
    ASSERT_TRUE(drawn.ready());
    const SpriteInfo& info = drawn.sprite("scr")->info;
    ASSERT_EQ(info.frames.size(), 32u);
    EXPECT_EQ(info.frames[0], 0);
    EXPECT_EQ(info.frames[1], 1);
    EXPECT_EQ(std::vector<uint32_t>(batch2.frameTable().begin() + 4, batch2.frameTable().begin() + 8),
              (std::vector<uint32_t>{100 + 29, 50, 32, 32}));
    // An instance at frame 5 draws the window shifted by 15: 32 - 15 = 17 into the frame.
    drawn.start(5);
    BuiltinObject& block = *drawn.world().L[0].o.at(0);
    block.ind = 5;
    drawn.world().L[0].upd = true;
    drawn.main();
    drawn.draw();
    bool found = false;
    for (size_t i = 0; i < batch2.drawnCount(); ++i)
        if (batch2.record(i)[0] == 100 + 17 && batch2.record(i)[1] == 50) found = true;
    EXPECT_TRUE(found);
    // Ready again (the same game started anew) adds nothing.
    ASSERT_TRUE(drawn.ready());
    EXPECT_EQ(drawn.sprite("scr")->info.frames.size(), 32u);
}

}  // namespace
}  // namespace ztr
