// The View's step against hand-computed positions: frames, smoothing, locks, shakes, scale and
// turn, the activation area and guiXY.
#include "render/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace ztr {
namespace {

// Stands in for whatever the view can point at: the followed player, a lock object or a scale
// object. Cases write the fields directly and the view reads them through the getters, so a change
// shows at the next update. The defaults (origin, scale 1, no turn, alive) let a case set just
// what it needs.
struct Obj : ViewTarget {
    double x = 0, y = 0, scx = 1, ang = 0;
    bool dead = false;
    double viewX() const override { return x; }
    double viewY() const override { return y; }
    double viewScaleX() const override { return scx; }
    double viewAngle() const override { return ang; }
    bool viewDestroyed() const override { return dead; }
};

// The order of the members matters: rng has to be built before view, whose constructor takes it.
// The view draws from this same generator, which is why tests can read h.rng.seed to see what it
// drew. After enter the view holds a pointer to player, so a Harness must not be copied or moved
// from then on.
struct Harness {
    SeededRandom rng{12345};
    Obj player;
    View view;
    explicit Harness(int version = 10) : view(rng, version) {}
    // The player is placed before init and the first update, so the view starts at its resting
    // place even in rooms with smoothing.
    void enter(ViewRoom room, double px, double py) {
        player.x = px, player.y = py;
        view.init(room, &player);
        view.update(true);
    }
};

// An absent vSm leaves the view's default smoothing in force, while 0 switches smoothing off;
// hence the optional rather than a plain number.
ViewRoom room(int vM, double w, double h, std::optional<double> vSm = std::nullopt) {
    ViewRoom r;
    r.vM = vM, r.w = w, r.h = h, r.vSm = vSm;
    return r;
}

TEST(ViewTest, EdgeCases) {
    struct Case { const char* what; std::function<void(Harness&)> run; };
    const Case cases[] = {
        {"mode 0 at scale 1 jumps from screen to screen despite smoothing", [](Harness& h) {
             // The room is two by two screens of 800x608. At 700 the player is on the first one
             // (centre 400), at 900 on the second (centre 800 + 400 = 1200).
             h.enter(room(0, 1600, 1216), 700, 100);
             EXPECT_EQ(h.view.x, 400);
             h.player.x = 900;
             h.view.update();
             EXPECT_EQ(h.view.x, 1200);
             EXPECT_EQ(h.view.cameraX, 1200);
         }},
        {"mode 1 with smoothing 10 covers a tenth of the distance and stays in the room", [](Harness& h) {
             // No vSm is given, so the smoothing is 10: 400 + (1000 - 400) / 10 = 460, then 460 +
             // (1000 - 460) / 10 = 514.
             h.enter(room(1, 1600, 1216), 400, 304);
             h.player.x = 1000;
             h.view.update();
             EXPECT_DOUBLE_EQ(h.view.x, 460);
             h.view.update();
             EXPECT_DOUBLE_EQ(h.view.x, 514);
             h.player.x = 5000, h.player.y = -5000;
             // The maximum is taken over every step, so overshooting the edge and coming back
             // would fail too. After 300 steps a remainder shrinking by a tenth each time is far
             // below 1e-6.
             double most = 0;
             for (int i = 0; i < 300; ++i) {
                 h.view.update();
                 most = std::max(most, h.view.x);
                 EXPECT_EQ(h.view.y, 304);
             }
             EXPECT_LE(most, 1200);  // room width - 400
             EXPECT_NEAR(h.view.x, 1200, 1e-6);
         }},
        {"vSm 0 follows without delay", [](Harness& h) {
             h.enter(room(1, 1600, 1216, 0), 400, 304);
             h.player.x = 1000.25, h.player.y = 700;
             h.view.update();
             EXPECT_EQ(h.view.x, 1000.25);
             EXPECT_EQ(h.view.cameraX, 1000);
             EXPECT_EQ(h.view.y, 700);
         }},
        {"a destroyed follow object leaves the view where it was", [](Harness& h) {
             h.enter(room(1, 1600, 1216, 0), 900, 500);
             h.player.dead = true;
             // The player moves as well as dies: had the view still read its position, x and y
             // would change.
             h.player.x = 100, h.player.y = 100;
             h.view.update();
             EXPECT_EQ(h.view.fO, nullptr);
             EXPECT_EQ(h.view.x, 900);
             EXPECT_EQ(h.view.y, 500);
         }},
        {"a follow point on the room's right edge belongs to the last frame", [](Harness& h) {
             // 1600 / 800 gives index 2, one past the last frame, so it has to be held at 1:
             // centre 800 + 400 = 1200, and likewise 608 + 304 = 912 vertically.
             h.enter(room(0, 1600, 1216), 1600, 1216);
             EXPECT_EQ(h.view.x, 1200);
             EXPECT_EQ(h.view.y, 912);
             EXPECT_EQ(h.view.frameRight(), 1600);
         }},
        {"a lock object centres the view even outside the room", [](Harness& h) {
             h.enter(room(0, 1600, 1216), 100, 100);
             Obj lock;
             lock.x = -500, lock.y = -300.5;
             // The view keeps a bare pointer to a local of this lambda, so no update may run after
             // the lambda returns.
             h.view.O = &lock;
             EXPECT_TRUE(h.view.update());  // the frame bounds vanish: the area follows the view
             EXPECT_EQ(h.view.cameraX, -500);
             EXPECT_EQ(h.view.cameraY, -300);
             EXPECT_EQ(h.view.AL, -500 - 400 - 192);
             EXPECT_EQ(h.view.AB, -300 + 304 + 192);
         }},
        {"a shake of 16 over 8 steps loses 2 a step and leaves the last offset", [](Harness& h) {
             h.enter(room(0, 1600, 1216), 400, 304);
             h.view.sX = h.view.sY = 16;
             h.view.dDX = h.view.dDY = 2;
             // A second generator starts from the seed left after enter and repeats the view's
             // draws. It must draw x before y, with the amplitude as it stood before the step's
             // decrease.
             SeededRandom ref{h.rng.seed};
             double dx = 0, dy = 0;
             for (int i = 0; i < 8; ++i) {
                 const double amp = 16 - 2 * i;
                 dx = ref.rand(-amp, amp);
                 dy = ref.rand(-amp, amp);
                 h.view.update();
                 EXPECT_EQ(h.view.sX, amp - 2);
                 EXPECT_EQ(h.view.dX, dx);
                 EXPECT_EQ(h.view.dY, dy);
             }
             for (int i = 0; i < 3; ++i) h.view.update();
             EXPECT_EQ(h.rng.seed, ref.seed);  // no draws once it ran out
             EXPECT_EQ(h.view.dX, dx);
             EXPECT_EQ(h.view.cameraX, roundHalfUp(400 + dx));
         }},
        {"below scale 1 the camera keeps fractions; at 1 it sits on whole pixels", [](Harness& h) {
             ViewRoom r = room(2, 1600, 1216, 0);
             // The scale counts room pixels per screen pixel, so at 0.5 the view is 400x304 room
             // pixels and both coordinates lie clear of the room's edges. At scale 1 halves round
             // up: 500.5 becomes 501.
             r.vW = 1600, r.vH = 1216, r.vS = 0.5;
             h.enter(r, 300.25, 400.75);
             EXPECT_EQ(h.view.s, 0.5);
             EXPECT_EQ(h.view.cameraX, 300.25);
             EXPECT_EQ(h.view.cameraY, 400.75);
             h.enter(room(1, 1600, 1216, 0), 500.5, 400.25);
             EXPECT_EQ(h.view.cameraX, 501);
             EXPECT_EQ(h.view.cameraY, 400);
         }},
        {"turning by 90 degrees swaps the half extents", [](Harness& h) {
             ViewRoom r = room(2, 4000, 4000);
             r.vW = 4000, r.vH = 4000, r.vS = 2;
             h.enter(r, 2000, 2000);
             EXPECT_EQ(h.view.rH, 800);
             // Three steps of 30 degrees make 90. At scale 2 the half extents start as 800 and 608
             // and end exchanged, up to the rounding of sine and cosine.
             h.view.aT = 3, h.view.aD = 30;
             for (int i = 0; i < 3; ++i) h.view.update();
             EXPECT_EQ(h.view.a, 90);
             EXPECT_NEAR(h.view.rH, 608, 1e-9);
             EXPECT_NEAR(h.view.rV, 800, 1e-9);
             EXPECT_NEAR(h.view.L, h.view.cameraX - 608, 1e-9);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        c.run(h);
    }
}

TEST(ViewTest, ShakeRuleDependsOnDocumentVersion) {
    // Before version 10 both axes draw while either amplitude is left, and a spent amplitude
    // keeps falling below zero (and drawing again); from 10 each axis stops on its own.
    struct Case { int version; int draws; };
    // From version 10, x draws at 4, 3, 2, 1 and y at 1, which makes 5. Before it, y goes through
    // 1, 0, -1, -2 in those four steps and draws nothing at 0, which makes 4 + 3 = 7.
    for (const Case c : {Case{9, 7}, Case{10, 5}}) {
        Harness h(c.version);
        h.enter(room(0, 800, 608), 400, 304);
        h.view.sX = 4, h.view.dDX = 1;
        h.view.sY = 1, h.view.dDY = 1;
        uint32_t seed = h.rng.seed;
        int draws = 0;
        for (int i = 0; i < 6; ++i) {
            h.view.update();
            // Counts draws by stepping a probe from the old seed until it meets the new one. The
            // range passed to rand is irrelevant here; what counts is that each call advances the
            // seed once.
            for (SeededRandom probe{seed}; probe.seed != h.rng.seed; probe.rand(0, 1)) ++draws;
            seed = h.rng.seed;
        }
        EXPECT_EQ(draws, c.draws) << "version " << c.version;
    }
}

TEST(ViewTest, InitByViewModeAndActivationArea) {
    Harness h;
    ViewRoom r = room(2, 2100, 1000, 4);
    r.vW = 600, r.vH = 2000, r.vS = 1.5, r.vMW = 100, r.vMH = 50;
    h.enter(r, 150, 100);
    // The width between the margins is 2100 - 200 = 1900, so vW = 600 stands; the height is cut
    // from 2000 to 1000 - 100 = 900.
    EXPECT_EQ(h.view.fW, 600);
    EXPECT_EQ(h.view.fH, 900);  // min(vH, h - 2 vMH)
    EXPECT_EQ(h.view.mW, 100);
    EXPECT_EQ(h.view.sM, 4);
    EXPECT_EQ(h.view.s, 1.5);
    // The view (1200 room pixels wide) only sees a 600-wide frame: centre in the frame's middle.
    EXPECT_EQ(h.view.x, 400);
    EXPECT_EQ(h.view.frameLeft(), 100);
    EXPECT_EQ(h.view.AL, 400 - 600 - 192);  // the view reaches more than 16 beyond the frame
    // The last frame is cut to 100 by the margin: one centre, and the frame bounds widen.
    h.player.x = 1950;
    h.view.update(true);
    // Frames start at 100 + 600 n, so 1950 falls in the one from 1900, which the margin ends at
    // 2000: centre 1950. One step gets there although the smoothing is 4.
    EXPECT_EQ(h.view.x, 1950);
    EXPECT_EQ(h.view.frameLeft(), 1950 - 300);
    EXPECT_EQ(h.view.frameRight(), 1950 + 300);

    // Margins that leave no frame at all: the view rests at the margin, never at NaN.
    ViewRoom empty = room(2, 800, 608, 0);
    // The margins use up both axes (800 - 2 * 400 = 0, 608 - 2 * 304 = 0), so finding the frame by
    // dividing by its size would divide by zero.
    empty.vMW = 400, empty.vMH = 304;
    h.enter(empty, 100, 100);
    EXPECT_EQ(h.view.fW, 0);
    EXPECT_EQ(h.view.cameraX, 400);
    EXPECT_EQ(h.view.cameraY, 304);
    EXPECT_FALSE(std::isnan(h.view.AL));

    Harness m;
    m.enter(room(0, 1600, 1216), 100, 100);
    // The view's left edge is 0: 0 - 192 = -192 is limited by the frame to 0 - 32 = -32. On the
    // far sides the limits are 800 + 32 and 608 + 32.
    EXPECT_EQ(m.view.AL, -32);  // 192 beyond the view, at most 32 beyond the frame
    EXPECT_EQ(m.view.AT, -32);
    EXPECT_EQ(m.view.AR, 832);
    EXPECT_EQ(m.view.AB, 640);
    m.player.x = 300;
    EXPECT_FALSE(m.view.update());  // the view did not move near the area's edge
    m.player.x = 900;  // next screen: the view reaches beyond the old area
    EXPECT_TRUE(m.view.update());
    EXPECT_EQ(m.view.AL, 800 - 32);
}

TEST(ViewTest, ScaleAndAngleObjectsAndGuiXY) {
    Harness h;
    h.enter(room(1, 4000, 4000, 0), 2000, 2000);
    Obj zoom;
    zoom.scx = 5;
    h.view.sO = &zoom;
    h.view.update();
    EXPECT_EQ(h.view.s, 2);  // clamped to 0.1 .. 2
    zoom.scx = 0.01;
    h.view.update();
    EXPECT_EQ(h.view.s, 0.1);

    // guiXY undoes the view transform: screen = (400, 304) + turn((P - camera) / s).
    for (double s : {0.5, 1.0, 1.5}) {
        for (double a : {0.0, 30.0, 90.0, -135.0}) {
            // The scale object must go first, or update would overwrite s with the object's
            // clamped scale. The update then brings the camera in line with the new scale and
            // angle before it is used below.
            h.view.sO = nullptr;
            h.view.s = s, h.view.a = a;
            h.view.update();
            // The point is 100 right of and 50 above the camera at (2000, 2000); unequal offsets
            // expose swapped axes or signs. With s = 0.5 and a = 90, u = 200 and w = -100, giving
            // screen point (500, 504).
            const double px = 2100, py = 1950;
            const double u = (px - h.view.cameraX) / s, w = (py - h.view.cameraY) / s;
            const double rad = a * M_PI / 180;
            const double sx = 400 + u * std::cos(rad) - w * std::sin(rad);
            const double sy = 304 + u * std::sin(rad) + w * std::cos(rad);
            double rx, ry;
            h.view.guiXY(sx, sy, rx, ry);
            EXPECT_NEAR(rx, px, 1e-9) << s << " " << a;
            EXPECT_NEAR(ry, py, 1e-9) << s << " " << a;
        }
    }
}

}  // namespace
}  // namespace ztr
