// A game of one room for tests that run scripts in a running room (through HeadlessRun).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "data/roomcode.h"
#include "data/text.h"
#include "runtime/prepare.h"

namespace ztr::test {

// One game room of 800 x 608 with the given instances: object 0 is kind 2, object 1 kind 12 and
// object 2 kind 8, all drawn with one 16 x 16 sprite of ten frames; document version `v`. The
// document, for tests that add to it before preparing it.
inline data::GameDocument scriptedDocument(std::vector<data::RoomEntry> entries, double v = 10) {
    using namespace data;
    GameDocument d;
    d.v = v;
    for (int kind : {2, 12, 8}) {
        ObjectRecord o;
        o.ind = kind;
        o.spr = std::string("block");
        d._o.push_back(o);
    }
    d._t = {{"block", "block"}};
    d.reindex();
    SpriteRecord s;
    s.n = 10;  // ten frames from the first, so frame indexes up to 9 stay as they are
    s.frameIds = 0.0;
    s.w = s.h = 16;
    d._s["block"] = s;
    RoomRecord r;
    r.type = 0;
    r.w = 800;
    r.h = 608;
    r.bg.m = 3;
    r.bg.g = "#000";
    r.bgm.i = -1;
    r.obj = utf16ToUtf8(encodeRoom(std::move(entries)));
    d.R.push_back(std::move(r));
    return d;
}

inline data::PreparedGame scriptedGame(std::vector<data::RoomEntry> entries, double v = 10) {
    return data::prepareGame(scriptedDocument(std::move(entries), v));
}

}  // namespace ztr::test
