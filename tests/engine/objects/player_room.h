// A game room for the player's physics (playerRoomDocument: the player's start and 32 x 32
// blocks of any kind and collision type, in a room of any size) started in a Runner; keys pressed
// and released between steps as the page would.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/port/recording_port.h"
#include "engine/runtime/game_fixture.h"
#include "runtime/runner.h"

namespace ztr::test {

struct PlayerRoom {
    RecordingPort port;
    SeededRandom rng{1};
    KeyState keys;
    std::unique_ptr<Runner> r;

    // The start marker at (sx, sy) puts the player's origin at (sx + 17, sy + 23). `ply`: the
    // room's player settings.
    PlayerRoom(double sx, double sy, const std::vector<Block>& blocks, data::PropertyRecord ply = {},
               double w = 800, double h = 608, double oR = -1) {
        r = std::make_unique<Runner>(data::prepareGame(playerRoomDocument(sx, sy, blocks, std::move(ply), w, h, oR)),
                                     port, rng, keys);
        EXPECT_TRUE(r->init());
        EXPECT_TRUE(r->ready());
        r->start(0);
        keys.running = true;
    }
    World& w() { return r->world(); }
    Player& p() { return *w().$p; }
    // Key events before the next step, as the page sends them.
    void down(std::string_view action) { keys.keyDown(keys.keyOf(action), false, false); }
    void up(std::string_view action) { keys.keyUp(keys.keyOf(action), false); }
    // The last sound played, as "id rate".
    std::string lastSound() const {
        for (auto it = port.calls.rbegin(); it != port.calls.rend(); ++it)
            if (it->rfind("playSound ", 0) == 0) return it->substr(10, it->rfind(' ') - 10);
        return "";
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) r->main();
    }
};

}  // namespace ztr::test
