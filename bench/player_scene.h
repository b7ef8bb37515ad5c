// The player benchmark's room, shared by the native benchmark (BM_PlayerStep), the in-browser one
// and the no-allocation test: a generated room of 4,000 by 4,000 that wraps both ways, built as
// the player tests build theirs (playerRoomDocument). Twenty-five storeys of 160 pixels, each a
// floor of solid blocks with things in the way: walls two blocks high to jump over, platform rows
// to land on (jumps from them meet the floor above as a ceiling), gravity and speed zones,
// conveyors running both ways, and gaps to fall through to the storey below (from the lowest
// to the top one). Walls, platforms and zones sit half a cell off the 32-pixel grid, so they
// straddle cells and the player's queries meet crowded cells. The keys: R held throughout, J
// pressed every kJumpEvery steps and released kJumpHold steps later, through KeyState as the
// page sends them.
//
// What is timed: the player's three steps only. `timedSteps` calls them itself before each
// Runner step, in the Runner's order, then runs the Runner's step with the player frozen (its
// steps then do nothing), and times each call apart; `alone` runs them with no Runner step
// between, to be timed as one block. Nothing else in the room has work in a step, so either way
// the player plays as under the Runner alone (`samePlayer` against a twin run by `steps`).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/numbers.h"
#include "engine/runtime/game_fixture.h"
#include "objects/player.h"
#include "port/quiet_port.h"
#include "runtime/runner.h"
#include "step_times.h"

namespace ztr::bench {

constexpr double kPlayerRoomSize = 4000;
constexpr int kPlayerStoreys = 25, kPlayerStorey = 160, kPlayerColumns = 125;
constexpr int kJumpEvery = 40, kJumpHold = 14;
// The start: storey 2, column 3, standing on the floor.
constexpr int kPlayerStartStorey = 2, kPlayerStartColumn = 3;

// Top of storey k's floor.
constexpr double playerFloorTop(int k) { return k * kPlayerStorey + kPlayerStorey - 32; }

inline std::vector<test::Block> playerSceneBlocks() {
    std::vector<test::Block> b;
    auto hash = [](uint32_t v) {
        v ^= v >> 16, v *= 0x7feb352dU, v ^= v >> 15, v *= 0x846ca68bU, v ^= v >> 16;
        return v;
    };
    enum Feature { wall, platform, zone, conveyor, gap, kFeatures };
    for (int k = 0; k < kPlayerStoreys; ++k) {
        const double top = playerFloorTop(k);
        std::vector<int> floor(kPlayerColumns, 3);  // kind of the floor block per column; 0: none
        // Features from column 8 to 118: the seam where the room wraps stays plain floor.
        int c = 8 + int(hash(uint32_t(k)) % 4), i = 0;
        while (c < 116) {
            const uint32_t r = hash(uint32_t(k * 1000 + i));
            const double x = c * 32.0 + 16;
            int span = 1;
            switch ((k + i) % kFeatures) {
                case wall:
                    b.push_back({3, x, top - 32});
                    b.push_back({3, x, top - 64});
                    break;
                case platform:
                    // A row a jump from the floor lands on; a jump from there meets the floor above.
                    span = 4;
                    for (int j = 0; j < span; ++j) b.push_back({3, x + 32 * j, top - 80, 3});
                    break;
                case zone: {
                    // Low and high gravity, fast and slow: 3 x 4 blocks from the floor to the one above.
                    span = 3;
                    const int kind = 30 + int(r % 4);
                    for (int j = 0; j < 12; ++j) b.push_back({kind, x + 32 * (j % 3), top - 32 - 32 * (j / 3), 1});
                    break;
                }
                case conveyor:
                    // Floor blocks that carry: forward (51) or backward (20).
                    span = 4;
                    for (int j = 0; j < span; ++j) floor[size_t(c + j)] = r % 2 ? 51 : 20;
                    break;
                default:
                    span = 5;
                    for (int j = 0; j < span; ++j) floor[size_t(c + j)] = 0;
                    break;
            }
            c += span + 2 + int(r >> 8) % 4;
            ++i;
        }
        for (int col = 0; col < kPlayerColumns; ++col) {
            const int kind = floor[size_t(col)];
            if (kind == 3) b.push_back({3, col * 32.0, top});
            else if (kind != 0) b.push_back({kind, col * 32.0, top, 2, {{"csp", 1.5}, {"csa", 0.25}}});
        }
    }
    return b;
}

// The room: 4,000 by 4,000, wrapping both ways (oR 3), the start on storey 2.
inline data::PreparedGame playerSceneGame() {
    return data::prepareGame(test::playerRoomDocument(kPlayerStartColumn * 32.0,
                                                      playerFloorTop(kPlayerStartStorey) - 32, playerSceneBlocks(),
                                                      {}, kPlayerRoomSize, kPlayerRoomSize, 3));
}

// The room started in a Runner with its own keys, as the page runs it.
class PlayerRun {
public:
    PlayerRun() : runner_(playerSceneGame(), port_, rng_, keys_) {
        runner_.init();
        ready_ = runner_.ready();
        if (ready_) runner_.start(0);
        keys_.running = true;
        down("R");
        if (Player* p = runner_.world().$p) lastX_ = p->x;
    }
    bool ready() const { return ready_ && runner_.world().$p; }
    Runner& runner() { return runner_; }
    Player* player() { return runner_.world().$p; }

    // `count` steps of the Runner (the player's steps among its phases).
    void steps(int count) {
        for (int i = 0; i < count; ++i) {
            keys();
            runner_.main();
            track();
        }
    }
    // `count` steps, each with the player's three steps called here and timed (`times`), then
    // the Runner's step with the player frozen.
    void timedSteps(int count) {
        for (int i = 0; i < count; ++i) {
            keys();
            Player* p = player();
            if (!p || p->fz) {
                runner_.main();
            } else {
                const auto t0 = Clock::now();
                p->inputStep();
                p->moveStep();
                p->colliStep();
                times.push_back(microsSince(t0));
                // A player that died here is gone from the World; its object lives until the sweep.
                const bool alive = runner_.world().$p == p;
                if (alive) p->fz = true;
                runner_.main();
                if (alive && runner_.world().$p == p) p->fz = false;
            }
            track();
        }
    }
    // `count` steps of the player alone: its three steps and the keys' changes, their pressed
    // and released flags cleared after each as the Runner's step ends, no Runner step between
    // (nothing else here has work in one; the view stays where it is). The player plays as with
    // the Runner's steps; timed as one block, these give the mean where the clock is too coarse
    // for single steps (5 µs in Chromium, 20 µs in WebKitGTK).
    void alone(int count) {
        for (int i = 0; i < count; ++i) {
            keys();
            Player* p = player();
            if (!p || p->fz) {
                runner_.main();
            } else {
                p->inputStep();
                p->moveStep();
                p->colliStep();
                keys_.kCA();
            }
            track();
        }
    }
    // Whether the player stands where `other`'s does, at the same speed.
    bool samePlayer(PlayerRun& other) {
        const Player *p = player(), *q = other.player();
        return p && q && p->x == q->x && p->y == q->y && p->h_ == q->h_ && p->v_ == q->v_;
    }

    // Where the player got to: distance run to the right (unwrapped), storeys dropped (counting
    // wraps), the longest run of steps without a pixel of progress.
    double ranRight() const { return ran_; }
    int storeysDropped() const { return dropped_; }
    int longestStall() const { return longestStall_; }
    long steps() const { return step_; }
    uint64_t stateHash() const { return runner_.stateHash(); }

    std::vector<double> times;

private:
    // R held throughout; J down every kJumpEvery steps, up kJumpHold steps later.
    void keys() {
        if (step_ % kJumpEvery == 0) down("J");
        if (step_ % kJumpEvery == kJumpHold) up("J");
        ++step_;
    }
    void down(const char* a) { keys_.keyDown(keys_.keyOf(a), false, false); }
    void up(const char* a) { keys_.keyUp(keys_.keyOf(a), false); }
    int storey(double y) const { return int(std::floor(y / kPlayerStorey)); }
    void track() {
        const Player* p = runner_.world().$p;
        if (!p) return;
        double dx = p->x - lastX_;
        if (dx < -kPlayerRoomSize / 2) dx += kPlayerRoomSize;
        else if (dx > kPlayerRoomSize / 2) dx -= kPlayerRoomSize;
        ran_ += dx;
        int ds = storey(p->y) - lastStorey_;
        if (ds < -kPlayerStoreys / 2) ds += kPlayerStoreys;
        if (ds > 0) dropped_ += ds;
        stall_ = dx >= 1 ? 0 : stall_ + 1;
        if (stall_ > longestStall_) longestStall_ = stall_;
        lastX_ = p->x;
        lastStorey_ = storey(p->y);
    }

    QuietPort port_;
    SeededRandom rng_{1};
    KeyState keys_;
    Runner runner_;
    bool ready_ = false;
    long step_ = 0;
    double lastX_ = 0, ran_ = 0;
    int lastStorey_ = kPlayerStartStorey, dropped_ = 0, stall_ = 0, longestStall_ = 0;
};

}  // namespace ztr::bench
