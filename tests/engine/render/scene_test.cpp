// The shared test scene (tests/fixtures/render_scene.json): sprites, every shape and the blend
// modes, drawn natively. Writes render_scene.png into the build's tests folder for a look, checks
// the pixels the fixture computes from the drawing formulas, and with ZTR_SCENE_RAW=path also
// dumps the raw RGBA canvas, which the browser test compares with Chromium's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/fixture.h"
#include "engine/port/recording_port.h"
#include "gl_context.h"
#include "data/document.h"
#include "render/blend_modes.h"
#include "render/gles_backend.h"
#include "render/sprite_batch.h"

namespace ztr {
namespace {

// Replays a drawing list from JSON through the sprite batch and compares chosen pixels of the
// result with the values stored beside it. The atlas, frame table and blend records are built from
// the same fixture, handed to the batch before it is initialised, and the ops are then recorded
// between `beginFrame` and `render`. An op is an array with its kind first and its arguments after
// it; arguments missing at the end take the defaults given in `runOps`.
double num(const rapidjson::Value& op, rapidjson::SizeType i, double dflt) {
    return i < op.Size() ? op[i].GetDouble() : dflt;
}

// Ops run in list order, and "blend" and "gui" change the batch's state for the ops after them, so
// reordering the fixture changes the picture.
void runOps(SpriteBatch& b, const rapidjson::Value& ops) {
    for (const auto& op : ops.GetArray()) {
        const std::string kind = op[0].GetString();
        auto n = [&](rapidjson::SizeType i, double d = 0) { return num(op, i, d); };
        if (kind == "sprite") {
            // Scales, opacity and colour default to 1 and the rest to 0, so ["sprite", 0, 10, 20]
            // draws frame 0 unscaled, opaque and untinted.
            b.drawSprite(int(n(1)), n(2), n(3), n(4), n(5), n(6, 1), n(7, 1), n(8), n(9, 1), n(10, 1), n(11, 1),
                         n(12, 1), int(n(13)));
        } else if (kind == "region") {
            b.drawSpriteRegion(int(n(1)), n(2), n(3), n(4), n(5), n(6), n(7), n(8), n(9), n(10, 1), n(11, 1),
                               n(12), n(13, 1), n(14, 1), n(15, 1), n(16, 1), int(n(17)));
        } else if (kind == "shape") {
            b.drawShape(int(n(1)), n(2), n(3), n(4), n(5), n(6), n(7), n(8), n(9), n(10), n(11), n(12), n(13, 1),
                        n(14, 1), n(15, 1));
        } else if (kind == "blend") {
            b.setBlend(int(n(1)));
        } else if (kind == "gui") {
            b.GUI = n(1) != 0;
        } else {
            // FAIL returns from `runOps` only: the remaining ops are skipped, but the test goes on
            // to render and compare.
            FAIL() << "unknown op " << kind;
        }
    }
}

TEST(RenderSceneTest, SceneMatchesFormulas) {
    const rapidjson::Document scene = test::jsonFixture("render_scene.json");
    const auto& atlasDesc = scene["atlas"];
    auto atlas = std::make_shared<Bitmap>();
    atlas->width = atlasDesc["width"].GetInt();
    atlas->height = atlasDesc["height"].GetInt();
    atlas->rgba.assign(size_t(atlas->width) * atlas->height * 4, 0);
    // A fill is x, y, width, height and then four channel bytes: [8, 0, 4, 2, 255, 0, 0, 255]
    // paints columns 8 to 11 of rows 0 and 1. Later fills overwrite earlier ones.
    for (const auto& f : atlasDesc["fill"].GetArray())
        for (int y = f[1].GetInt(); y < f[1].GetInt() + f[3].GetInt(); ++y)
            for (int x = f[0].GetInt(); x < f[0].GetInt() + f[2].GetInt(); ++x)
                for (int c = 0; c < 4; ++c) atlas->rgba[(size_t(y) * atlas->width + x) * 4 + c] = uint8_t(f[4 + c].GetInt());
    std::vector<uint16_t> uv;
    for (const auto& v : scene["uv"].GetArray()) uv.push_back(uint16_t(v.GetInt()));
    // The blend records as the document holds them, turned into modes as the page does.
    data::GameDocument doc;
    for (const auto& m : scene["blends"].GetArray()) {
        data::BlendRecord r;
        r.i = m["i"].GetInt();
        r.cs = m["cs"].GetDouble(), r.cd = m["cd"].GetDouble(), r.as = m["as"].GetDouble(), r.ad = m["ad"].GetDouble();
        r.cf = m["cf"].GetDouble(), r.af = m["af"].GetDouble();
        // Without "cc" the optional stays empty, which yields a mode without a constant colour; an
        // unreadable text would still count as a colour.
        if (m.HasMember("cc")) r.cc = m["cc"].GetString();
        if (m.HasMember("ac")) r.ac = m["ac"].GetDouble();
        doc.blends.push_back(r);
    }

    gl::NativeContext ctx(800, 608);
    // The callback holds `ctx` by reference, so the context is declared first and is destroyed
    // after the backend and the batch.
    GlesBackend gpu([&] { return ctx.acquire(); });
    test::RecordingPort port;
    SpriteBatch batch(gpu, port);
    batch.setAtlas(atlas, uv);
    batch.setBlendModes(blendModes(doc));
    ASSERT_TRUE(initOrReport(batch, port)) << ctx.error();
    batch.setCameraCentre(scene["camera"][0].GetDouble(), scene["camera"][1].GetDouble());
    batch.beginFrame();
    runOps(batch, scene["ops"]);
    batch.render();
    const std::vector<uint8_t> px = ctx.readPixels();

    // For a look: build/tests/render_scene.png (tests write nothing into the source tree).
    ASSERT_TRUE(gl::writePng(std::string(ZTR_TEST_OUTPUT) + "/render_scene.png", px, 800, 608));
    // Written before the pixels are compared, so the dump is there even when an expectation below
    // fails.
    if (const char* raw = std::getenv("ZTR_SCENE_RAW")) {
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size()));
        ASSERT_TRUE(out.good());
    }
    for (const auto& e : scene["expect"].GetArray()) {
        // An expectation is x, y and four channels; pixel (2, 1) starts at byte (1 * 800 + 2) * 4
        // = 3208. The 800 must equal the context's width.
        const size_t at = (size_t(e[1].GetInt()) * 800 + e[0].GetInt()) * 4;
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(px[at + c], e[2 + c].GetInt(), 1) << "pixel (" << e[0].GetInt() << ", " << e[1].GetInt()
                                                           << ") channel " << c;
    }
    EXPECT_TRUE(port.alerts.empty());
}

}  // namespace
}  // namespace ztr
