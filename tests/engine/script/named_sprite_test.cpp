// Switching to a sprite by name (1.14) in a running room: the name is prepared with the room
// (its own sprite of that id), the switch takes the new box and origin, an animated sprite
// brings the looping animation, and a name the room lacks or the current sprite change nothing.
#include <gtest/gtest.h>

#include "engine/port/recording_port.h"
#include "engine/script/scripted_game.h"
#include "runtime/headless_run.h"
#include "script/program.h"
#include "script/run.h"

namespace ztr {
namespace {

using data::PropertyList;
using data::PropertyValue;

// The scripted test game with a second sprite "glow" (24 x 8, animated, four frames) and an
// instance whose step trigger runs `entry` once (a block limited to one run).
HeadlessRun room(test::RecordingPort& port, PropertyValue entry) {
    data::GameDocument d = test::scriptedDocument(
        {{3, 0, 64, 96, {{"trg", PropertyList{PropertyList{1.0, PropertyList{PropertyList{0.04, 1.0, PropertyList{},
                                                                                     PropertyList{std::move(entry)}}}}}}}}});
    data::SpriteRecord s;
    s.n = 4;
    s.frameIds = 0.0;
    s.w = 24;
    s.h = 8;
    s.s = 5;  // steps per frame
    d._s["glow"] = s;
    d._t.push_back({"glow", "glow"});
    d.reindex();
    return HeadlessRun(data::prepareGame(std::move(d)), port, 1);
}

TEST(NamedSprite, SwitchesToTheRoomsSpriteWithItsBoxAndAnimation) {
    test::RecordingPort port;
    HeadlessRun run = room(port, PropertyList{1.14, "glow", 1.0});
    ASSERT_TRUE(run.begin(0));
    const World& w = run.runner().world();
    ASSERT_EQ(w.prep.scripts->spriteNames(), std::vector<std::string>{"glow"});
    ASSERT_NE(w.namedSprites.at(0), nullptr) << "prepared with the room that names it";
    const BuiltinObject& o = *w.L[3].o.at(0);
    EXPECT_EQ(o.spr, &w.namedSprites[0]->info);
    EXPECT_EQ(o._w, 24);
    EXPECT_EQ(double(o.w), 24);
    EXPECT_EQ(double(o.h), 8);
    EXPECT_DOUBLE_EQ(o.ind, 0.2) << "reset to frame 0, then a step of the looping animation (5 steps a frame)";
    ASSERT_EQ(o.DEF.n, 1);
    EXPECT_EQ(o.DEF.i[0], 0) << "the looping animation";
    EXPECT_TRUE(o.phases & kPhaseMove);
}

TEST(NamedSprite, ANameTheRoomLacksOrTheCurrentSpriteChangesNothing) {
    for (const char* name : {"nothing", "block"}) {
        test::RecordingPort port;
        HeadlessRun run = room(port, PropertyList{1.14, name, 1.0});
        ASSERT_TRUE(run.begin(0));
        const World& w = run.runner().world();
        const BuiltinObject& o = *w.L[3].o.at(0);
        EXPECT_EQ(o.spr, &w.prep.rooms[0].o[3].at(0).spr->info) << name;
        EXPECT_EQ(o.DEF.n, 0) << name;
    }
}

}  // namespace
}  // namespace ztr
