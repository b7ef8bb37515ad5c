#include "runtime/saves.h"

#include "base/numbers.h"
#include "runtime/room_entry.h"
#include "runtime/transitions.h"

namespace ztr {

static_assert(KeyState::kActions[kRetryAction] == "r");

namespace {

bool savesIn(int roomType) { return roomType != 0 && roomType != 4; }

double numberIn(const data::PropertyRecord& s, std::string_view key, double fallback) {
    const data::PropertyValue* v = s.find(key);
    return v && v->isNumber() ? v->number() : fallback;
}

// The index of the room a save state can be continued in, or -1 (missing, or of type 0 or 4).
int continuableRoom(const World& w, const data::PropertyRecord& s) {
    const data::PropertyValue* r = s.find("r");
    if (!r || !r->isNumber()) return -1;
    const data::RoomRecord* room = w.doc.roomById(r->number());
    if (!room || !savesIn(room->type)) return -1;
    return int(room - w.doc.R.data());
}

// The player's kept values, each where the room's save flags ask for it.
void savePlayer(const World& w, const Player& p, data::PropertyRecord& s) {
    const data::PlayerSettings& i = w.preparedRoom().bobj.ply;
    if (w.doc.version().olderPlayerKeys()) {
        if (i.sJump) s.set("$j", p.jp);
        if (i.sGravDir) s.set("$g", p.gd);
        if (i.sDk) s.set("$d", p.dk);
        return;
    }
    if (i.sj) s.set("jp", p.jp);
    if (i.sg) s.set("gd", p.gd);
    if (i.sm) s.set("mh", p.mh);
    if (i.sn) s.set("nh", p.nh);
    if (i.sd) s.set("dk", p.dk);
}

void dropPlayer(World& w) {
    w.player.reset();
    w.$p = nullptr;
}

void startNewGame(World& w, const data::PropertyList& transition) {
    if (w.trans.countdown >= 0 || size_t(w.room + 1) >= w.doc.R.size()) return;
    warp(w, 1, transition, 0, 0, true);
    w.stM = 1;
    w.saveState.reset();
    // The save database deletes the current slot here unless the player asked for a new one.
}

}  // namespace

void save(World& w, bool full) {
    if (!w._r || !savesIn(w._r->type)) return;
    if (!full && !w.saveState) return;
    if (full) {
        const auto place = [&w](double v) { return w.doc.F ? roundHalfUp(v) : v; };
        data::PropertyRecord s;
        s.set("r", w._r->id);
        s.set("x", place(w.plyX));
        s.set("y", place(w.plyY));
        s.set("v", w.VAR.record());
        if (w.$p) savePlayer(w, *w.$p, s);
        // Closing the recording's open entry first comes with replays.
        if (w.recording) s.set("_r", *w.recording);
        if (w._r->type == 1) s.set("c", 1.0);
        w.saveState = std::move(s);
    } else if (const data::PropertyValue* v = w.saveState->find("v"); v && v->isRecord()) {
        // Persistent variables keep what they are now, whatever the save held.
        data::PropertyRecord vars = v->record();
        for (const auto& [name, value] : v->record())
            if (!name.empty() && name[0] == '$')
                if (const data::PropertyValue* now = w.VAR.find(name)) vars.set(name, *now);
        w.saveState->set("v", std::move(vars));
    }
    data::PropertyRecord& s = *w.saveState;
    s.set("t", w.time);
    s.set("d", double(w.dth));
    s.set("a", data::PropertyList(w.ACH.begin(), w.ACH.end()));
    if (w.memoryOnly) w.memorySave = s;
    // Outside memory-only mode the save database writes the current slot (a new one without).
}

bool load(World& w) {
    if (!w.saveState) return false;
    const data::PropertyRecord& s = *w.saveState;
    data::PropertyRecord vars = w.doc.VAR;
    if (const data::PropertyValue* v = s.find("v"); v && v->isRecord())
        for (const auto& [name, value] : v->record()) vars.set(name, value);
    w.VAR = vars;
    w.ACH.clear();
    if (const data::PropertyValue* a = s.find("a"); a && a->isList()) w.ACH.assign(a->list().begin(), a->list().end());
    w.time = numberIn(s, "t", 0);
    w.dth = int(numberIn(s, "d", 0));
    if (w.recording) {
        const data::PropertyValue* r = s.find("_r");
        w.recording = r && r->isList() ? r->list() : data::PropertyList{};
    }
    const int index = continuableRoom(w, s);
    bool entered = false;
    if (index >= 0) {
        const double x = numberIn(s, "x", 0), y = numberIn(s, "y", 0);
        dropPlayer(w);
        roomTo(w, index, x, y);
        w.inGame = true;
        entered = true;
    }
    writeTitle(w);  // the deaths and the clock as loaded
    return entered;
}

bool retry(World& w) {
    if (!w._r) return false;
    if (w._r->type == 4) {
        if (w.recording && !w.recording->empty()) w.recording->pop_back();
        dropPlayer(w);
        roomTo(w, w.room);
        return true;
    }
    if (!w.saveState) return false;
    save(w, false);
    return load(w);
}

void newGame(World& w, const data::PropertyList& transition) {
    if (size_t(w.room + 1) >= w.doc.R.size()) return;
    if (w.$p) w.$p->fz = true;
    if (!w.saveState) {
        startNewGame(w, transition);
        return;
    }
    if (w.newGameAsked) return;
    w.newGameAsked = transition;
    w.port.askChoice(kMsgRestartGame, kMsgNewSave, kMsgOverwriteSave, kMsgCancel);
}

void answerNewGame(World& w, int button) {
    if (!w.newGameAsked) return;
    const data::PropertyList transition = std::move(*w.newGameAsked);
    w.newGameAsked.reset();
    // Both ways start the same game here; with slots, 0 keeps the old slot and 1 replaces it.
    if (button == 0 || button == 1) {
        startNewGame(w, transition);
        return;
    }
    // A transition that began meanwhile keeps the player frozen.
    if (w.$p && w.trans.countdown < 0) w.$p->fz = false;
}

void loadGame(World& w, const data::PropertyList& transition) {
    if (!w.saveState || w.trans.countdown >= 0) return;
    const int index = continuableRoom(w, *w.saveState);
    if (index < 0) return;
    // By index: a saved room whose id is 0 or 1 would read as "this room" or "the next one".
    warpToRoom(w, index, transition);
    w.stM = 2;
}

void findSave(World& w) {
    w.saveState.reset();
    if (w.memoryOnly) {
        if (w.memorySave && continuableRoom(w, *w.memorySave) >= 0) w.saveState = *w.memorySave;
        return;
    }
    w.memorySave.reset();
    // The save database's current slot becomes the save state here.
}

void enterFirstRoom(World& w, int room) {
    // The mark is down again however the entry ends (a script may stop the game in it).
    struct Mark {
        World& w;
        ~Mark() { w.firstEntry = false; }
    } mark{w};
    if (room < 0 && w.saveState && load(w)) return;
    w.firstEntry = true;
    roomTo(w, room < 0 ? 0 : room, 0, 0);
}

}  // namespace ztr
