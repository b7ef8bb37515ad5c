// The runner benchmark's room, shared by the native benchmark and the in-browser one: one room
// of 800 by 608 with 5,000 blocks of 16 x 16 spread over the screen in layers 0 to 6.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "data/game.h"
#include "data/roomcode.h"
#include "data/text.h"
#include "data/sprites.h"

namespace ztr::bench {

constexpr int kRunnerInstances = 5000;
constexpr int kRunnerWidth = 800;
constexpr int kRunnerHeight = 608;

// The room's document with `instances` blocks. `keys` gives every block that many values of its
// own (a room as authors fill it), with a speed, an angle and a text among them.
inline ztr::data::GameDocument runnerStressDocument(int keys = 0, int instances = kRunnerInstances) {
    using namespace ztr::data;
    GameDocument d;
    d.v = 10;
    ObjectRecord block;
    block.ind = 2;
    block.spr = std::string("bench_block");
    d._o = {block};
    d._t = {{"bench_block", "bench_block"}};
    d.reindex();
    SpriteRecord s;
    s.frameIds = 0.0;
    s.w = s.h = 16;
    d._s["bench_block"] = s;
    std::vector<RoomEntry> e;
    for (int i = 0; i < instances; ++i) {
        std::vector<RoomOverride> own;
        for (int k = 0; k < keys; ++k)
            own.push_back({k == 0 ? "spd" : k == 1 ? "ang" : k == 2 ? "txt" : std::string("k") + char('a' + k),
                           k == 2 ? PropertyValue("block") : PropertyValue(double(i % 90 + k))});
        e.push_back({i % 7, 0, double(i * 37 % 784), double(i * 53 % 592), std::move(own)});
    }
    RoomRecord r;
    r.type = 0;
    r.w = kRunnerWidth;
    r.h = kRunnerHeight;
    r.bg.m = 3;
    r.bg.g = "#000";
    r.bgm.i = -1;
    r.obj = utf16ToUtf8(encodeRoom(std::move(e)));
    d.R.push_back(std::move(r));
    return d;
}

inline ztr::data::PreparedGame runnerStressGame(int keys = 0) { return ztr::data::prepareGame(runnerStressDocument(keys)); }

}  // namespace ztr::bench
