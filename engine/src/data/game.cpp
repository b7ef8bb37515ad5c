#include "data/game.h"

#include <algorithm>
#include <map>
#include <set>

#include "data/builtin.h"

namespace ztr::data {

RoomLibrary libraryOf(const GameDocument& doc) {
    std::vector<const PropertyRecord*> table;
    table.reserve(doc._o.size());
    for (const ObjectRecord& o : doc._o) table.push_back(&o.add);
    return RoomLibrary(std::move(table));
}

std::vector<RoomInstance> decodeRoomOf(const GameDocument& doc, size_t index) {
    const RoomRecord& room = doc.R.at(index);
    return decodeRoom(room.obj, room.flag, libraryOf(doc));
}

std::string SpriteUse::where() const {
    if (instance < 0) return place;
    return place + " instance " + std::to_string(instance) + (text ? " text" : "");
}

namespace {

// Kinds whose picture does not come from their sprite id.
bool ownPicture(int kind) {
    return kind == 10 || kind == 42 || kind == 54 || kind == 55 || kind == 63 || kind == 64;
}

struct Walk {
    PreparedGame& g;
    std::vector<std::string>* problems;

    void problem(std::string line) {
        if (!problems) throw DocumentError(line);
        problems->push_back(std::move(line));
    }

    void need(std::string key, SpriteUse use) {
        use.key = std::move(key);
        if (!g.doc.sprite(use.key)) problem(use.where() + ": no sprite record \"" + use.key + "\" in _s");
        g.sprites.push_back(std::move(use));
    }
    void need(std::string key, std::string where) { need(std::move(key), SpriteUse{{}, std::move(where)}); }

    // A sprite id; the invisible sprite needs no record.
    void needSprite(const RoomRecord& room, std::string_view id, const std::string& where) {
        std::string key = spriteKey(g.doc, room, id);
        if (!key.empty()) need(std::move(key), where);
    }

    // The same for library entry k, listed once per room under its key (entries often share a
    // sprite). In rooms without colour suffixes the key and whether it has a record are worked
    // out once per entry for the whole game.
    struct EntryKey {
        bool done = false;
        bool hasRecord = false;
        std::string key;
        size_t id = 0;  // the key's index in listedIn
    };
    std::vector<EntryKey> entryKeys;
    std::map<std::string, size_t> keyIds;
    std::vector<size_t> listedIn;  // per key id: 1 + the last room that listed it
    std::set<std::string> roomKeys;  // keys listed in the current room with colour suffixes
    // The user is instance n of the room named at.
    void needEntrySprite(const RoomRecord& room, size_t r, size_t k, const std::string& at, size_t n) {
        const ObjectRecord& o = g.doc._o[k];
        if (!(o.ind && !ownPicture(*o.ind) && o.spr.isString())) return;
        if (!room.col.empty()) {
            std::string key = spriteKey(g.doc, room, o.spr.string());
            if (!key.empty() && roomKeys.insert(key).second) need(std::move(key), SpriteUse{{}, at, int64_t(n)});
            return;
        }
        if (entryKeys.empty()) entryKeys.resize(g.doc._o.size());
        EntryKey& e = entryKeys[k];
        if (!e.done) {
            e.done = true;
            e.key = spriteKey(g.doc, room, o.spr.string());
            e.hasRecord = g.doc.sprite(e.key) != nullptr;
            e.id = keyIds.emplace(e.key, keyIds.size()).first->second;
            if (e.id >= listedIn.size()) listedIn.push_back(0);
        }
        if (e.key.empty() || listedIn[e.id] == r + 1) return;
        listedIn[e.id] = r + 1;
        g.sprites.push_back(SpriteUse{e.key, at, int64_t(n)});
        if (!e.hasRecord) problem(g.sprites.back().where() + ": no sprite record \"" + e.key + "\" in _s");
    }
};

}  // namespace

PreparedGame prepareGame(GameDocument doc, std::vector<std::string>* problems) {
    PreparedGame g;
    g.doc = std::move(doc);
    const GameDocument& d = g.doc;
    Walk w{g, problems, {}, {}, {}, {}};
    TextKeys texts;

    g.libraryText.resize(d._o.size());
    for (size_t k = 0; k < d._o.size(); ++k) {
        const ObjectRecord& o = d._o[k];
        if (!o.ind) continue;
        if (auto style = TextKeys::styleOf(*o.ind, o.add)) {
            g.libraryText[k] = texts.keyFor(*style);
            w.need(g.libraryText[k], "_o[" + std::to_string(k) + "] text");
        }
    }

    // What an instance of each library entry needs listed: nothing, its text's key (each
    // instance has its own style), or its sprite (once per room).
    enum : uint8_t { kEntryNothing, kEntryText, kEntrySprite };
    std::vector<uint8_t> entryUse(d._o.size()), entryDue(d._o.size());
    for (size_t k = 0; k < d._o.size(); ++k) {
        const ObjectRecord& o = d._o[k];
        entryUse[k] = !o.ind || *o.ind == 0 ? kEntryNothing : TextKeys::hasStyle(*o.ind) ? kEntryText : kEntrySprite;
    }
    std::string plainGameOver;  // the key of the built-in banner, which most rooms keep

    RoomLibrary lib = libraryOf(d);
    g.rooms.resize(d.R.size());
    g.gameOverText.resize(d.R.size());
    for (size_t r = 0; r < d.R.size(); ++r) {
        const RoomRecord& room = d.R[r];
        const std::string at = "R[" + std::to_string(r) + "]";
        if (room.bg.m <= 2) w.need(backgroundKey(room.bg), at + " background");
        for (const auto& entry : room.spr) {
            std::string key = roomSpriteEntryKey(d, room, entry);
            if (!key.empty()) w.need(std::move(key), at + " spr \"" + entry + "\"");
        }
        if (room.type != 0) {
            w.needSprite(room, "ply", at + " player");
            w.needSprite(room, "blt", at + " bullets");
        }
        for (int idx : room._i) {
            if (size_t(idx) >= d._o.size()) {
                w.problem(at + "._i: no library entry " + std::to_string(idx));
                continue;
            }
            const ObjectRecord& o = d._o[size_t(idx)];
            if (o.ind && *o.ind != 54 && *o.ind != 55 && *o.ind != 64 && o.spr.isString())
                w.needSprite(room, o.spr.string(), at + "._i " + std::to_string(idx));
        }
        auto& list = g.rooms[r];
        list.reserve(std::min<size_t>(room.obj.size() / 3, 4096));
        try {
            RoomDecoder(room.obj, room.flag, lib, &g.changes).decodeInto(list);
        } catch (const RoomCodeError& e) {
            w.problem(at + " obj: " + e.what());
        }
        // Sprite keys are resolved once per library entry in a room: rooms hold thousands of
        // instances of a few entries.
        std::copy(entryUse.begin(), entryUse.end(), entryDue.begin());
        std::set<std::string> textSeen;
        w.roomKeys.clear();
        for (size_t n = 0; n < list.size(); ++n) {
            const RoomInstance& inst = list[n];
            if (!inst.known()) continue;
            const size_t k = size_t(inst.cid);
            if (entryDue[k] == kEntryText) {
                const std::string& key = texts.keyFor(*TextKeys::styleOf(*d._o[k].ind, inst.add));
                if (textSeen.insert(key).second) w.need(key, SpriteUse{{}, at, int64_t(n), true});
            } else if (entryDue[k] == kEntrySprite) {
                entryDue[k] = kEntryNothing;
                w.needEntrySprite(room, r, k, at, n);
            }
        }
        if (room.type != 0) {
            const bool ownBanner = std::any_of(room.bobj.begin(), room.bobj.end(), [](const auto& b) { return b.first == "gov"; });
            if (ownBanner) {
                g.gameOverText[r] = texts.keyFor(TextKeys::gameOverStyle(mergedGameOverText(room)));
            } else {
                if (plainGameOver.empty()) plainGameOver = texts.keyFor(TextKeys::gameOverStyle(builtinGameOverText()));
                g.gameOverText[r] = plainGameOver;
            }
            w.need(g.gameOverText[r], at + " game-over text");
        }
    }
    g.textCount = texts.count();
    return g;
}

}  // namespace ztr::data
