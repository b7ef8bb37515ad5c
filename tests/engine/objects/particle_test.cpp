/*
 * Tests the life of particles, first on bare lists and then inside a running room. The list tests
 * push particles and call moveAll with a ParticleFrame that holds the view's limits; a pass moves
 * them, may put afterimages in front of their maker and drops the finished ones. The tests keep
 * references across passes: a live particle keeps its address, while a finished one's slot is used
 * again. The room tests use ParticleRoom, where Runner steps drive the same lists in the World's
 * layers, and check solids, room changes, copies, barrage afterimages and the state hash.
 */
#include "objects/particle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/runtime/game_fixture.h"
#include "port/quiet_port.h"
#include "runtime/barrage_host.h"
#include "runtime/particles.h"
#include "runtime/room_entry.h"
#include "runtime/runner.h"

namespace ztr {
namespace {

// A 32 x 32 picture has its centre at 16, so a particle at scale 1 gets a radius of about 22.63,
// the number behind the view cases below. The frame count sets where the image index wraps.
SpriteInfo picture(int frames = 1) {
    SpriteInfo s;
    s.w = s.h = 32;
    for (int f = 0; f < frames; ++f) s.frames.push_back(f);
    return s;
}

// The pass in which the list's only particle finished (1 = the first), or 0 when it was still
// there after `most` passes.
int finishingPass(ParticleList& l, const ParticleFrame& f, int most = 40) {
    // The pass runs before the check, so a particle that goes at once gives 1 and 0 is left free
    // to mean that it outlived the limit.
    for (int n = 1; n <= most; ++n) {
        l.moveAll(f);
        if (l.empty()) return n;
    }
    return 0;
}

TEST(Particle, StartsCentredWithItsRadiusBound) {
    SpriteInfo s = picture();
    // Odd and unequal sides show the rounding and the choice of side: 33 / 2 is cut to 16, 20 / 2
    // is 10, and the radius is built from the larger of the two.
    s.w = 33, s.h = 20;
    s.m = 2;
    Particle p(10, 20, &s, 4);
    EXPECT_EQ(p.sprX, 16);
    EXPECT_EQ(p.sprY, 10);
    EXPECT_DOUBLE_EQ(p._sM, 1.414214 * 16);
    EXPECT_EQ(p.dep, 4);
    EXPECT_EQ(p.dSpr, Drawable::DrawFn::Blend) << "the sprite's own blend mode";
}

TEST(Particle, WhenItFinishes) {
    const SpriteInfo s = picture();
    ParticleFrame world;  // view 0..800 x 0..608
    ParticleFrame elsewhere;
    elsewhere.viewL = 1000, elsewhere.viewR = 1800, elsewhere.viewT = 1000, elsewhere.viewB = 1608;
    // The screen frame keeps the far-off view limits, so a particle at (400, 300) can only survive
    // in it if those limits are ignored.
    ParticleFrame screen = elsewhere;
    screen.screen = true;
    struct Case {
        std::string name;
        std::function<void(Particle&)> set;
        ParticleFrame f;
        int pass;
    };
    // A fade of 0.25 goes 0.75, 0.5, 0.25, 0 and ends in pass 4. A mirrored particle needs scxA or
    // scyA at -1 so that a negative speed still brings its scale toward 0. For the view, the
    // position must pass the edge by more than the radius: from 790 at 10 a pass, 820 is still
    // within 822.63 and 830 is out. With dM 20 the limit is 842.63, passed at 850; at scale 3 or
    // -3 it is 867.88, passed at 870.
    const std::vector<Case> cases = {
        {"fade-out 0.25 from 1", [](Particle& p) { p.aspd = 0.25; }, world, 4},
        {"xspd -0.25 at scale 1", [](Particle& p) { p.xspd = -0.25; }, world, 4},
        {"xspd -0.25 at scale -1",
         [](Particle& p) {
             p.scx = -1;
             p.scxA = -1;
             p.xspd = -0.25;
         },
         world, 4},
        {"yspd -0.5 at scale -1",
         [](Particle& p) {
             p.scy = -1;
             p.scyA = -1;
             p.yspd = -0.5;
         },
         world, 2},
        {"growing lives on", [](Particle& p) { p.xspd = 0.25; }, world, 0},
        {"a fade-in never finishes", [](Particle& p) { p.afi = 0.1; }, world, 0},
        // Radius 22.63 at scale 1: 830 is beyond 822.6.
        {"leaves the view to the right", [](Particle& p) { p.x = 790, p.setH(10); }, world, 4},
        {"dM widens the view", [](Particle& p) { p.x = 790, p.dM = 20, p.setH(10); }, world, 6},
        {"the scale widens it",
         [](Particle& p) {
             p.x = 790, p.scx = 3;
             p.setH(10);
         },
         world, 8},
        {"the mirrored scale widens it too",
         [](Particle& p) {
             p.x = 790, p.scx = -3, p.scxA = -1;
             p.setH(10);
         },
         world, 8},
        {"leaves upwards", [](Particle& p) { p.y = 10, p.setV(-10); }, world, 4},
        {"outside the view", [](Particle&) {}, elsewhere, 1},
        {"a screen layer ignores the view", [](Particle&) {}, screen, 0},
        {"a screen layer's edge", [](Particle& p) { p.x = 790, p.setH(10); }, screen, 4},
        {"a NaN position", [](Particle& p) { p.y = std::numeric_limits<double>::quiet_NaN(); }, world, 1},
    };
    // A new list for each case keeps the pass count and the only particle separate from the case
    // before.
    for (const Case& c : cases) {
        ParticleList l;
        Particle& p = l.push(400, 300, &s, 7);
        c.set(p);
        EXPECT_EQ(finishingPass(l, c.f), c.pass) << c.name;
    }
}

TEST(Particle, SpinsTurnsFadesInAndAnimates) {
    const SpriteInfo s = picture(3);
    ParticleList l;
    Particle& p = l.push(100, 100, &s, 7);
    p.rot = 30;
    p.setSd(2, 0);
    // With 90 degrees a pass, the direction runs through right, up, left and down and is back at 0
    // after four passes; y grows downwards, so moving up lowers it from 100 to 98.
    p.dspd = 90;
    p.al = 0.8;
    // The fade-in would reach 1 in its second pass; it has to stop at the particle's own opacity
    // of 0.8.
    p.afi = 0.5;
    p.ims = 2;
    const ParticleFrame f;
    struct After {
        double x, y, ang, dir, al, ind;
    };
    // Each frame moves along the direction it had, then turns it.
    const After expected[] = {
        {102, 100, 30, 90, 0.5, 0.5},  // the fade-in starts from 0 toward 0.8
        {102, 98, 60, 180, 0.8, 1},
        {100, 98, 90, 270, 0.8, 1.5},
        {100, 100, 120, 0, 0.8, 2},
        {102, 100, 150, 90, 0.8, 2.5},
        {102, 98, 180, 180, 0.8, 0},  // three frames: the image index wraps
    };
    for (const After& e : expected) {
        l.moveAll(f);
        // This must hold before p is read, because p refers to a slot in the list.
        ASSERT_EQ(l.size(), 1u);
        // Position and direction are compared with a tolerance, since moving along an angle need
        // not give exact whole numbers.
        EXPECT_NEAR(p.x, e.x, 1e-9);
        EXPECT_NEAR(p.y, e.y, 1e-9);
        EXPECT_DOUBLE_EQ(p.ang, e.ang);
        EXPECT_NEAR(p.dir, e.dir, 1e-9);
        EXPECT_DOUBLE_EQ(p.al, e.al);
        EXPECT_DOUBLE_EQ(p.ind, e.ind);
    }
    EXPECT_EQ(p.afi, 0) << "the fade-in is over";

    // A shape is not animated.
    SpriteInfo shape = picture();
    // With two frames and ims 1 the index would leave 0 if it were animated; the negative entries
    // make this picture a shape.
    shape.frames = {-1, -2};
    ParticleList k;
    Particle& q = k.push(100, 100, &shape, 7);
    q.ims = 1;
    k.moveAll(f);
    EXPECT_EQ(q.ind, 0);
}

TEST(Particle, AfterimagesComeEveryNFramesJustBehindTheirMaker) {
    const SpriteInfo s = picture();
    ParticleList l;
    // A particle in front of the maker tells an insertion just before the maker from one at the
    // start of the list.
    Particle& a = l.push(100, 100, &s, 3);
    Particle& b = l.push(200, 100, &s, 3);
    b.setH(4);
    b.al = 0.8;
    b.scx = -2, b.scxA = -1;
    b.setAng(40);
    b.cbm = 2;
    b.rgb = {1, 0.5, 0};
    b.ptc = 3;
    b.lw = std::array<double, 3>{2, 1, 1};
    // In order: one afterimage every 2 passes, at 0.5 times the maker's opacity, losing 0.1
    // opacity a pass, with a scale speed of -0.25 on both axes. Here 0.8 * 0.5 gives the 0.4
    // checked below.
    b.shadow = std::array<double, 4>{2, 0.5, 0.1, -0.25};
    const ParticleFrame f;

    l.moveAll(f);  // the counter was 0: an afterimage where b stood, not moved in this pass
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(&l.at(0), &a);
    EXPECT_EQ(&l.at(2), &b);
    // The reference is kept over later insertions; the check after the third pass relies on the
    // afterimage not changing its address.
    const Particle& s1 = l.at(1);
    EXPECT_EQ(s1.x, 200);
    EXPECT_EQ(s1.dep, 3);
    EXPECT_DOUBLE_EQ(s1.al, 0.4);
    EXPECT_EQ(s1.aspd, 0.1);
    EXPECT_EQ(s1.xspd, -0.25);
    EXPECT_EQ(s1.yspd, -0.25);
    EXPECT_EQ(s1.scx, -2);
    EXPECT_EQ(s1.ang, 40);
    EXPECT_EQ(s1.cbm, 2);
    EXPECT_EQ(s1.rgb, b.rgb);
    EXPECT_EQ(s1.ptc, 3);
    EXPECT_EQ(s1.lw, b.lw);
    EXPECT_FALSE(s1.shadow) << "an afterimage makes none of its own";
    EXPECT_EQ(b.x, 204);

    l.moveAll(f);  // counter 1: none; the first afterimage fades and shrinks toward 0
    ASSERT_EQ(l.size(), 3u);
    EXPECT_DOUBLE_EQ(l.at(1).al, 0.3);
    EXPECT_DOUBLE_EQ(l.at(1).scx, -1.75) << "a mirrored afterimage shrinks toward 0";

    l.moveAll(f);  // counter 2: the second, between the first and b
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(&l.at(0), &a);
    EXPECT_EQ(&l.at(1), &s1);
    // The maker went from 200 to 204 and 208 in two passes, and the image is made before its third
    // move.
    EXPECT_EQ(l.at(2).x, 208);
    EXPECT_EQ(&l.at(3), &b);

    // None while the maker is invisible or scaled to nothing, but the counter runs on.
    b.al = 0;
    // These are the passes with counters 3 and 4. Counter 4 would be due, so it is the one that
    // shows the effect of opacity 0.
    l.moveAll(f);
    l.moveAll(f);
    const size_t before = l.size();
    b.al = 1;
    l.moveAll(f);  // counter 5: odd, none
    // The size may also drop, because older afterimages finish on their own: 0.4 at 0.1 a pass
    // lasts four moves.
    EXPECT_LE(l.size(), before);
    l.moveAll(f);  // counter 6
    EXPECT_EQ(&l.at(l.size() - 1), &b);
    // The image stands where its maker was before this pass's move of 4.
    EXPECT_EQ(l.at(l.size() - 2).x, b.x - 4);
}

TEST(ParticleList, KeepsItsOrderAndReusesFinishedSlots) {
    const SpriteInfo s = picture();
    ParticleList l;
    const ParticleFrame f;
    Particle& a = l.push(100, 100, &s, 7);
    Particle& b = l.push(110, 100, &s, 7);
    Particle& c = l.push(120, 100, &s, 7);
    // A fade of 1 takes the opacity from 1 to 0 in one pass, so b finishes in the first. The other
    // values are set to show that none of them passes to the slot's next user.
    b.aspd = 1;
    b.rot = 5;
    b.shadow = std::array<double, 4>{9, 1, 1, 0};
    b.shc = 1;  // no afterimage in this pass
    l.moveAll(f);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(&l.at(0), &a);
    EXPECT_EQ(&l.at(1), &c);
    Particle& d = l.push(130, 50, &s, 2);
    EXPECT_EQ(l.capacity(), 3u) << "b's slot serves d";
    // The slot lies between those of a and c, yet d comes last in the list: the order is kept
    // apart from the storage. A reference to a finished particle may therefore come to name
    // another one.
    EXPECT_EQ(&d, &b);
    EXPECT_EQ(&l.at(2), &d);
    EXPECT_EQ(d.x, 130);
    EXPECT_EQ(d.dep, 2);
    EXPECT_EQ(d.aspd, 0);
    EXPECT_EQ(d.rot, 0);
    EXPECT_EQ(d.shc, 0);
    EXPECT_FALSE(d.shadow) << "built anew, nothing of b left";

    // Outside a pass, insertBefore places a particle in front of the one named.
    ParticleList m;
    m.push(1, 1, &s, 7);
    m.push(2, 2, &s, 7);
    m.moveAll(f);
    Particle& second = m.at(1);
    m.insertBefore(1, 9, 9, &s, 7);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m.at(1).x, 9);
    EXPECT_EQ(&m.at(2), &second);
}

TEST(ParticleList, OnlyTheRoomsTagSurvivesClearing) {
    const SpriteInfo s = picture();
    Layer l(5);
    for (double tag : {3.0, 0.0, 5.0, 3.0}) l.e.push(tag * 10, 0, &s, 5).ptc = tag;
    // The first and last of the four have tag 3 and stay; the untagged one and the one tagged 5
    // go.
    l.clear(3);
    ASSERT_EQ(l.e.size(), 2u);
    EXPECT_EQ(l.e.at(0).ptc, 3);
    EXPECT_EQ(l.e.at(1).ptc, 3);
    l.clear(0);
    EXPECT_TRUE(l.e.empty()) << "a room without a tag keeps none, not the untagged ones";
}

// A player room with a floor at y 400; particles made through the World.
struct ParticleRoom {
    QuietPort port;
    SeededRandom rng{1};
    KeyState keys;
    // Declared last, so the Runner is destroyed before the port, generator and keys it was given.
    std::unique_ptr<Runner> r;
    explicit ParticleRoom(double ptc = 0, data::PropertyRecord ply = {}) {
        std::vector<test::Block> floor;
        for (int i = 0; i < 25; ++i) floor.push_back({3, i * 32.0, 400});
        data::GameDocument d = test::playerRoomDocument(100, 300, floor, std::move(ply));
        // The tag must be in the document before prepareGame takes it over. The room is started
        // only after init and ready have succeeded.
        d.R[0].ptc = ptc;
        r = std::make_unique<Runner>(data::prepareGame(std::move(d)), port, rng, keys);
        EXPECT_TRUE(r->init());
        EXPECT_TRUE(r->ready());
        r->start(0);
        keys.running = true;
    }
    World& w() { return r->world(); }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) r->main();
    }
};

TEST(Particle, SldStopsOnTheFirstSolidItsPositionReaches) {
    ParticleRoom room;
    room.step(3);
    const SpriteInfo* shape = &room.w().prep.shS.info;
    Particle& stops = makeParticle(room.w(), 300, 360, shape, 4);
    stops.sld = true;
    stops.setV(7);
    // The accelerations show that a stop clears them too; left set, they would move the particle
    // again in the next step.
    stops.vacc = 0.5;
    stops.hacc = 0.25;
    Particle& falls = makeParticle(room.w(), 500, 360, shape, 4);
    falls.setV(7);
    ParticleList& e = room.w().L[4].e;
    // At 7 a step the other particle needs about 39 steps to pass the view's bottom at 608 and its
    // own radius, so 50 are enough.
    room.step(50);
    ASSERT_EQ(e.size(), 1u) << "the other fell through the floor and out of the view";
    EXPECT_EQ(&e.at(0), &stops);
    EXPECT_FALSE(stops.sld);
    EXPECT_EQ(stops.spd, 0);
    EXPECT_EQ(stops.h_, 0);
    EXPECT_EQ(stops.v_, 0);
    EXPECT_EQ(stops.vacc, 0);
    EXPECT_EQ(stops.hacc, 0);
    // The position is tested once a step and not moved back to the surface, so it may lie anywhere
    // within the 32 pixel block; the steps here are far shorter than a block.
    EXPECT_GE(stops.y, 400);
    EXPECT_LE(stops.y, 432);
    const double x = stops.x;
    EXPECT_GT(x, 300) << "the horizontal acceleration moved it before the stop";
}

TEST(Particle, TaggedParticlesSurviveEnteringARoomOfTheirTag) {
    ParticleRoom room(3);
    room.step(3);
    const SpriteInfo* shape = &room.w().prep.shS.info;
    makeParticle(room.w(), 300, 200, shape, 2).ptc = 3;
    makeParticle(room.w(), 320, 200, shape, 2);
    makeParticle(room.w(), 340, 200, shape, 11).ptc = 3;
    // Entering the same room again is still a room entry: the untagged particle at 320 goes, while
    // the tagged ones in layers 2 and 11 stay.
    roomTo(room.w(), 0);
    ASSERT_EQ(room.w().L[2].e.size(), 1u);
    EXPECT_EQ(room.w().L[2].e.at(0).x, 300);
    EXPECT_EQ(room.w().L[11].e.size(), 1u);
    room.step(5);
    EXPECT_EQ(room.w().L[2].e.size(), 1u) << "it goes on living in the new room";
}

TEST(Particle, CopiesLookLikeTheirObject) {
    data::PropertyRecord ply;
    ply.set("dkc", "#0f0");
    ParticleRoom room(0, ply);
    room.step(3);
    World& w = room.w();
    ASSERT_NE(w.$p, nullptr);
    Player& p = *w.$p;

    // The dot: a square of the room's dot colour, the dot's size (2 x 2 at scale 1).
    p.dk = 1;
    Particle* dot = copyAsParticle(w, p);
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(&w.L[kPlayerLayer].e.at(0), dot);
    EXPECT_EQ(dot->spr, &w.prep.shS.info);
    EXPECT_EQ(dot->ind, 0);
    EXPECT_EQ(dot->rgb, (std::array<double, 3>{0, 1, 0}));
    // The shape is 32 pixels wide and the dot 2, so at player scale 1 the copy's scale is 2 / 32 =
    // 0.0625.
    EXPECT_DOUBLE_EQ(32 * dot->scx, 2 * p.scx);
    EXPECT_DOUBLE_EQ(32 * dot->scy, 2 * p.scy);
    EXPECT_EQ(dot->sprX, 16);
    EXPECT_EQ(dot->_sM, 22.63);
    EXPECT_EQ(dot->ang, 0) << "gravity 270 + 90";
    EXPECT_EQ(dot->x, p.x);

    // Upside down (gravity 90): upright and mirrored vertically, shrinking toward 0 from below.
    p.dk = 0;
    p.gd = 90;
    Particle* up = copyAsParticle(w, p);
    ASSERT_NE(up, nullptr);
    // Gravity 90 plus 90 would be 180 by the sum used above; the copy keeps angle 0 and turns its
    // vertical scale round instead. scyA has to follow that sign for shrinking to end at 0.
    EXPECT_EQ(up->ang, 0);
    EXPECT_EQ(up->scy, -p.scy);
    EXPECT_EQ(up->scyA, -1);
    EXPECT_EQ(up->scxA, p.scx < 0 ? -1 : 1);
    EXPECT_NE(up->spr, &w.prep.shS.info);

    // A block: its picture stays where it was while the origin moves to the centre.
    BuiltinObject* block = nullptr;
    for (const auto& o : w.L[3].o)
        if (o->obj == 3) block = o.get();
    ASSERT_NE(block, nullptr);
    block->ind = 0.75;
    Particle* copy = copyAsParticle(w, *block);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(w.L[3].e.size(), 1u);
    EXPECT_EQ(copy->dep, 3);
    EXPECT_EQ(copy->ind, 0);
    const double cx = std::floor(block->spr->w / 2), cy = std::floor(block->spr->h / 2);
    ASSERT_GT(cx, block->sprX) << "the block's origin is not its centre";
    EXPECT_EQ(copy->sprX, cx);
    // Moving the origin by cx - sprX picture pixels needs the same move, times the scale, in the
    // room. A 32 pixel picture with its origin at 0 and scale 1 would move x by 16.
    EXPECT_EQ(copy->x, block->x + (cx - block->sprX) * block->scx);
    EXPECT_EQ(copy->y, block->y + (cy - block->sprY) * block->scy);
    block->hd = true;
    EXPECT_EQ(copyAsParticle(w, *block), nullptr) << "hidden";
    EXPECT_NE(copyAsParticle(w, *block, true), nullptr) << "forced";
}

TEST(Particle, BarrageAfterimagesJoinLayerSeven) {
    ParticleRoom room;
    room.step(3);
    World& w = room.w();
    BarrageBullet b = BarragePool::make(300, 200, &w.prep.shS, 0);
    b.scx = -1.5;
    b.al = 0.6;
    // One image every 3 frames, at half of 0.6 and losing 0.05 a pass: the sweep in the same step
    // already brings 0.3 down to 0.25. The scale speed of 0.1 turns -1.5 into -1.6.
    b.shadow = std::array<double, 4>{3, 0.5, 0.05, 0.1};
    b.h_ = 2, b.spd = 2;
    ASSERT_FALSE(joinBarrage(w, std::move(b)).empty());
    ParticleList& e = w.L[kPlayerLayer].e;
    room.step();  // made by the barrage's move, moved by the layer's sweep later in the step
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e.at(0).x, 300);
    EXPECT_DOUBLE_EQ(e.at(0).al, 0.25);
    EXPECT_DOUBLE_EQ(e.at(0).scx, -1.6) << "grows away from 0 on its side";
    EXPECT_EQ(e.at(0).scxA, -1);
    room.step(2);
    EXPECT_EQ(e.size(), 1u) << "one every third frame";
    room.step();
    ASSERT_EQ(e.size(), 2u);
    // Three moves of 2 separate the images, so the second is made at 306.
    EXPECT_EQ(e.at(1).x, 306) << "appended, behind nothing in particular";
}

TEST(Particle, NeitherTheStateHashNorTheGeneratorSeesParticles) {
    ParticleRoom with, without;
    with.step(3);
    without.step(3);
    const SpriteInfo* shape = &with.w().prep.shS.info;
    for (int i = 0; i < 60; ++i) {
        // Changing the layer with i % 12 spreads the particles over twelve layers, so that the
        // hash is tested against each of them.
        Particle& p = makeParticle(with.w(), 100 + i, 200, shape, i % 12);
        p.aspd = 0.05;
        p.setSd(1, i * 6);
        p.shadow = std::array<double, 4>{2, 0.5, 0.1, 0};
        with.step();
        without.step();
        ASSERT_EQ(with.r->stateHash(), without.r->stateHash()) << "step " << i;
    }
    size_t alive = 0;
    for (const Layer& l : with.w().L) alive += l.e.size();
    // Without living particles the equal hashes would prove nothing. A particle fading at 0.05
    // lasts about 20 passes, and afterimages add to the count.
    EXPECT_GT(alive, 20u);
    EXPECT_EQ(with.rng.seed, without.rng.seed);
}

}  // namespace
}  // namespace ztr
