// Followers: an instance that follows the view registers itself every frame (movement function
// 14) and is re-placed after the view update from the view's centre, its factors and offsets.
#include <gtest/gtest.h>

#include "engine/port/recording_port.h"
#include "engine/script/scripted_game.h"
#include "runtime/headless.h"
#include "script/movement.h"

namespace ztr {
namespace {

using data::PropertyList;

TEST(Followers, AViewFollowerIsReplacedAfterTheViewUpdateEveryStep) {
    // 2.24: x offset 100 at factor 1, y offset 50 at factor 0.5 (the view's centre is 400, 304).
    const PropertyList follow{2.24, 1.0, PropertyList{1.0, 100.0}, 1.0, 1.0, PropertyList{1.0, 50.0}, 0.5};
    test::RecordingPort port;
    HeadlessRun run(test::scriptedGame({{3, 0, 64, 96, {{"mov", PropertyList{follow}}}}}), port, 1);
    ASSERT_TRUE(run.begin(0));
    World& w = run.runner().world();
    const BuiltinObject& o = *w.L[3].o.at(0);
    EXPECT_EQ(o.x, 500);
    EXPECT_EQ(o.y, 202);
    EXPECT_EQ(w.sL.size(), 1u) << "registered this step";
    EXPECT_EQ(o.B[0], 500) << "its box followed";
    run.steps(3);
    EXPECT_EQ(o.x, 500);
    EXPECT_EQ(o.y, 202);
    EXPECT_EQ(w.sL.size(), 1u) << "emptied at the start of every step, registered again";
}

}  // namespace
}  // namespace ztr
