// A game room for the player's physics: the player's start and 32 x 32 blocks of any kind and
// collision type, in a room of any size and gravity; keys pressed and released between steps as
// the page would.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/roomcode.h"
#include "data/text.h"
#include "engine/port/recording_port.h"
#include "engine/runtime/game_fixture.h"
#include "runtime/runner.h"

namespace ztr::test {

// One block: kind, top-left, collision type and its own values (scale, angle, settings).
struct Block {
    int kind = 3;
    double x = 0, y = 0;
    double cm = 2;
    std::vector<data::RoomOverride> add = {};
};

struct PlayerRoom {
    RecordingPort port;
    SeededRandom rng{1};
    KeyState keys;
    std::unique_ptr<Runner> r;

    // The start marker at (sx, sy) puts the player's origin at (sx + 17, sy + 23). `ply`: the
    // room's player settings.
    PlayerRoom(double sx, double sy, const std::vector<Block>& blocks, data::PropertyRecord ply = {},
               double w = 800, double h = 608, double oR = -1) {
        using namespace data;
        GameDocument d;
        d.v = 10;
        ObjectRecord start;
        start.ind = 0;
        d._o.push_back(start);
        std::vector<RoomEntry> entries{{7, 0, sx, sy, {}}};
        for (const Block& b : blocks) {
            ObjectRecord o;
            o.ind = b.kind;
            o.spr = std::string("block");
            d._o.push_back(o);
            std::vector<RoomOverride> add = b.add;
            add.push_back({"cm", b.cm});
            entries.push_back({3, int(d._o.size() - 1), b.x, b.y, std::move(add)});
        }
        d._t = {{"block", "block"}};
        d.reindex();
        SpriteRecord s;
        s.frameIds = 0.0;
        d._s["block"] = s;
        addGameRoomSprites(d);
        RoomRecord room = plainRoom(1, 2, std::move(entries));
        room.w = w, room.h = h;
        if (oR >= 0) room.oR = oR;
        if (!ply.empty()) room.bobj.emplace_back("ply", std::move(ply));
        d.R.push_back(std::move(room));
        r = std::make_unique<Runner>(prepareGame(std::move(d)), port, rng, keys);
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
