// A full barrage: 65,536 bullets streaming out of four emitters in rings over an 800 x 608 view
// (four sprites, one masked), about 10 % of them turned, spinning, fading, speeding up, aiming
// their image along their path or bouncing off three solids. Each frame moves them, takes the
// destroyed out of the list, tests a player against class 2 and records them into the sprite
// batch; the emitters refill the list to 65,536 after the removal. Shared by the native
// benchmark and the in-browser one.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "base/dmath.h"
#include "base/numbers.h"
#include "objects/barrage.h"
#include "objects/collision.h"
#include "objects/game_object.h"
#include "port/quiet_port.h"
#include "render/null_gpu.h"
#include "render/sprite_batch.h"
#include "step_times.h"

namespace ztr::bench {

struct BarrageScene {
    QuietPort port;
    NullGpu gpu;
    SpriteBatch batch{gpu, port};
    std::vector<std::unique_ptr<PoolSprite>> sprites;
    Collisions col;
    std::vector<std::unique_ptr<Collider>> solids;
    std::unique_ptr<Collider> player;
    HandleTable handles;
    BarrageFrame f;
    SeededRandom rng{12345};
    uint32_t emitted = 0;
    int hits = 0;
    // Per-frame times of the four parts and of the whole, in microseconds.
    std::vector<double> move, remove, query, draw, whole;

    BarragePool& pool() { return col.barrage; }

    BarrageScene() {
        auto atlas = std::make_shared<Bitmap>();
        atlas->width = atlas->height = 64;
        atlas->rgba.assign(64 * 64 * 4, 200);
        batch.setAtlas(atlas, {0, 0, 8, 8, 8, 0, 8, 8, 16, 0, 12, 12, 32, 0, 16, 16});
        batch.init();
        auto add = [&](double w, double h, double bl, double bt, double bw, double bh, int32_t id) {
            auto s = std::make_unique<PoolSprite>();
            s->info.i = 1;
            s->info.w = w, s->info.h = h, s->info.bL = bl, s->info.bT = bt, s->info.boxW = bw, s->info.boxH = bh;
            s->info.frames = {id};
            sprites.push_back(std::move(s));
        };
        add(8, 8, 2, 2, 4, 4, 0);
        add(8, 8, 1, 1, 6, 6, 1);
        add(12, 12, 3, 3, 6, 6, 2);
        add(16, 16, 4, 4, 8, 8, 3);
        // The last one collides by a mask: a ring of 8 x 8 in its box.
        SpriteInfo& m = sprites.back()->info;
        m.px = true;
        PixelMask mask;
        mask.resize(8, 8);
        for (int k = 0; k < 64; ++k) {
            const int r = k / 8, c = k % 8;
            const int d = (2 * r - 7) * (2 * r - 7) + (2 * c - 7) * (2 * c - 7);
            mask.set(k, d >= 16 && d <= 49);
        }
        m.mask.push_back(std::move(mask));
        col.init(22, 800, 608);
        for (auto [x, y, w, h] : std::vector<std::array<double, 4>>{{150, 120, 80, 16}, {600, 200, 16, 120}, {300, 500, 160, 12}}) {
            auto s = std::make_unique<Collider>(x, y);
            s->_w = w, s->_h = h;
            s->setSize(w, h);
            s->computeBox();
            s->cmL = {CollisionClasses::kSolid};
            col._.add(*s);
            solids.push_back(std::move(s));
        }
        player = std::make_unique<Collider>(400, 560);
        player->_w = 11, player->_h = 21;
        player->boxL = 5, player->boxT = 10;
        player->setSize(11, 21);
        player->computeBox();
        f.col = &col;
        f.handles = &handles;
        fill();
        // Warm-up: the stream reaches its steady mix of ages.
        for (int k = 0; k < 300; ++k) step();
        move.clear(), remove.clear(), query.clear(), draw.clear(), whole.clear();
    }

    BarrageBullet bullet() {
        const uint32_t n = emitted++;
        const double ex = 100 + 200 * double(n % 4), ey = 150 + 100 * double(n % 3);
        const PoolSprite* s = sprites[n % 4].get();
        BarrageBullet b = BarragePool::make(ex, ey, s, 0);
        Collider m(0, 0);
        m.setSd(0.8 + double(n % 7) * 0.35, double(n % 360) + double(n / 360 % 10) * 0.5);
        b.h_ = m.h_, b.v_ = m.v_, b.spd = m.spd, b.dir = m.dir;
        b.kill = n % 50 != 0;
        switch (n % 100) {
            case 0: case 1: b.ang = 30 + double(n % 45); break;                  // turned
            case 2: b.rot = 3; break;                                             // spinning
            case 3: b.aAD = 1; break;                                             // facing its path
            case 4: b.aspd = 0.004, b.afoD = true; break;                         // fading out
            case 5: b.afi = 0.05, b.afiK = true, b.al = 1; break;                 // fading in
            case 6: b.spdT = 60, b.spdD = 0.02; break;                            // speeding up
            case 7: b.bc = true, b.bcC = 2; break;                                // bouncing
            case 8: b.dspd = 0.5; break;                                          // curving
            case 9: b.vacc = 0.01; break;                                         // falling
            default: break;
        }
        return b;
    }

    void fill() {
        while (!pool().full()) pool().join(bullet());
    }

    void step() {
        const auto t0 = Clock::now();
        pool().move(f);
        const auto t1 = Clock::now();
        pool().removeDestroyed();
        fill();
        const auto t2 = Clock::now();
        hits += player->mp(col, CollisionClasses::kBarrage) != nullptr;
        const auto t3 = Clock::now();
        batch.beginFrame();
        pool().draw(batch, 0, 0, 800, 608);
        const auto t4 = Clock::now();
        auto us = [](Clock::time_point a, Clock::time_point b) {
            return std::chrono::duration<double, std::micro>(b - a).count();
        };
        move.push_back(us(t0, t1));
        remove.push_back(us(t1, t2));
        query.push_back(us(t2, t3));
        draw.push_back(us(t3, t4));
        whole.push_back(us(t0, t4));
    }
};

}  // namespace ztr::bench
