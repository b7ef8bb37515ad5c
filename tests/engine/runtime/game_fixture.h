// Pieces every hand-made test game needs.
#pragma once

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

}  // namespace ztr::test
