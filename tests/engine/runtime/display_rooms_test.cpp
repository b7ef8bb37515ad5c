// The display kinds in running rooms: number displays refreshed by the followers phase from
// each of their sources, value bars following a Counter through their default behaviour,
// shapes taking their frame and parameters from `shp`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/port/recording_port.h"
#include "engine/runtime/game_fixture.h"
#include "engine/script/scripted_game.h"
#include "objects/kind_bar.h"
#include "objects/kind_number.h"
#include "objects/player.h"
#include "render/null_gpu.h"
#include "render/sprite_batch.h"
#include "runtime/headless_run.h"

namespace ztr {
namespace {

using data::PropertyList;
using data::PropertyRecord;
using data::PropertyValue;

// Library entries added after the scripted game's three: a number display (def 6, stroke 1),
// a smoothed value bar of Counter 3 out of 10 (def 2) and a shape.
constexpr int kDisplay = 3, kBar = 4, kShape = 5;

PropertyRecord record(std::initializer_list<std::pair<const char*, PropertyValue>> kv) {
    PropertyRecord r;
    for (const auto& [k, v] : kv) r.set(k, v);
    return r;
}

void addDisplayKinds(data::GameDocument& d) {
    data::ObjectRecord display;
    display.ind = 64;
    display.def = 6;
    display.add = record({{"fm", PropertyList{0.0, 0.0}}, {"fst", 1.0}});
    data::ObjectRecord bar;
    bar.ind = 55;
    bar.def = 2;
    bar.add = record({{"hpf", PropertyList{0.0, 10.0}},
                      {"hp", PropertyList{0.0, 3.0}},
                      {"hpt", PropertyList{1.0, 5.0}},
                      {"hcf", "#00ff00"},
                      {"hce", "#ff0000"},
                      {"hbw", 2.0}});
    data::ObjectRecord shape;
    shape.ind = 54;
    d._o.push_back(display);
    d._o.push_back(bar);
    d._o.push_back(shape);
    d.reindex();
    // The display's glyph sheet (the first text style met): digits on frames 0 to 9, 8 wide;
    // the other characters of number texts 4 wide, without a frame.
    data::SpriteRecord sheet;
    sheet.n = 10;
    sheet.frameIds = 0.0;
    sheet.w = sheet.h = 16;
    sheet.ci.emplace();
    sheet.cw.emplace();
    for (int k = 0; k < 10; ++k) {
        sheet.ci->set(std::to_string(k), double(k));
        sheet.cw->set(std::to_string(k), 8.0);
    }
    for (const char* c : {".", "-", ":", "%", "e", "+"}) sheet.cw->set(c, 4.0);
    d._s["txt0"] = sheet;
}

struct Room {
    test::RecordingPort port;
    std::unique_ptr<HeadlessRun> run;
    explicit Room(std::vector<data::RoomEntry> entries) {
        data::GameDocument d = test::scriptedDocument(std::move(entries));
        addDisplayKinds(d);
        run = std::make_unique<HeadlessRun>(data::prepareGame(std::move(d)), port, 1);
        EXPECT_TRUE(run->begin(0));
    }
    World& w() { return run->runner().world(); }
    BuiltinObject& at(int layer, size_t i) { return *w().L[size_t(layer)].o.at(i); }
    const std::string& text(size_t i) { return at(3, i).state<NumberState>().text; }
};

TEST(NumberDisplays, ShowEachSourceAfterTheFollowersPhase) {
    const PropertyValue cop = PropertyList{PropertyList{"start", "hp", 9.0}};
    const PropertyValue twiceX = PropertyList{3.0, PropertyList{25.0, 0.0, 1.0}, 2.0};
    const PropertyValue playerScale = PropertyList{25.0, 1.0, 3.0};  // fails: there is no player
    Room room({
        {3, kDisplay, 10, 20, {{"sh", PropertyList{0.0, 7.0}}}},
        {3, kDisplay, 10, 40, {{"sh", PropertyList{1.0, "best"}}}},
        {3, kDisplay, 10, 60, {{"sh", PropertyList{2.0, "hp"}}, {"cop", cop}}},
        {3, kDisplay, 10, 80, {{"sh", PropertyList{3.0, 0.0}}}},
        {3, kDisplay, 10, 100, {{"sh", PropertyList{4.0, "lives"}}}},
        {3, kDisplay, 64, 120, {{"sh", PropertyList{5.0, twiceX}}}},
        {3, kDisplay, 10, 140, {{"sh", PropertyList{5.0, playerScale}}}},
        {3, kDisplay, 10, 160, {{"sh", PropertyList{1.0, "nothing"}}}},
        {3, kDisplay, 10, 180, {{"sh", PropertyList{2.0, "nothing"}}}},
        {3, kDisplay, 10, 200, {}},
    });
    World& w = room.w();
    ASSERT_EQ(w.L[3].o.size(), 10u);
    EXPECT_EQ(room.text(0), "0") << "the start's step showed the Counter as it was";
    w.counter[7] = 1234.5;
    w.VAR.set("best", 42.0);
    w.RV.set("lives", 3.0);
    room.run->steps(1);
    const char* want[] = {"1234.5", "42", "9", "0", "3", "128", "0", "0", "0", "0"};
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(room.text(i), want[i]) << "display " << i;
    EXPECT_EQ(w.run, 1) << "the failing expression did not stop the game";

    w.L[3].upd = false;
    room.run->steps(1);
    EXPECT_FALSE(w.L[3].upd) << "nothing changed, nothing to draw again";
    w.counter[7] = -2;
    room.run->steps(1);
    EXPECT_EQ(room.text(0), "-2");
    EXPECT_TRUE(w.L[3].upd);
}

TEST(NumberDisplays, FormatAndAnchorFromTheirRecord) {
    Room room({
        {3, kDisplay, 100, 20, {{"sh", PropertyList{0.0, 1.0}}, {"fm", PropertyList{2.0, 0.0}}, {"a", 2.0}}},
        {3, kDisplay, 100, 40, {{"sh", PropertyList{0.0, 2.0}}, {"fm", PropertyList{3.0, 0.0}}, {"a", 3.0}}},
        {3, kDisplay, 100, 60, {{"sh", PropertyList{0.0, 2.0}}, {"fm", PropertyList{1.0, 200.0}}}},
    });
    World& w = room.w();
    w.counter[1] = 75;
    w.counter[2] = 0.567;
    room.run->steps(1);
    EXPECT_EQ(room.text(0), "01:15");
    EXPECT_EQ(room.at(3, 0).sprX, (4 * 8 + 4) / 2 + 1) << "centred: half the width plus the stroke";
    EXPECT_EQ(room.text(1), "56%");
    EXPECT_EQ(room.at(3, 1).sprX, 2 * 8 + 4 + 2) << "right: the width plus twice the stroke";
    EXPECT_EQ(room.text(2).size(), 102u) << "digits beyond 100 are 100";
    EXPECT_EQ(room.at(3, 2).sprX, 0);
}

TEST(NumberDisplays, ShowThePlayersValues) {
    data::GameDocument d;
    d.v = 10;
    data::ObjectRecord start;
    start.ind = 0;
    d._o = {start, start, start};  // the display kinds at their usual indexes
    test::addGameRoomSprites(d);
    addDisplayKinds(d);  // the display's style comes first; the banner's text is txt1
    d._s["txt1"] = d._s[data::spriteDataKey(d, "blt")];
    d.R.push_back(test::plainRoom(1, 2,
                                  {{1, 0, 100, 100, {}},
                                   {3, kDisplay, 0, 0, {{"sh", PropertyList{3.0, 0.0}}}},
                                   {3, kDisplay, 0, 0, {{"sh", PropertyList{3.0, 1.0}}}},
                                   {3, kDisplay, 0, 0, {{"sh", PropertyList{3.0, 2.0}}}}}));
    d.R.back().bobj.emplace_back("ply", record({{"mh", 3.0}}));
    test::RecordingPort port;
    HeadlessRun run(data::prepareGame(std::move(d)), port, 1);
    ASSERT_TRUE(run.begin(0));
    World& w = run.runner().world();
    ASSERT_NE(w.$p, nullptr);
    ASSERT_EQ(w.$p->nh, 3.0);
    std::vector<std::string> texts;
    for (const auto& o : w.L[3].o) texts.push_back(o->state<NumberState>().text);
    // The start ran one step: the player fell by its gravity.
    EXPECT_EQ(texts, (std::vector<std::string>{"117", "123.4", "3"}));
}

TEST(ValueBars, FollowACounterThroughTheirDefaultBehaviour) {
    Room room({{3, kBar, 200, 100, {}}});
    World& w = room.w();
    const BarState& s = room.at(3, 0).state<BarState>();
    EXPECT_EQ(s.fraction, 0) << "Counter 3 was 0 at the start, shown at once";
    // Full and back to empty at 5 % of the bar a frame, every frame drawn again (reaching
    // empty too, which takes the fill away).
    for (const double counter : {10.0, 0.0}) {
        w.counter[3] = counter;
        int frames = 0;
        do {
            w.L[3].upd = false;
            room.run->steps(1);
            ++frames;
            EXPECT_TRUE(w.L[3].upd) << counter << " frame " << frames;
        } while (s.fraction != s.target && frames < 100);
        EXPECT_EQ(frames, 20) << counter;
        EXPECT_EQ(s.fraction, counter / 10);
    }
    EXPECT_NEAR(s.tint[0], 0.95, 1e-12) << "the last tint mixed above 0";
    EXPECT_NEAR(s.tint[1], 0.05, 1e-12);
}

TEST(Shapes, FrameAndParametersFromShp) {
    Room room({
        {3, kShape, 100, 100, {{"shp", PropertyList{3.0, 2.5}}}},
        {3, kShape, 200, 100, {{"shp", 1.0}}},
    });
    BuiltinObject& ring = room.at(3, 0);
    BuiltinObject& frame = room.at(3, 1);
    EXPECT_EQ(ring.frame(), 3);
    EXPECT_EQ(frame.frame(), 1);
    NullGpu gpu;
    test::RecordingPort port;
    SpriteBatch b(gpu, port);
    b.init();
    b.beginFrame();
    ring.render(b);
    frame.render(b);
    ASSERT_EQ(b.instanceCount(), 2u);
    // Ellipse outline of line width 2.5; rectangle outline of line width 1; both 32 by 32
    // about their centre.
    EXPECT_EQ(std::vector<float>(b.record(0), b.record(0) + 8), (std::vector<float>{-4, 2.5f, 1, 1, 100, 100, -0.5f, -0.5f}));
    EXPECT_EQ(std::vector<float>(b.record(1), b.record(1) + 8), (std::vector<float>{-2, 1, 1, 1, 200, 100, -0.5f, -0.5f}));
}

}  // namespace
}  // namespace ztr
