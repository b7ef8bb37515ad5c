#include "runtime/saves.h"

#include <algorithm>
#include <cmath>

#include "base/numbers.h"
#include "data/document.h"
#include "data/text.h"
#include "runtime/room_entry.h"
#include "runtime/transitions.h"

namespace ztr {

static_assert(KeyState::kActions[kRetryAction] == "r");

namespace {

bool savesIn(int roomType) { return roomType != 0 && roomType != 4; }

// The index of the room a save state can be continued in, or -1 (missing, or of type 0 or 4).
int continuableRoom(const World& w, const SaveState& s) {
    const data::RoomRecord* room = w.doc.roomById(s.r);
    if (!room || !savesIn(room->type)) return -1;
    return int(room - w.doc.R.data());
}

// The player's kept values, each where the room's save flags ask for it.
void savePlayer(const World& w, const Player& p, SaveState& s) {
    const data::PlayerSettings& i = w.preparedRoom().bobj.ply;
    if (w.doc.version().olderPlayerKeys()) {
        if (i.sJump) s.older.jp = p.jp;
        if (i.sGravDir) s.older.gd = p.gd;
        if (i.sDk) s.older.dk = p.dk;
        return;
    }
    if (i.sj) s.kept.jp = p.jp;
    if (i.sg) s.kept.gd = p.gd;
    if (i.sm) s.kept.mh = p.mh;
    if (i.sn) s.kept.nh = p.nh;
    if (i.sd) s.kept.dk = p.dk;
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
    // The old slot goes with the write of the new game's first one, not before.
    if (!w.memoryOnly && !w.saveId.empty()) {
        w.replaceSlot = w.saveId;
        w.saveId.clear();
    }
}

// The save state to the current slot, or to a new one.
void writeSlot(World& w, const SaveState& s) {
    const double now = std::floor(w.port.now());
    std::string state = writeSaveState(s);
    if (!w.saveId.empty()) {
        w.port.saveUpdate(w.saveId, state, now);
        return;
    }
    const std::string id = slotId(now);
    std::string record = "{\"id\":";
    data::appendJsonString(record, std::string_view(id));
    record += ",\"g\":";
    appendCanonicalJson(record, w.doc.id);
    record += ",\"d\":";
    record += state;
    for (const char* k : {",\"p\":", ",\"createdAt\":", ",\"updatedAt\":"}) {
        record += k;
        data::appendJsonNumber(record, now);
    }
    record += '}';
    w.saveId = w.creatingSlot = id;
    w.port.saveCreate(record, w.replaceSlot);
}

// A usable slot (text id, save state) in the lookup's list.
struct Slot {
    std::string id;
    double p = 0;
    const data::PropertyValue* d = nullptr;
};

}  // namespace

int svS(const World& w) { return !w.saveState ? 0 : w.saveState->cleared() ? 2 : 1; }

std::string slotId(double ms) { return id(std::floor(ms)); }

void save(World& w, bool full) {
    if (!w._r || !savesIn(w._r->type)) return;
    if (!full && !w.saveState) return;
    if (full) {
        const auto place = [&w](double v) { return w.doc.F ? roundHalfUp(v) : v; };
        SaveState s;
        s.r = w._r->id;
        s.x = place(w.plyX);
        s.y = place(w.plyY);
        s.v = w.VAR.record();
        if (w.$p) savePlayer(w, *w.$p, s);
        // Closing the recording's open entry first comes with replays.
        if (w.recording) s._r = *w.recording;
        if (w._r->type == 1) s.c = 1;
        w.saveState = std::move(s);
    } else if (w.saveState->v) {
        // Persistent variables keep what they are now, whatever the save held.
        data::PropertyRecord& vars = *w.saveState->v;
        for (size_t i = 0; i < vars.size(); ++i) {
            const std::string& name = (vars.begin() + i)->first;
            if (!name.empty() && name[0] == '$')
                if (const data::PropertyValue* now = w.VAR.find(name)) vars.valueAt(i) = *now;
        }
    }
    SaveState& s = *w.saveState;
    s.t = w.time;
    s.d = double(w.dth);
    s.a = data::PropertyList(w.ACH.begin(), w.ACH.end());
    if (!w.memoryOnly) return writeSlot(w, s);
    w.memorySave = s;
    if (full && CO(w)) {
        SaveState shared = s;
        shared.t.reset();
        shared.d.reset();
        shared.u = w.coop.user;
        w.coop.server = w.coop.own = shared;
        w.coop.waiting = false;
        w.port.coopSave(writeSaveState(shared));
    }
}

bool lR(World& w, bool force) {
    CoopSaves& c = w.coop;
    const std::optional<SaveState>* from = nullptr;
    if ((c.waiting || force) && c.server) {
        from = &c.server;
        c.waiting = false;
        w.port.notice(kMsgNotice, kMsgCurrentSave, c.saver);
    } else if (c.own) {
        from = &c.own;
    }
    if (from) {
        w.saveState = **from;
        w.saveState->t = w.time;
        w.saveState->d = double(w.dth);
    }
    return load(w);
}

bool load(World& w) {
    if (!w.saveState) return false;
    const SaveState& s = *w.saveState;
    data::PropertyRecord vars = w.doc.VAR;
    if (s.v)
        for (const auto& [name, value] : *s.v) vars.set(name, value);
    w.VAR = vars;
    w.ACH.clear();
    if (s.a) w.ACH.assign(s.a->begin(), s.a->end());
    w.time = s.time();
    w.dth = int(s.deaths());
    if (w.recording) w.recording = s._r.value_or(data::PropertyList{});
    const int index = continuableRoom(w, s);
    bool entered = false;
    if (index >= 0) {
        const double x = s.x, y = s.y;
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
    return CO(w) ? lR(w, false) : load(w);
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
    // 0 keeps the old slot (the new game writes a new one); 1 replaces it.
    if (button == 0 || button == 1) {
        if (button == 0) w.saveId.clear();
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

bool findSave(World& w) {
    w.saveState.reset();
    w.saveId.clear();
    w.replaceSlot.clear();
    w.creatingSlot.clear();
    w.lookupTicket = 0;
    if (w.memoryOnly) {
        if (w.memorySave && continuableRoom(w, *w.memorySave) >= 0) w.saveState = *w.memorySave;
        return false;
    }
    w.memorySave.reset();
    static int tickets = 0;
    const int ticket = ++tickets;
    std::string gameId;
    appendCanonicalJson(gameId, w.doc.id);
    PagePort::SlotLookup answer = w.port.saveLookup(ticket, gameId);
    if (answer.later) {
        w.lookupTicket = ticket;
        return true;
    }
    takeSlots(w, answer.slots, answer.error);
    return false;
}

void takeSlots(World& w, std::string_view slotsJson, std::string_view error) {
    const auto failed = [&w](const std::string& why) {
        w.port.consoleError("save slots: " + why);
        w.port.notice(kMsgNotice, kMsgSaveLoadFailed);
    };
    if (!error.empty()) return failed(std::string(error));
    if (slotsJson.empty()) return;
    data::PropertyValue list;
    try {
        list = data::parseValue(slotsJson);
    } catch (const data::DocumentError& e) {
        return failed(e.what());
    }
    if (!list.isList()) return failed("the answer is not a list");
    // The game's current slot: the greatest `p` (none counts 0) among those with a save state;
    // the first of equals.
    std::optional<Slot> best;
    for (const data::PropertyValue& e : list.list()) {
        if (!e.isRecord()) continue;
        const data::PropertyRecord& slot = e.record();
        const data::PropertyValue* d = slot.find("d");
        if (!d || d->isNull()) continue;
        const data::PropertyValue* id = slot.find("id");
        const data::PropertyValue* p = slot.find("p");
        Slot s{id && id->isString() ? id->string() : "", p && p->isNumber() ? p->number() : 0, d};
        if (!best || s.p > best->p) best = s;
    }
    if (!best) return;
    if (best->id.empty()) return failed("the current slot has no text id");
    SaveRead read = readSaveState(best->d);
    for (const std::string& line : read.dropped) w.port.consoleError("save slot " + best->id + ": " + line);
    if (!read.state) return failed("slot " + best->id + " is unusable: " + read.reason);
    if (continuableRoom(w, *read.state) < 0)
        return failed("slot " + best->id + " names room " + data::formatNumberJs(read.state->r) +
                      ", which is missing or cannot be continued in");
    w.saveState = std::move(read.state);
    w.saveId = best->id;
}

void slotWritten(World& w, const std::string& id, const std::string& finalId, const std::string& error) {
    const bool creation = !w.creatingSlot.empty() && id == w.creatingSlot;
    if (creation) w.creatingSlot.clear();
    if (!error.empty()) {
        w.port.consoleError("save slot " + id + " not written: " + error);
        // A slot never made or gone since: the next write makes a new one.
        if (w.saveId == id && (creation || error.rfind("Cannot get ", 0) == 0)) w.saveId.clear();
        return;
    }
    if (creation) w.replaceSlot.clear();
    if (w.saveId == id && !finalId.empty()) w.saveId = finalId;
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
