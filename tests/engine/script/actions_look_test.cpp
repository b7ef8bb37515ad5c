// The look and geometry actions, one row per action number: what each changes at once or
// timed, the branches that matter (equal target, off beam, frames below 1), and nothing else.
#include "engine/script/action_rows.h"

namespace ztr::script {
namespace {

using L = data::PropertyList;
using test::ActionFixture;
using test::check;
using test::Row;
using test::slots;

// Used as a row's setup, so it runs before check() takes its snapshot: a length and height of 100
// become the starting values, not changes. That is why "1.08 off" lists the lost height but not
// `len`, which must still be 100 afterwards.
void beam100(ActionFixture& s) {
    s.o.len = 100;
    // Assigning `len` alone leaves `h` as it was; this call brings the height in line with the new
    // length.
    s.o.beamToLength();
}

// Each row runs on its own fresh fixture, so rows are independent and their order is free.
// Expected values follow from the instance's start: x 40 plus 5 gives 45 in 1.10, y 50 plus 5
// gives 55 in 1.18, and alpha 1 minus 0.25 gives 0.75 in 1.21. An empty change list is a real
// check too: every watched field must keep its value.
TEST(ActionsLook, EachActionChangesItsFieldsAndNothingElse) {
    // Columns are name, entry, setup, changed fields and random draws, which default to 0. The
    // leading mode number does not mean the same in every action: in 1.10 a 0 is relative and a 1
    // absolute, in 1.18 it is the other way round. Drawing from 4 to 4 in 1.11 keeps the result
    // known while the draw is still counted. Timed rows list only the filled slot and the Tweens,
    // because the field itself has not moved yet; slots({5}) is the bit mask 32.
    const Row rows[] = {
        {"1.01 same mode: nothing", L{1.01, 0.0}, {}, {}},
        {"1.01 mode 1 without its kind's class", L{1.01, 1.0}, {}, {{"cm", 1}}},
        {"1.02 x set, y [1, 0] left alone", L{1.02, L{0.0, 2.0}, L{1.0, 0.0}, 1.0}, {}, {{"_scx", 2}}},
        {"1.02 timed: a Tween per axis", L{1.02, L{1.0, 1.0}, L{2.0, 3.0}, L{1.0, 4.0}}, {},
         {{"slots", slots({5})}, {"tweens", 2}}},
        {"1.03 set at once", L{1.03, L{0.0, 90.0}, 1.0}, {}, {{"ang", 90}}},
        {"1.03 timed clears the automatic angle",
         L{1.03, L{1.0, 30.0}, L{2.0, 10.0}},
         [](ActionFixture& s) { setSlot(s.o, kSlotAngle, kMoveRotation); },
         {{"slots", slots({5})}, {"tweens", 1}}},
        {"1.04 hidden", L{1.04, 1.0}, {}, {{"hd", 1}}},
        {"1.04 2 toggles", L{1.04, 2.0}, [](ActionFixture& s) { s.o.hd = true; }, {{"hd", 0}}},
        {"1.05 adds, at once", L{1.05, L{1.0, -0.5}, 1.0}, {}, {{"al", 0.5}}},
        {"1.05 clamped to the current: nothing", L{1.05, L{0.0, 3.0}, 1.0}, {}, {}},
        {"1.05 equal target cancels only the Tween",
         L{1.05, L{0.0, 1.0}, 10.0},
         [](ActionFixture& s) { startTween(s.o, TweenField::al, 10, 1, -1, Easing{}); },
         {{"tweens", 0}}},
        {"1.06 anchor 5: origin y at half the height, picture kept", L{1.06, 5.0}, {}, {{"y", 66}, {"yp", 66}}},
        {"1.07 at once: the height follows", L{1.07, L{0.0, 100.0}, 1.0}, {}, {{"len", 100}, {"h", 100}}},
        {"1.07 clamped to 32", L{1.07, L{0.0, 10.0}, 1.0}, {}, {{"len", 32}, {"h", 32}}},
        {"1.07 beam off: the height stays 0", L{1.07, L{0.0, 100.0}, 1.0},
         [](ActionFixture& s) { s.o.lso = false; }, {{"len", 100}}},
        {"1.07 timed", L{1.07, L{1.0, 50.0}, 5.0}, {}, {{"slots", slots({5})}, {"tweens", 1}}},
        {"1.08 off: no height", L{1.08, 0.0}, beam100, {{"lso", 0}, {"h", 0}}},
        {"1.08 2 toggles on", L{1.08, 2.0},
         [](ActionFixture& s) { s.o.lso = false; s.o.len = 100; }, {{"lso", 1}, {"h", 100}}},
        {"1.09 through solids", L{1.09, 1.0}, beam100, {{"lst", 1}}},
        {"1.10 relative x, absolute y", L{1.10, L{0.0, 5.0}, L{1.0, 7.0}}, {}, {{"x", 45}, {"y", 7}}},
        {"1.10 from the player's last place", L{1.10, L{2.0, 5.0}, L{2.0, -5.0}},
         [](ActionFixture& s) { s.world.plyX = 100, s.world.plyY = 200; }, {{"x", 105}, {"y", 195}}},
        {"1.11 adds", L{1.11, L{1.0, 3.0}}, {}, {{"ind", 3}}},
        {"1.11 draws once", L{1.11, L{2.0, 4.0, 4.0}}, {}, {{"ind", 4}}, 1},
        {"1.12 way 0 at once", L{1.12, "#000000", L{0.0, 10.0}}, {}, {{"r", 0}, {"g", 0}, {"b", 0}}},
        {"1.12 way 1: RGB over 4 frames", L{1.12, "#000000", L{1.0, 4.0}}, {},
         {{"rgbT", 4}, {"slots", slots({9})}}},
        {"1.12 frames below 1 set at once and end the transition", L{1.12, "#000000", L{2.0, 0.5}},
         [](ActionFixture& s) { s.o.rgbT = 3; setSlot(s.o, kSlotColour, kMoveColour); },
         {{"r", 0}, {"g", 0}, {"b", 0}, {"rgbT", 0}, {"slots", 0}}},
        {"1.13 adds the looping animation", L{1.13, 4.0}, {}, {{"ims", 4}, {"def0", 0}, {"defs", 1}}},
        {"1.13 after play-once: no second behaviour", L{1.13, 4.0},
         [](ActionFixture& s) { addDefault(s.o, kDefAnimationToZero); }, {{"ims", 4}}},
        {"1.14 call site", L{1.14, "spr", 1.0}, {}, {}},
        {"1.15 call site", L{1.15, 2.0}, {}, {}},
        {"1.16 call site", L{1.16, L{0.0, 1.0}}, {}, {}},
        {"1.17 call site", L{1.17, L{}}, {}, {}},
        {"1.18 absolute x, relative y", L{1.18, 0.0, 5.0, 1.0, 5.0}, {}, {{"x", 5}, {"y", 55}}},
        {"1.19 both axes multiplied", L{1.19, 2.0, 2.0, 3.0, 0.0, 0.0}, {}, {{"_scx", 3}, {"_scy", 3}}},
        {"1.19 clamped to 256", L{1.19, 0.0, 0.0, 500.0, 0.0, 0.0}, {}, {{"_scx", 256}}},
        {"1.19 timed y", L{1.19, 1.0, 1.0, 1.0, 0.0, 10.0}, {}, {{"slots", slots({5})}, {"tweens", 1}}},
        {"1.20 set", L{1.20, 0.0, -45.0, 0.0, 0.0}, {}, {{"ang", 315}}},
        {"1.20 timed clears the automatic angle", L{1.20, 1.0, 10.0, 0.0, 5.0},
         [](ActionFixture& s) { setSlot(s.o, kSlotAngle, kMoveRotation); },
         {{"slots", slots({5})}, {"tweens", 1}}},
        {"1.21 adds", L{1.21, 1.0, -0.25, 0.0, 0.0}, {}, {{"al", 0.75}}},
        {"1.22 clamped to 800", L{1.22, 0.0, 900.0, 0.0, 0.0}, {}, {{"len", 800}, {"h", 800}}},
        {"1.22 beam off", L{1.22, 0.0, 64.0, 0.0, 0.0}, [](ActionFixture& s) { s.o.lso = false; }, {{"len", 64}}},
        {"1.23 keeps the fraction", L{1.23, 1.0, 2.5}, {}, {{"ind", 2.5}}},
        {"1.24 timed", L{1.24, "#ff0000", 0.0, 4.0}, {}, {{"rgbT", 4}, {"slots", slots({9})}}},
        {"1.24 at once clears slot 9", L{1.24, "#ff0000", 0.0, 0.0},
         [](ActionFixture& s) { setSlot(s.o, kSlotColour, kMoveColour); }, {{"g", 0}, {"b", 0}, {"slots", 0}}},
        {"1.25 clamped", L{1.25, 40.0, -1.0}, {}, {{"csp", 32}}},
        {"1.26 clamped", L{1.26, 2.0}, {}, {{"ag", 1}}},
        {"1.27", L{1.27, 8.0}, {}, {{"as", 8}}},
        {"1.28", L{1.28, 2.0}, {}, {{"pfs", 2}}},
        {"1.29 built-in mode v - 1", L{1.29, 3.0}, {}, {{"bm", 2}}},
        {"1.29 document mode v", L{1.29, 12.0}, {}, {{"bm", 12}}},
        {"1.29 0: the sprite's own", L{1.29, 0.0}, [](ActionFixture& s) { s.o.bm = 4; }, {{"bm", -1}}},
        {"1.30", L{1.30, 1.0}, {}, {{"cbm", 1}}},
    };
    // A failed ASSERT inside check() leaves only that row, so the remaining rows still run, and
    // the trace names the one that failed.
    for (const Row& r : rows) check(r);
}

TEST(ActionsLook, TimedChangesReachTheirTargetThroughTheSetters) {
    ActionFixture s;
    // All three changes last 4 frames, so one loop can finish them together.
    s.with("mov", L{L{1.02, L{0.0, 3.0}, L{1.0, 0.0}, L{1.0, 4.0}}, L{1.05, L{0.0, 0.0}, 4.0}, L{1.07, L{0.0, 132.0}, 4.0}})
        .ready();
    ASSERT_EQ(s.prog.problems(), std::vector<std::string>{});
    // Set directly, without beamToLength(), so the height of 132 expected at the end has to come
    // from the timed change itself.
    s.o.len = 32;
    // Runs the creation list once, which only starts the Tweens; runMovement() below moves the
    // values.
    script::runMov(s.x);
    // Exactly as many steps as the entries have frames: one fewer would leave the Tweens
    // unfinished.
    for (int f = 0; f < 4; ++f) runMovement(s.world, s.o);
    // EXPECT_EQ is exact here, so the last frame has to land on the target itself, with no
    // rounding left over.
    EXPECT_EQ(s.o._scx, 3);
    EXPECT_EQ(s.o._scy, 1) << "y [1, 0] is left alone";
    EXPECT_EQ(s.o.al, 0);
    EXPECT_EQ(s.o.len, 132);
    EXPECT_EQ(double(s.o.h), 132) << "the beam's height follows a timed length";
    // The Tweens share one slot, so it may be empty only once the scale, alpha and length changes
    // have all ended, within the same fourth step.
    EXPECT_FALSE(slotFilled(s.o, kSlotTweens));
}

TEST(ActionsLook, MalformedEntriesAreProblemsNamingTheEntry) {
    // Arguments count from 1 after the action number, so the 1.05 entry with a single pair lacks
    // argument 2. Keep one fault per entry, as exactly one problem is expected: "#fff" is a valid
    // colour, which leaves way 4 as the only complaint. The texts are matched as parts of the
    // message.
    const std::pair<data::PropertyValue, const char*> cases[] = {
        {L{1.02, 1.0, L{0.0, 1.0}, 1.0}, "argument 1 is not a pair"},
        {L{1.12, "red", L{0.0, 1.0}}, "argument 1"},
        {L{1.12, "#fff", L{4.0, 1.0}}, "has way 4"},
        {L{1.19, 3.0, 0.0, 1.0, 0.0, 0.0}, "is mode 3"},
        {L{1.24, "#fff", 3.0, 1.0}, "is mode 3"},
        {L{1.28, 0.5}, "is mode 0.5"},
        {L{1.05, L{0.0, 1.0}}, "argument 2 is missing"},
    };
    // The entries are only prepared, never run.
    for (const auto& [entry, text] : cases) test::expectOneProblem(entry, text);
}

}  // namespace
}  // namespace ztr::script
