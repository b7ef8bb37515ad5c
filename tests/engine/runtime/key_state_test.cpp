// Keyboard state: event sequences between steps and what the next step sees.
#include "runtime/key_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ztr::KeyState;

// One event of a sequence: d = key down, u = key up, s = step end (kCA), b = focus lost,
// a = force release (kPA), r = reset (kRA).
struct Ev {
    char kind;
    int code = 0;
    // `repeat` marks a key-down sent by auto-repeat; `ctrl` is the modifier the event carries,
    // which is separate from the Ctrl key's own events.
    bool repeat = false;
    bool ctrl = false;
};

struct Case {
    const char* name;
    bool running;
    std::vector<Ev> events;
    const char* action;
    bool c, p, r;   // what C, P, R answer for the action afterwards
    bool cp = false;  // CP (pressed with Ctrl)
};

void play(KeyState& k, const std::vector<Ev>& evs) {
    for (const auto& e : evs) {
        switch (e.kind) {
            // The answer is dropped, so a P in a sequence does not change `running` here; the
            // answers are checked in `KeyDownAnswers`.
            case 'd': k.keyDown(e.code, e.repeat, e.ctrl); break;
            case 'u': k.keyUp(e.code, e.ctrl); break;
            case 's': k.kCA(); break;
            case 'b': k.focusLost(); break;
            case 'a': k.kPA(); break;
            case 'r': k.kRA(); break;
        }
    }
}

TEST(KeyState, EventSequences) {
    // Each row plays its events on a fresh state. C is true while the key is held or was pressed
    // since the last step end, so a tap answers C, P and R at once. With the game paused, press
    // and release cancel each other instead, and the same tap leaves only R.
    const std::vector<Case> cases = {
        {"press and release between steps: pressed, released, C true", true,
         {{'d', 16}, {'u', 16}}, "J", true, true, true},
        {"held across a step end: one press only", true,
         {{'d', 16}, {'s'}}, "J", true, false, false},
        {"auto-repeat after the step end presses nothing", true,
         {{'d', 16}, {'s'}, {'d', 16, true}, {'d', 16, true}}, "J", true, false, false},
        {"a second down without up is no new press", true,
         {{'d', 16}, {'s'}, {'d', 16}}, "J", true, false, false},
        {"Ctrl-modified down registers no press", true,
         {{'d', 82, false, true}}, "r", false, false, false, true},
        {"Ctrl-modified up registers no release", true,
         {{'d', 82}, {'s'}, {'u', 82, false, true}}, "r", true, false, false},
        {"Ctrl chord lasts one step", true,
         {{'d', 82, false, true}, {'s'}}, "r", false, false, false, false},
        {"focus lost releases a held bound key", true,
         {{'d', 37}, {'s'}, {'b'}}, "L", false, false, true},
        {"force release clears a fresh press", true,
         {{'d', 37}, {'a'}}, "L", false, false, true},
        {"release of an unpressed key still marks it released", true,
         {{'u', 39}}, "R", false, false, true},
        {"step end clears pressed and released", true,
         {{'d', 39}, {'u', 39}, {'s'}}, "R", false, false, false},
        {"paused: a press cancels the earlier release", false,
         {{'d', 90}, {'s'}, {'u', 90}, {'d', 90}}, "z", true, true, false},
        {"paused: a release cancels the earlier press", false,
         {{'d', 90}, {'u', 90}}, "z", false, false, true},
        {"P toggles pause and never presses", true,
         {{'d', 80}}, "p", false, false, false},
        {"reset clears everything", true,
         {{'d', 16}, {'u', 40}, {'r'}}, "J", false, false, false},
        {"codes out of range are ignored", true,
         {{'d', 300}, {'u', -1}, {'d', 16}}, "J", true, true, false},
    };
    for (const auto& c : cases) {
        KeyState k;
        k.running = c.running;
        play(k, c.events);
        EXPECT_EQ(k.C(c.action), c.c) << c.name;
        EXPECT_EQ(k.P(c.action), c.p) << c.name;
        EXPECT_EQ(k.R(c.action), c.r) << c.name;
        EXPECT_EQ(k.CP(c.action), c.cp) << c.name;
    }
}

TEST(KeyState, KeyDownAnswers) {
    KeyState k;
    EXPECT_EQ(k.keyDown(80, false, false), KeyState::kTogglePause);
    // A toggle leaves no flags behind, so the same key can be sent again below without a release.
    EXPECT_EQ(k.flags(80), 0);
    // auto-repeat and Ctrl never toggle
    EXPECT_EQ(k.keyDown(80, true, false), KeyState::kIgnored);
    EXPECT_EQ(k.keyDown(80, false, true), KeyState::kIgnored);
    EXPECT_EQ(k.keyDown(16, false, false), KeyState::kPressed);
    // The key is still down from the line above, so this is no new press.
    EXPECT_EQ(k.keyDown(16, false, false), KeyState::kIgnored);
}

TEST(KeyState, CtrlIsTrackedForTheCoopShortcut) {
    KeyState k;
    k.running = true;
    // the Control key's own down carries the modifier and still counts as Ctrl held
    k.keyDown(17, false, true);
    k.keyDown(82, false, true);
    EXPECT_TRUE(k.ctrl());
    EXPECT_TRUE(k.CP("r"));
    EXPECT_FALSE(k.P("r"));
    // The step end drops the Ctrl chord but not Ctrl itself, which stays held until its own key-up
    // or the loss of focus.
    k.kCA();
    EXPECT_TRUE(k.ctrl()) << "held across the step end";
    EXPECT_FALSE(k.CP("r"));
    // its release carries no modifier
    k.keyUp(17, false);
    EXPECT_FALSE(k.ctrl());
    k.keyDown(17, false, true);
    k.focusLost();
    EXPECT_FALSE(k.ctrl()) << "leaving the window releases Ctrl";
}

TEST(KeyState, SharedKeysShareFlags) {
    KeyState k;
    k.running = true;
    // Flags belong to the key code and not to the action. With z moved to 16, the key of J, one
    // key-down answers for both, and code 90 no longer reaches z.
    ASSERT_TRUE(k.bind("z", 16));
    k.keyDown(16, false, false);
    EXPECT_TRUE(k.P("J"));
    EXPECT_TRUE(k.P("z"));
    k.kCA();
    k.keyUp(16, false);
    EXPECT_TRUE(k.R("J"));
    EXPECT_TRUE(k.R("z"));
    // the old key of z is no longer z's
    k.keyDown(90, false, false);
    EXPECT_FALSE(k.P("z"));
}

TEST(KeyState, Bindings) {
    KeyState k;
    struct B { const char* action; int code; bool ok; int after; };
    // The rows run in order on the same state, and `after` is the key the action has once the row
    // is done. Codes 0, 256 and -5 are out of range while 255 is still accepted; a refused bind
    // keeps the old key, and an unknown action has key -1. J stays at 32 until `resetBindings`
    // gives it back 16.
    const std::vector<B> cases = {
        {"J", 32, true, 32}, {"r", 255, true, 255},
        {"p", 81, false, 80}, {"f2", 1, false, 113},   // fixed
        {"L", 0, false, 37}, {"L", 256, false, 37}, {"L", -5, false, 37},
        {"q", 20, false, -1}, {"", 20, false, -1},
    };
    for (const auto& b : cases) {
        EXPECT_EQ(k.bind(b.action, b.code), b.ok) << b.action << " " << b.code;
        EXPECT_EQ(k.keyOf(b.action), b.after) << b.action;
    }
    k.resetBindings();
    EXPECT_EQ(k.keyOf("J"), 16);
    // An unknown action answers false instead of failing.
    EXPECT_FALSE(k.C("unknown"));
}

TEST(KeyState, ClearOperationsCoverEveryBindingButNotOtherKeys) {
    KeyState k;
    k.running = true;
    // 7 sets all three bits: 4 is held, 2 released and 1 pressed. `kCA` keeps only held (7 to 4),
    // `kPA` turns that into released (4 to 2) and `kRA` clears the rest (2 to 0). The fixed keys
    // 80 and 113 take part too.
    for (int c : {16, 37, 80, 113, 65}) k.setFlags(c, 7);
    k.setFlags(70, 7);  // F: bound to nothing
    k.kCA();
    for (int c : {16, 37, 80, 113, 65}) EXPECT_EQ(k.flags(c), 4) << c;
    EXPECT_EQ(k.flags(70), 7);
    k.kPA();
    for (int c : {16, 37, 80, 113, 65}) EXPECT_EQ(k.flags(c), 2) << c;
    k.kRA();
    for (int c : {16, 37, 80, 113, 65}) EXPECT_EQ(k.flags(c), 0) << c;
    EXPECT_EQ(k.flags(70), 7);
}

TEST(KeyState, WheelPeriods) {
    // The periods form the list 5, 10, 20, 40, 100: a negative turn moves one place down, a
    // positive one up, and the ends hold. A period outside the list, such as 33, becomes 5
    // whichever way the wheel turns.
    const int cases[][3] = {
        // period, turn, next
        {20, -1, 10}, {20, 1, 40}, {10, -1, 5}, {40, 1, 100},
        {100, 1, 100}, {5, -1, 5},  // limits
        {100, -1, 40}, {5, 1, 10},
        {33, 1, 5}, {33, -1, 5},    // not in the list
    };
    for (const auto& c : cases) EXPECT_EQ(KeyState::nextPeriod(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

}  // namespace
