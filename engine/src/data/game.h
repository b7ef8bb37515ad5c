// Loading a game's data as the runner prepares it: the document, every room's instances, and
// the `_s` keys of every sprite, background and pre-rendered text the game will ask for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/document.h"
#include "data/roomcode.h"
#include "data/sprites.h"

namespace ztr::data {

// An `_s` key the game needs, and who needs it: `place` itself ("R[2] background", "_o[4] text")
// or an instance of room `place` ("R[2] instance 7", "R[2] instance 7 text" for a text's key).
// The text is made only when asked for: a large game lists tens of thousands.
struct SpriteUse {
    std::string key;
    std::string place;
    int64_t instance = -1;
    bool text = false;

    std::string where() const;
};

struct PreparedGame {
    GameDocument doc;
    // The property changes of the instances below.
    OverlayArena changes;
    // Decoded instances per room, in RoomCode order (instances without a kind included). Their
    // maps refer to doc._o and to `changes`, so the three travel together (moving keeps them
    // valid).
    std::vector<std::vector<RoomInstance>> rooms;
    // Every `_s` key the game uses, in preparation order; within a room a key is listed once,
    // naming its first user.
    std::vector<SpriteUse> sprites;
    // Pre-rendered text keys: per library entry (empty when none), per room its game-over text.
    std::vector<std::string> libraryText;
    std::vector<std::string> gameOverText;
    int textCount = 0;
};

// Decodes every room against the library and walks preparation's order. With `problems`, every
// problem (an undecodable room, an `_s` key without a record) is appended as one line and the
// walk goes on; without it the first problem throws (RoomCodeError / DocumentError).
PreparedGame prepareGame(GameDocument doc, std::vector<std::string>* problems = nullptr);

// Decodes room `index` of a document against its library.
std::vector<RoomInstance> decodeRoomOf(const GameDocument& doc, size_t index);

// A library lookup over `_o` for the RoomCode decoder.
RoomLibrary libraryOf(const GameDocument& doc);

}  // namespace ztr::data
