// Pieces every hand-made test game needs.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/game.h"
#include "data/roomcode.h"
#include "data/sprites.h"
#include "data/text.h"

namespace ztr::test {

// The player sheet, the bullet sprite and the game-over banner that every game room prepares.
inline void addGameRoomSprites(data::GameDocument& d) {
    data::SpriteRecord s;
    s.frameIds = 0.0;
    data::SpriteRecord sheet;
    sheet.i = 0;
    sheet.n = 16;
    sheet.frameIds = 1.0;
    d._s[data::spriteDataKey(d, "ply")] = sheet;
    d._s[data::spriteDataKey(d, "blt")] = s;
    d._s["txt0"] = s;
}

// A room of 800 by 608 with a colour background and no music, holding `entries`.
inline data::RoomRecord plainRoom(double id, int type, std::vector<data::RoomEntry> entries) {
    data::RoomRecord r;
    r.id = id;
    r.type = type;
    r.w = 800;
    r.h = 608;
    r.bg.m = 3;
    r.bg.g = "#000";
    r.bgm.i = -1;
    r.obj = data::utf16ToUtf8(data::encodeRoom(std::move(entries)));
    return r;
}

// One block of a player room: kind, top-left, collision type and its own values (scale, angle,
// settings).
struct Block {
    int kind = 3;
    double x = 0, y = 0;
    double cm = 2;
    std::vector<data::RoomOverride> add = {};
};

// A game of one game room of w by h for the player: the start marker at (sx, sy) (the player's
// origin lands at sx + 17, sy + 23) and 32 x 32 blocks in layer 3, one object per kind. `ply`:
// the room's player settings; `oR` >= 0: what leaving the room does.
inline data::GameDocument playerRoomDocument(double sx, double sy, const std::vector<Block>& blocks,
                                             data::PropertyRecord ply = {}, double w = 800, double h = 608,
                                             double oR = -1) {
    using namespace data;
    GameDocument d;
    d.v = 10;
    ObjectRecord start;
    start.ind = 0;
    d._o.push_back(start);
    std::map<int, int> objectOfKind;
    std::vector<RoomEntry> entries{{7, 0, sx, sy, {}}};
    entries.reserve(blocks.size() + 1);
    for (const Block& b : blocks) {
        auto [it, fresh] = objectOfKind.try_emplace(b.kind, int(d._o.size()));
        if (fresh) {
            ObjectRecord o;
            o.ind = b.kind;
            o.spr = std::string("block");
            d._o.push_back(o);
        }
        std::vector<RoomOverride> add = b.add;
        add.push_back({"cm", b.cm});
        entries.push_back({3, it->second, b.x, b.y, std::move(add)});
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
    return d;
}

}  // namespace ztr::test
