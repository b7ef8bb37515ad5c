// Built-in kinds in a running room: tiles, lasers, ropes, save points and the other kinds with
// code of their own, placed through the room's records as a game places them.
#include <gtest/gtest.h>

#include "engine/port/recording_port.h"
#include "engine/script/scripted_game.h"
#include "runtime/headless_run.h"
#include "runtime/save_point.h"
#include "runtime/text_box.h"
#include "script/context.h"

namespace ztr {
namespace {

using data::PropertyList;
using data::PropertyValue;

// Objects 0 to 2 as the scripted game has them (kinds 2, 12, 8), then one object of each kind
// in `kinds`, all with the 16 x 16 "block" sprite of ten frames.
data::PreparedGame kindsGame(std::vector<data::RoomEntry> entries, std::vector<int> kinds) {
    data::GameDocument d = test::scriptedDocument(std::move(entries));
    for (int kind : kinds) {
        data::ObjectRecord o;
        o.ind = kind;
        o.spr = std::string("block");
        d._o.push_back(o);
    }
    d.reindex();
    return data::prepareGame(std::move(d));
}

struct KindRoom {
    test::RecordingPort port;
    HeadlessRun run;
    KindRoom(std::vector<data::RoomEntry> entries, std::vector<int> kinds) : run(kindsGame(std::move(entries), kinds), port, 1) {
        EXPECT_TRUE(run.begin(0));
    }
    World& w() { return run.runner().world(); }
    BuiltinObject& at(int layer, size_t i) { return *w().L[size_t(layer)].o.at(i); }
};

// A laser (object 3, kind 11) at (100, 100) casting down onto a solid block whose top is 100
// pixels below; its beam stops there.
TEST(Lasers, BeamStopsAtTheFirstSolidAndAnOffBeamTouchesNothing) {
    const auto laser = [](double on, double hidden) {
        return data::RoomEntry{3, 3, 100, 100,
                               {{"def", 3.0}, {"lso", on}, {"len", 300.0}, {"cm", 4.0}, {"hd", hidden}}};
    };
    const data::RoomEntry solid{3, 1, 92, 200, {{"cm", 2.0}}};
    {
        KindRoom room({laser(1, 0), solid}, {11});
        room.run.steps(1);
        const BuiltinObject& l = room.at(3, 0);
        EXPECT_EQ(l.h, 100) << "cut at the block";
        EXPECT_EQ(l.B[3] - l.B[1], 100);
    }
    {
        KindRoom room({laser(1, 0)}, {11});
        room.run.steps(1);
        EXPECT_EQ(room.at(3, 0).h, 300) << "nothing in the way: the full length";
    }
    {
        KindRoom room({laser(0, 0), solid}, {11});
        room.run.steps(2);
        const BuiltinObject& l = room.at(3, 0);
        EXPECT_EQ(l.h, 0) << "off: no height";
        EXPECT_EQ(l.B[1], l.B[3]);
    }
}

// Tile sets choose the frame by the tile code's low bits and the set's size.
TEST(Tiles, FrameByCodeAndSetSize) {
    struct Case {
        int frames;
        double code;
        int frame;
    };
    const std::vector<Case> cases = {
        {4, 3, 1}, {4, 15, 3}, {4, 16, 0}, {4, 12, 2}, {2, 8, 1}, {2, 7, 0}, {16, 21, 5}, {10, 7, 7}, {4, 1003, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, code " << c.code);
        data::GameDocument d = test::scriptedDocument({{3, 0, 64, 96, {{"til", c.code}}}});
        d._s["block"].n = c.frames;
        d._s["block"].i = 2;  // a tile set
        test::RecordingPort port;
        HeadlessRun run(data::prepareGame(std::move(d)), port, 1);
        ASSERT_TRUE(run.begin(0));
        EXPECT_EQ(run.runner().world().L[3].o.at(0)->tile, c.frame);
    }
}

}  // namespace
}  // namespace ztr

namespace ztr {
namespace {

// Text boxes: object 3 of kind 63 in layer 11 at (100, 50), with texts "Hi" and "Go!" and the
// transition `tcs`; its event 0 adds 1 to its image index, so `ind` counts the events.
struct TextBoxRoom : KindRoom {
    explicit TextBoxRoom(PropertyList tcs, double a = 5)
        : KindRoom({{11, 3, 100, 50,
                     {{"txs", PropertyList{"Hi", "Go !"}},
                      {"tcs", std::move(tcs)},
                      {"a", a},
                      {"ev", PropertyList{PropertyList{"shown", PropertyList{PropertyList{1.11, PropertyList{1.0, 1.0}}}}}}}}},
                   {63}) {}
    BuiltinObject& box() { return at(11, 0); }
    // The panel calls since the last look, as "name args" lines.
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        for (; seen < port.calls.size(); ++seen)
            if (port.calls[seen].rfind("gui", 0) == 0) out.push_back(port.calls[seen]);
        return out;
    }
    size_t seen = 0;
};

TEST(TextBoxes, PlacedByAlignmentBitsAndShowingTheFirstTextAtOnce) {
    TextBoxRoom room(PropertyList{0.0, 0.0}, 5);
    const std::vector<std::string> made = room.calls();
    const std::vector<std::string> want = {"guiPlace 0 100 50 50 50", "guiTextOpacity 0 1", "guiShown 0 1",
                                           "guiRaise 0", "guiText 0 Hi"};
    // The panel itself comes first (guiAdd is the port's addGuiPanel, not recorded here).
    ASSERT_GE(made.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(made.end() - long(want.size()), made.end()), want);
    EXPECT_EQ(room.box().ind, 0) << "its events are not set up while it is prepared";
    showText(room.w(), room.box(), "Go");
    EXPECT_EQ(room.calls(), std::vector<std::string>{"guiText 0 Go"});
    EXPECT_EQ(room.box().ind, 1) << "event 0 for a text shown later";
    EXPECT_TRUE(room.w().L[11].a.size() == 1) << "layer 11 is always active";
}

TEST(TextBoxes, TypingShowsACharacterEveryFramesAndSkipsSpacesForEvents) {
    TextBoxRoom room(PropertyList{2.0, 2.0});
    // The room's first step types the first letter.
    const std::vector<std::string> first = room.calls();
    EXPECT_EQ(first.back(), "guiText 0 H");
    EXPECT_EQ(room.box().ind, 1);
    std::vector<std::string> typed;
    for (int f = 0; f < 8; ++f) {
        room.run.steps(1);
        std::string line;
        for (const std::string& c : room.calls())
            if (c.rfind("guiText ", 0) == 0) line = c.substr(8);
        typed.push_back(line);
    }
    // "Hi": 2 frames a character: the second two frames after the first, then nothing more.
    EXPECT_EQ(typed[0], "");
    EXPECT_EQ(typed[1], "0 Hi");
    EXPECT_EQ(typed[2], "");
    EXPECT_EQ(room.box().ind, 2) << "one event per typed letter";
    EXPECT_EQ(room.box().state<TextBoxState>().txT, 0);

    // The next page ("Go !"): four characters, the space without an event.
    room.w().port.guiText(0, "");
    ASSERT_TRUE(showPage(room.w(), room.box(), 1));
    room.run.steps(8);
    EXPECT_EQ(room.box().ind, 5);
    EXPECT_EQ(room.box().state<TextBoxState>().txi, 1);
    EXPECT_FALSE(showPage(room.w(), room.box(), 2)) << "no third page";
}

// A fade swaps the text at the turn; odd frame counts and fades with nothing to fade out end.
TEST(TextBoxes, FadesSwapAtTheTurnAndEnd) {
    struct Case {
        double frames;
        bool previous;  // a text was shown before
        int swapFrame;  // the frame (1-based) the new text appears
        int length;     // frames until the countdown ends
    };
    const std::vector<Case> cases = {{4, true, 2, 4}, {5, true, 3, 5}, {4, false, 1, 2}, {5, false, 1, 2}, {1, true, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, previous " << c.previous);
        TextBoxRoom room(PropertyList{1.0, c.frames});
        BuiltinObject& box = room.box();
        if (!c.previous) {
            showText(room.w(), box, "");
            // With nothing shown, a fade starts at half.
        }
        showText(room.w(), box, "Go");
        room.calls();
        int swapped = 0, ended = 0;
        for (int f = 1; f <= 12; ++f) {
            room.run.steps(1);
            for (const std::string& call : room.calls())
                if (call == "guiText 0 Go") swapped = f;
            if (!ended && box.state<TextBoxState>().txT == 0) ended = f;
        }
        EXPECT_EQ(swapped, c.swapFrame);
        EXPECT_EQ(ended, c.length);
    }
}

TEST(TextBoxes, HidingAndDestroyingGoThroughThePanel) {
    TextBoxRoom room(PropertyList{0.0, 0.0});
    script::Context ctx(room.w());
    room.calls();
    ctx.setHidden(room.box(), true);
    ctx.setHidden(room.box(), true);
    EXPECT_EQ(room.calls(), std::vector<std::string>{"guiShown 0 0"}) << "only a change counts";
    room.box().destroy();
    EXPECT_EQ(room.calls(), std::vector<std::string>{"guiRelease 0"});
    EXPECT_EQ(room.w().panels.at(0).owner, nullptr) << "free for the next box";
}

}  // namespace
}  // namespace ztr

namespace ztr {
namespace {

// Save points: object 0 is kind 2 in the scripted game; with the animation that stops at
// frame 0 (def 1) it comes back, ready again.
TEST(SavePoints, SaveOnlyAtFrameZeroAndStepBackToIt) {
    KindRoom room({{3, 0, 64, 96, {{"def", 1.0}}}}, {});
    BuiltinObject& point = room.at(3, 0);
    ASSERT_EQ(point.obj, 2);
    EXPECT_TRUE(activateSavePoint(room.w(), point));
    EXPECT_EQ(point.ind, 1);
    EXPECT_EQ(point.ims, 100) << "no events: it steps back at one frame per 100 steps";
    EXPECT_FALSE(activateSavePoint(room.w(), point)) << "ignored away from frame 0";
    // Nine frames at 100 steps each (hundredths add up to a hair either side of whole).
    int steps = 0;
    while (point.ind != 0 && steps < 1000) room.run.steps(1), ++steps;
    EXPECT_GE(steps, 899);
    EXPECT_LE(steps, 901);
    EXPECT_FALSE(point.ims.value_or(1) != 0) << "it stopped at 0";
    EXPECT_TRUE(activateSavePoint(room.w(), point)) << "ready again";
}

TEST(SavePoints, AnEventZeroRunsInsteadOfSlowingDown) {
    KindRoom room({{3, 0, 64, 96, {{"ev", PropertyList{PropertyList{"saved", PropertyList{PropertyList{1.11, PropertyList{1.0, 2.0}}}}}}}}},
                  {});
    BuiltinObject& point = room.at(3, 0);
    EXPECT_TRUE(activateSavePoint(room.w(), point));
    EXPECT_EQ(point.ind, 3) << "frame 1, then its event added 2";
    EXPECT_FALSE(point.ims.has_value());
}

}  // namespace
}  // namespace ztr

namespace ztr {
namespace {

// Conveyors (kinds 51 and 20, object 3) carry objects with default behaviour 4 (object 1): the
// belt speed `csp` 4 with grip |csa / csp| = 1/4, so a speed approaches the belt's by 1 a frame.
TEST(Conveyors, PullTowardTheBeltByTheGrip) {
    struct Case {
        int kind;
        double vacc;                  // the carried object's fall along y
        std::vector<double> speeds;   // its horizontal speed after each step from the start
    };
    const std::vector<Case> cases = {
        {51, 0, {1, 2, 3, 4, 4}},
        {20, 0, {-1, -2, -3, -4, -4}},  // against its drawn direction
        {51, 0.5, {0, 1, 2}},           // sideways drift across the fall (from the first step on)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", vacc " << c.vacc);
        const double y = c.vacc == 0 ? 100 : 84;  // overlapping it, or standing one pixel above
        KindRoom room({{3, 3, 100, 100, {{"cm", 1.0}, {"csp", 4.0}, {"csa", 1.0}}},
                       {3, 1, 104, y, {{"def", 4.0}}}},
                      {c.kind});
        BuiltinObject& carried = room.at(3, 1);
        carried.vacc = c.vacc;  // (the room's own values hold short keys only)
        std::vector<double> seen{carried.h_};
        for (size_t i = 1; i < c.speeds.size(); ++i) {
            room.run.steps(1);
            seen.push_back(carried.h_);
        }
        EXPECT_EQ(seen, c.speeds);
    }
}

}  // namespace
}  // namespace ztr

namespace ztr {
namespace {

// A text box off the screen layer is active while its position lies inside the area, as a
// group controller is (it has no box of its own).
TEST(TextBoxes, OffTheScreenLayerActiveByTheirPosition) {
    KindRoom room({{3, 3, 300, 200, {{"txs", PropertyList{"near"}}}}, {3, 3, 5000, 200, {{"txs", PropertyList{"far"}}}}},
                  {63});
    const std::vector<BuiltinObject*>& active = room.w().L[3].a;
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0]->x, 300);
}

}  // namespace
}  // namespace ztr

namespace ztr {
namespace {

// Push-out (2.20) and bounce (2.23) react in the collision step: a block (object 1) moving right
// at 4 a step toward a solid (object 0, kind 2 with collision type 2) 40 pixels on stops against
// it with push-out, and turns back with bounce.
TEST(CollisionStep, PushOutStopsAndBounceTurnsBackAtASolid) {
    using L = PropertyList;
    const L right{2.03, L{0.0, 4.0, 0.0}};  // h 4
    struct Case {
        const char* what;
        L reaction;
        bool turnsBack;
    };
    const Case cases[] = {{"push-out", L{2.20, L{2.0}, 0.0}, false}, {"bounce", L{2.23, L{2.0}}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KindRoom room({{3, 0, 156, 100, {{"cm", 2.0}}}, {3, 1, 100, 100, {{"mov", L{c.reaction, right}}}}}, {});
        BuiltinObject& block = room.at(3, 1);
        room.run.steps(30);
        EXPECT_LE(block.B[2], 156) << "never inside the solid";
        if (c.turnsBack) EXPECT_LT(block.h_, 0);
        else EXPECT_EQ(block.B[2], 156) << "stopped against it";
    }
}

}  // namespace
}  // namespace ztr

namespace ztr {
namespace {

// Every class key the kind table names is one the fixed class table holds from the start, so
// those kinds join their class whatever the game's lists name; kinds without code have none.
TEST(KindTable, ClassKeysAreInTheFixedClassTable) {
    const CollisionClasses fixed;
    int named = 0;
    for (int kind = -1; kind <= 70; ++kind) {
        const KindRow& row = kindRow(kind);
        if (row.classKey < 0) continue;
        ++named;
        EXPECT_EQ(row.classKey, kind + 5) << kind;
        EXPECT_GE(fixed.find(row.classKey), 0) << "kind " << kind;
    }
    EXPECT_EQ(named, 15);
    EXPECT_EQ(kindRow(4).classKey, -1);
    EXPECT_EQ(kindRow(200).draw, KindDraw::usual) << "beyond the table: the plain row";
}

}  // namespace
}  // namespace ztr
