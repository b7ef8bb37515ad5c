// The batch's bookkeeping: records, blend runs, scroll frames, the render walk and context
// loss, against a backend that records its calls.
#include "render/sprite_batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/port/recording_port.h"

namespace ztr {
namespace {

struct RecordingGpu : GpuBackend {
    bool isCreated = false;
    bool failCreate = false;
    std::vector<std::string> calls;

    void create() override {
        if (failCreate) throw RenderError("Failed to get WebGL context");
        isCreated = true;
        calls.push_back("create");
    }
    bool created() const override { return isCreated; }
    void drop() override { isCreated = false; }
    void uploadAtlas(const Bitmap& b) override { calls.push_back("atlas " + std::to_string(b.width)); }
    void uploadDynamic(const Bitmap&) override { calls.push_back("dynamic"); }
    void uploadPicture(const Bitmap& b) override { calls.push_back("picture " + std::to_string(b.width)); }
    void uploadCamera(const float*) override { calls.push_back("camera"); }
    void uploadRecords(const float*, size_t n) override { calls.push_back("records " + std::to_string(n)); }
    void setBlend(int mode, const BlendModeDef* c, int prev) override {
        calls.push_back("blend " + std::to_string(mode) + (c ? " custom" : "") + " from " + std::to_string(prev));
    }
    void clear() override { calls.push_back("clear"); }
    void drawRecords(size_t first, size_t n, bool plain) override {
        calls.push_back("draw " + std::to_string(first) + "+" + std::to_string(n) + (plain ? " plain" : ""));
    }
};

struct Fixture {
    RecordingGpu gpu;
    test::RecordingPort port;
    SpriteBatch batch{gpu, port};
    Fixture() {
        auto atlas = std::make_shared<Bitmap>(Bitmap{64, 64, std::vector<uint8_t>(64 * 64 * 4)});
        batch.setAtlas(atlas, {0, 0, 32, 32, 32, 0, 16, 8});
        batch.init();
        gpu.calls.clear();
    }
};

// Runs a script: 'd' draws a record, a digit (or 'a'..: 10+) sets that blend mode.
void play(SpriteBatch& b, const std::string& script) {
    for (char c : script) {
        if (c == 'd') b.drawShape(-1, 0, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1);
        else if (c >= 'a' && c <= 'c') b.setBlend(10 + (c - 'a'));
        else b.setBlend(c - '0');
    }
}

TEST(SpriteBatchTest, BlendRunsMerge) {
    using Runs = std::vector<SpriteBatch::Run>;
    struct Case { const char* script; Runs runs; };
    const Case cases[] = {
        {"dd", {}},
        {"1dd0d", {{1, 0}, {0, 2}}},
        {"d1d0", {{1, 1}, {0, 2}}},
        {"d12d", {{2, 1}}},             // two calls, nothing between: one run, last mode
        {"d1d10d", {{1, 1}, {0, 2}}},   // same mode again: nothing happens
        {"d1d20d", {{1, 1}, {0, 2}}},   // an empty run just changes its mode
        {"d0d10d", {{0, 1}}},           // ... or falls back into the run before it
        {"d1d2d0d", {{1, 1}, {2, 2}, {0, 3}}},
        {"0d1", {{0, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.batch.beginFrame();
        play(f.batch, c.script);
        EXPECT_EQ(f.batch.runs(), c.runs) << c.script;
    }
}

TEST(SpriteBatchTest, RenderDrawsEachRunFromItsFirstRecord) {
    struct Case { const char* script; int startMode; std::vector<std::string> calls; };
    const Case cases[] = {
        {"ddd", 0, {"camera", "records 3", "clear", "draw 0+3"}},
        // A frame without runs after one that ended in mode 1 still draws in mode 0.
        {"dd", 1, {"camera", "records 2", "blend 0 from 1", "clear", "draw 0+2"}},
        {"dd1d0d", 0,
         {"camera", "records 4", "clear", "draw 0+2", "blend 1 from 0", "draw 2+1", "blend 0 from 1",
          "draw 3+1"}},
        // The first run at record 0 is set before the clear, not drawn as an empty stretch.
        {"1dd0", 0, {"camera", "records 2", "blend 1 from 0", "clear", "draw 0+2", "blend 0 from 1"}},
        // Modes 4..9 and unknown custom modes leave the state; a known custom mode is used,
        // and leaving it resets the equations (the backend sees where it came from).
        {"d5d", 0, {"camera", "records 2", "clear", "draw 0+1", "draw 1+1"}},
        {"dad0d", 0,
         {"camera", "records 3", "clear", "draw 0+1", "blend 10 custom from 0", "draw 1+1",
          "blend 0 from 10", "draw 2+1"}},
        {"dbd", 0, {"camera", "records 2", "clear", "draw 0+1", "draw 1+1"}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.batch.setBlendModes({{10, BlendModeDef{}}});
        if (c.startMode) {  // leave the GPU in another mode
            f.batch.beginFrame();
            play(f.batch, "d" + std::to_string(c.startMode) + "d");
            f.batch.render();
            f.gpu.calls.clear();
            f.batch.setCameraTransform(1, 1, 0);  // camera dirty, as in the first frame
        }
        f.batch.beginFrame();
        play(f.batch, c.script);
        f.batch.render();
        EXPECT_EQ(f.gpu.calls, c.calls) << c.script;
    }
}

TEST(SpriteBatchTest, LongStretchesOfAtlasFramesDrawWithThePlainProgram) {
    // 's' an atlas frame, 'h' a shape, 't' an atlas frame in tint mode (not plain), 'm' one drawn
    // smaller, 'w' one mirrored, larger and turned.
    auto calls = [](const std::string& records) {
        Fixture f;
        f.batch.beginFrame();
        for (char c : records) {
            if (c == 's') f.batch.drawSprite(0, 0, 0, 0, 0);
            else if (c == 't') f.batch.drawSprite(0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1);
            else if (c == 'm') f.batch.drawSprite(0, 0, 0, 0, 0, 1, 0.99);
            else if (c == 'w') f.batch.drawSprite(0, 0, 0, 0, 0, -2, 1, 30);
            else f.batch.drawShape(-1, 0, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1);
        }
        f.batch.render();
        std::vector<std::string> draws;
        for (const auto& c : f.gpu.calls)
            if (c.rfind("draw", 0) == 0) draws.push_back(c);
        return draws;
    };
    const std::string s40(40, 's'), s5(5, 's');
    using V = std::vector<std::string>;
    EXPECT_EQ(calls("sss"), (V{"draw 0+3 plain"}));  // a segment plain throughout
    EXPECT_EQ(calls(s40 + "h" + s40), (V{"draw 0+40 plain", "draw 40+1", "draw 41+40 plain"}));
    EXPECT_EQ(calls(s5 + "h" + s5), (V{"draw 0+11"}));  // short stretches stay with the shape
    EXPECT_EQ(calls("h" + s40), (V{"draw 0+1", "draw 1+40 plain"}));
    EXPECT_EQ(calls(s40 + "h" + "sss"), (V{"draw 0+40 plain", "draw 40+4"}));
    EXPECT_EQ(calls(s40 + "t" + s5 + "h" + s40), (V{"draw 0+40 plain", "draw 40+7", "draw 47+40 plain"}));
    // Drawn smaller than the frame on either axis (mipmapped) or mirrored: only the first is not plain.
    EXPECT_EQ(calls("m" + s40), (V{"draw 0+1", "draw 1+40 plain"}));
    EXPECT_EQ(calls("w" + s40), (V{"draw 0+41 plain"}));
}

TEST(SpriteBatchTest, RenderWithoutChangesRedrawsTheSameListWithoutUploads) {
    Fixture f;
    f.batch.beginFrame();
    play(f.batch, "ddd");
    f.batch.render();
    EXPECT_EQ(f.batch.drawnCount(), 3u);
    EXPECT_EQ(f.batch.instanceCount(), 0u);
    f.gpu.calls.clear();
    f.batch.render();
    EXPECT_EQ(f.gpu.calls, (std::vector<std::string>{"clear", "draw 0+3"}));
    f.batch.setCameraCentre(0, 0);  // unchanged centre: not dirty
    EXPECT_FALSE(f.batch.cameraDirty());
    f.batch.setCameraCentre(400, 304);
    EXPECT_TRUE(f.batch.cameraDirty());
}

TEST(SpriteBatchTest, RecordsCarryFlagsAndTheFrameTable) {
    Fixture f;
    f.batch.beginFrame();
    f.batch.drawSprite(1, 10, 20, -8, -4, 2, 3, 45, 0.5, 0.1, 0.2, 0.3, 1);
    f.batch.GUI = true;
    f.batch.drawSpriteRegion(0, 4, 6, 10, 12, 1, 2, 3, 4);
    f.batch.drawShape(-3, 5, 6, -0.5, -0.5, 30, 40, 0, 1, 1, 0, 0, 2, 3, 4);
    f.batch.GUI = false;
    f.batch.drawDynamicSpr(0, 32, 256, 32, 100, 200, -128, -16);
    f.batch.drawSprite(7, 0, 0, 0, 0);  // no such frame
    f.batch.drawShape(-8, 0, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1);  // no such shape
    ASSERT_EQ(f.batch.instanceCount(), 4u);
    auto rec = [&](size_t i) { return std::vector<float>(f.batch.record(i), f.batch.record(i) + 16); };
    EXPECT_EQ(rec(0), (std::vector<float>{32, 0, 16, 8, 10, 20, -8, -4, 2, 3, 45, 2, 0.1f, 0.2f, 0.3f, 0.5f}));
    EXPECT_EQ(rec(1), (std::vector<float>{4, 6, 10, 12, 1, 2, 3, 4, 1, 1, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(rec(2), (std::vector<float>{-3, 2, 3, 4, 5, 6, -0.5f, -0.5f, 30, 40, 0, 1, 1, 0, 0, 1}));
    EXPECT_EQ(rec(3), (std::vector<float>{0, 32, 256, 32, 100, 200, -128, -16, 1, 1, 0, 4, 1, 1, 1, 1}));
}

TEST(SpriteBatchTest, SurplusRecordsAreDropped) {
    Fixture f;
    f.batch.beginFrame();
    for (size_t i = 0; i < SpriteBatch::L + 10; ++i) f.batch.drawSprite(0, 0, 0, 0, 0);
    EXPECT_EQ(f.batch.instanceCount(), SpriteBatch::L);
    f.batch.render();
    EXPECT_EQ(f.batch.drawnCount(), SpriteBatch::L);
}

TEST(SpriteBatchTest, ScrollFrames) {
    struct Case { int j, k; uint16_t w, h; size_t frames; std::vector<uint32_t> second; };
    const Case cases[] = {
        {3, 0, 32, 8, 31, {10 + 29, 20, 32, 8}},  // shift -3 -> 29
        {0, 2, 16, 8, 3, {10, 20 + 6, 16, 8}},
        {2, 2, 4, 4, 1, {10 + 2, 20 + 2, 4, 4}},
        {-1, 0, 4, 4, 3, {10 + 1, 20, 4, 4}},
        {0, 0, 32, 32, 0, {}},
        {1, 1, 4093, 4091, SpriteBatch::kMaxScrollFrames, {10 + 4092, 20 + 4090, 4093, 4091}},
    };
    for (const Case& c : cases) {
        RecordingGpu gpu;
        test::RecordingPort port;
        SpriteBatch batch(gpu, port);
        batch.setAtlas(nullptr, {0, 0, 1, 1, 10, 20, c.w, c.h});
        SpriteFrames spr{c.j, c.k, {1}};
        batch.addSpr(spr);
        batch.init();
        ASSERT_EQ(spr.frames.size(), 1 + c.frames) << c.j << "," << c.k;
        EXPECT_EQ(batch.frameTable().size(), 4 * (2 + c.frames));
        if (c.frames) {
            EXPECT_EQ(spr.frames[1], 2);
            EXPECT_EQ(std::vector<uint32_t>(batch.frameTable().begin() + 8, batch.frameTable().begin() + 12), c.second);
        }
    }
    // Frame 0 is a frame like any other; sprites of several frames get no scroll frames.
    RecordingGpu gpu;
    test::RecordingPort port;
    SpriteBatch batch(gpu, port);
    batch.setAtlas(nullptr, {0, 0, 4, 4, 4, 0, 4, 4});
    SpriteFrames zero{1, 0, {0}}, two{1, 0, {0, 1}}, none{1, 0, {SpriteFrames::kNoFrame}};
    batch.addSpr(zero);
    batch.addSpr(two);
    batch.addSpr(none);
    batch.init();
    EXPECT_EQ(zero.frames, (std::vector<int32_t>{0, 2, 3, 4}));
    EXPECT_EQ(two.frames.size(), 2u);
    EXPECT_EQ(none.frames.size(), 1u);
}

TEST(SpriteBatchTest, InitAgainKeepsOrReplacesTheFrameTable) {
    Fixture f;
    const std::vector<uint32_t> first = f.batch.frameTable();
    f.batch.init();  // same game again: same frames
    EXPECT_EQ(f.batch.frameTable(), first);
    f.batch.setAtlas(nullptr, {1, 2, 3, 4});  // a new game: its own frames from id 0
    f.batch.init();
    EXPECT_EQ(f.batch.frameTable(), (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST(SpriteBatchTest, ContextLossAndRestore) {
    Fixture f;
    f.batch.beginFrame();
    play(f.batch, "dd");
    f.batch.render();
    f.gpu.calls.clear();

    f.batch.contextLost("lost for a test");
    EXPECT_EQ(f.port.alerts, std::vector<int>{84});
    ASSERT_EQ(f.port.errors.size(), 1u);
    EXPECT_NE(f.port.errors[0].find("lost for a test"), std::string::npos);
    // While lost: frames come and go, nothing is drawn and records do not pile up.
    for (int i = 0; i < 3; ++i) {
        f.batch.beginFrame();
        play(f.batch, "ddd");
        f.batch.render();
    }
    EXPECT_EQ(f.batch.instanceCount(), 3u);
    f.batch.loadDynamicTexture(Bitmap{1, 1, {0, 0, 0, 0}});
    EXPECT_TRUE(f.gpu.calls.empty());

    f.batch.contextRestored();
    f.batch.render();  // the pending list and the camera go to the new context
    EXPECT_EQ(f.gpu.calls, (std::vector<std::string>{"create", "atlas 64", "camera", "records 3", "clear", "draw 0+3"}));
    f.gpu.calls.clear();
    f.batch.render();  // nothing new: the restored list is drawn again, not uploaded
    EXPECT_EQ(f.gpu.calls, (std::vector<std::string>{"clear", "draw 0+3"}));
    EXPECT_EQ(f.port.alerts, std::vector<int>{84});
}

TEST(SpriteBatchTest, PicturesUploadOnlyWhenTheFrameShowsAnotherOne) {
    Fixture f;
    auto pic = [](int w) { return std::make_shared<Bitmap>(Bitmap{w, 2, std::vector<uint8_t>(size_t(w) * 8)}); };
    f.batch.setPictures({pic(10), pic(20)});
    auto frame = [&](int picture) {
        f.gpu.calls.clear();
        f.batch.beginFrame();
        f.batch.GUI = true;
        if (picture >= -1) f.batch.drawPicture(picture, 400, 304, -5, -1, 1, 1, 30);
        f.batch.GUI = false;
        f.batch.render();
        std::vector<std::string> pictures;
        for (const auto& c : f.gpu.calls)
            if (c.rfind("picture", 0) == 0) pictures.push_back(c);
        return pictures;
    };
    using Calls = std::vector<std::string>;
    EXPECT_EQ(frame(0), Calls{"picture 10"});
    // The record: the whole picture, screen space + mode 3 (flags 1 + 6), angle kept.
    const float* r = f.batch.record(0);
    EXPECT_EQ(std::vector<float>(r, r + 12), (std::vector<float>{0, 0, 10, 2, 400, 304, -5, -1, 1, 1, 30, 7}));
    EXPECT_EQ(frame(0), Calls{}) << "the texture already holds it";
    EXPECT_EQ(frame(-2), Calls{}) << "a frame without a picture leaves the texture alone";
    EXPECT_EQ(frame(1), Calls{"picture 20"});
    EXPECT_EQ(frame(7), Calls{}) << "an unknown picture draws nothing";
    EXPECT_EQ(f.batch.instanceCount() + f.batch.drawnCount(), 0u);
    // A restored context has an empty picture texture: the next frame uploads again.
    f.batch.contextLost("test");
    f.batch.contextRestored();
    EXPECT_EQ(frame(1), Calls{"picture 20"});
}

TEST(SpriteBatchTest, InitFailureReportsMessage90) {
    RecordingGpu gpu;
    gpu.failCreate = true;
    test::RecordingPort port;
    SpriteBatch batch(gpu, port);
    EXPECT_FALSE(initOrReport(batch, port));
    EXPECT_EQ(port.alerts, std::vector<int>{90});
    EXPECT_EQ(port.errors, std::vector<std::string>{"Failed to get WebGL context"});
    gpu.failCreate = false;
    EXPECT_TRUE(initOrReport(batch, port));
    EXPECT_EQ(port.alerts.size(), 1u);
}

}  // namespace
}  // namespace ztr
