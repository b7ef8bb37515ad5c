#include "runtime/room_entry.h"

#include <algorithm>

#include "data/sprites.h"
#include "runtime/create.h"
#include "runtime/groups.h"
#include "runtime/music.h"
#include "runtime/saves.h"
#include "script/phases.h"
#include "script/program.h"

namespace ztr {

namespace {

// The room's sprite of each id actions switch to: its own colours, a pose of a player sheet
// ("_r" of the sheet's id) from the sheet's split.
void resolveNamedSprites(World& w, const data::RoomRecord& r) {
    const std::vector<std::string>& names = w.prep.scripts->spriteNames();
    w.namedSprites.assign(names.size(), nullptr);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& id = names[i];
        const PoolSprite* s = w.prep.sprite(data::spriteKey(w.doc, r, id));
        if (!s && id.size() >= 3 && id[id.size() - 2] == '_') {
            const std::string sheet = data::spriteKey(w.doc, r, id.substr(0, id.size() - 2));
            if (!sheet.empty()) s = w.prep.sprite(sheet + id.substr(id.size() - 2));
        }
        w.namedSprites[i] = s;
    }
}

// Builds the room's instances, wall blocks and player, then the camera and active lists.
void dec(World& w, size_t index) {
    const data::RoomRecord& r = w.doc.R[index];
    const PreparedRoom& pr = w.prep.rooms[index];
    w.RV = r.RV;
    resolveNamedSprites(w, r);
    // The player: exactly at the spawn override, else at the room's start shifted by gravity
    // (older documents shift it here; from version 4 the new player shifts it by its own
    // gravity; version 3 keeps it), else none. A replay entry's player comes with replays.
    std::unique_ptr<Player> player;
    double px = w.trans.x, py = w.trans.y;
    const bool atStart = px == 0 && py == 0;
    if (atStart) px = pr.x, py = pr.y;
    if (r.type != 0 && (px != 0 || py != 0)) {
        if (atStart && w.doc.version().builderShiftsStart()) shiftStart(olderGravity(pr.bobj.ply, w.saveState ? &w.saveState->older : nullptr), px, py);
        player = std::make_unique<Player>(*w.playerHost, w.Col, px, py);
        for (int k = 0; k < kPoses; ++k) player->poses[size_t(k)] = w.prep.sprite(pr.ply + kPoseSuffix[k]);
        if (!player->poses[0]) player->poses[0] = w.prep.sprite(pr.ply);
        if (const PoolSprite* idle = player->poses[0]) {
            player->spr = &idle->info;
            player->sprX = idle->x;
            player->sprY = idle->y;
        }
        initPly(w, *player);
        player->begin(atStart && w.doc.version().playerShiftsStart());
        w.handles.join(*player);
        // It is drawn with layer 7: its changes redraw that layer.
        player->layerUpd = &w.L[kPlayerLayer].upd;
        if (pr.plyBehaviour >= 0) script::setUpScripts(w, *player, uint32_t(pr.plyBehaviour));
    }
    // Opening a replay entry comes with replays.
    makeRoomGroups(w, pr.groups);
    for (Layer& l : w.L) {
        l.clear(r.ptc);
        for (const InstanceRecord& rec : pr.o[size_t(l.i)]) {
            std::unique_ptr<BuiltinObject> o = buildInstance(w, rec, rec.x, rec.y, l.i);
            BuiltinObject& placed = *o;
            l.push(std::move(o));
            registerInstance(w, placed, rec);
            if (rec.group >= 0) takeGroup(w, placed, rec.group);
            if (rec.gi >= 0) joinGroup(w, placed, rec.gi, rec.gn);
        }
    }
    // Wall blocks around a closed room: hidden solids of kind 3 in the player's layer.
    if (r.oR && *r.oR == 2) {
        const double rw = r.w, rh = r.h;
        const double walls[4][4] = {{0, -32, rw, 32}, {-32, -32, 32, rh + 64}, {0, rh, rw, 32}, {rw, -32, 32, rh + 64}};
        for (const auto& wl : walls) {
            auto o = std::make_unique<BuiltinObject>(3, wl[0], wl[1], kPlayerLayer);
            o->hd = true;
            o->_w = w.prep.nullSpr.info.boxW;
            o->_h = w.prep.nullSpr.info.boxH;
            o->scx = wl[2] / o->_w;
            o->scy = wl[3] / o->_h;
            o->setSize(wl[2], wl[3]);
            o->computeBox();
            BuiltinObject& wall = *o;
            w.L[kPlayerLayer].push(std::move(o));
            InstanceRecord solid;
            solid.kind = 3;
            solid.cm = 2;
            registerInstance(w, wall, solid);
        }
    }
    w.player.reset();
    w.player = std::move(player);
    w.$p = w.player.get();
    // A start's first room with a player saves, so that a retry always has somewhere to go.
    if (w.firstEntry && w.$p && w.notReplay()) save(w, true);
    ViewRoom vr;
    vr.w = r.w, vr.h = r.h, vr.vM = r.vM;
    vr.vW = r.vW.value_or(800), vr.vH = r.vH.value_or(608);
    vr.vS = r.vS.value_or(1), vr.vMW = r.vMW.value_or(0), vr.vMH = r.vMH.value_or(0);
    vr.vSm = r.vSm;
    w.view->init(vr, w.$p);
    std::array<size_t, kLayers> counts{};
    for (int i = 0; i < kLayers; ++i) counts[size_t(i)] = w.L[size_t(i)].o.size();
    for (int i = 0; i < kLayers; ++i)
        for (size_t n = 0; n < counts[size_t(i)]; ++n) {
            BuiltinObject& o = *w.L[size_t(i)].o[n];
            o.init();
            // A controller in no group places its members (and member groups theirs) at once.
            if (o.activation == KindActivation::group && o._gi < 0) updGrp(w, o, true);
        }
    if (w.$p) w.$p->init();
    // Then their scripts start, in layer and placement order, before the room is activated.
    for (int i = 0; i < kLayers; ++i)
        for (size_t n = 0; n < counts[size_t(i)]; ++n) script::start(w, *w.L[size_t(i)].o[n]);
    if (w.$p && w.$p->scripts) script::start(w, *w.$p);
    w.view->update(true);
    activate(w, true);
}

}  // namespace

void roomTo(World& w, int index, double x, double y) {
    const data::GameDocument& d = w.doc;
    if (index < 0 || size_t(index) >= d.R.size() || !w.prep.done) return;
    const data::RoomRecord& to = d.R[size_t(index)];
    const PreparedRoom& pr = w.prep.rooms[size_t(index)];
    PagePort& port = w.port;
    if (to.type == 0) {
        w.VAR = d.VAR;
        w.ACH.clear();
    }
    if (pr.musicMode != 0 && !to.bgm.a) port.musicStop();
    if (index != w.room) {
        enterMusic(w, size_t(index));
        if (to.bg.m >= 3 && !to.dbg) port.pageBackground(to.bg.m, to.bg.g.value_or(""));
        else port.pageBackground(-1, "");
        // Scroll and turn carry over to the same background only (a gradient picture turns too).
        const bool same = w._r && w._r->bg.m == to.bg.m && w._r->bg.id == to.bg.id;
        if (!same) w.bgX = w.bgY = w.bgA = 0;
        w.room = index;
        w._r = &to;
        updateRate(w);
    }
    port.musicFadeIn();
    port.hideBoard();
    // The text objects that held GUI panels are gone with the room.
    if (!w.panels.empty()) {
        for (GuiPanel& p : w.panels) p.owner = nullptr;
        port.clearGuiPanels();
    }
    w.plyX = w.plyY = 0;
    w.flA = w.flD = 0;
    w.trans.countdown = -1;
    w.trans.musicFade = 0;
    w.Col.bullets.clear();
    w.Col.barrage.clear();
    w.Col.init(w.cm.count(), to.w, to.h);
    w.ev.fill(false);
    std::fill(w.trg.begin(), w.trg.end(), 0);
    std::fill(w.counter.begin(), w.counter.end(), 0);
    w.trans.x = x, w.trans.y = y;
    dec(w, size_t(index));
    w.syncClock = port.musicTime();
    if (to.type == 0) w.inGame = false;
    else if (to.type == 1 || to.type == 2) w.inGame = true;
    writeTitle(w);
}

void initPly(World& w, Player& p, const PlayerState* stored) {
    const PreparedRoom& pr = w.preparedRoom();
    const data::PlayerSettings& i = pr.bobj.ply;
    const SaveState* save = saveRecord(w);
    PlayerStart st;
    if (!w.doc.version().olderPlayerKeys()) {
        std::optional<PreviousPlayer> previous;
        if (stored) previous = PreviousPlayer{*stored, false};
        else if (w.$p) previous = PreviousPlayer{w.$p->state(), true};
        st = loadPlayerState(i, w._r->type, previous ? &*previous : nullptr, save ? &save->kept : nullptr);
    } else {
        st = loadOlderPlayerState(i, save ? &save->older : nullptr);
    }
    // A value the settings leave out takes the player's default.
    p.jp = st.jp.value_or(2), p.gd = st.gd.value_or(270), p.mh = st.mh.value_or(1), p.dk = st.dk.value_or(0);
    p.nh = st.nh.value_or(p.mh);
    p.og = st.og.value_or(250), p.cs = st.cs.value_or(0), p.ad = st.ad.value_or(0);
    p.hpt = i.hpt.value_or(50);
    p.fric = i.fr.value_or(0.5);
    p.settings = &i;
    const data::RoomRecord& r = *w._r;
    p.room.w = r.w, p.room.h = r.h;
    p.room.outside = r.oR ? int(*r.oR) : 1;
    p.room.saveMode = w.doc.S;
}

void activate(World& w, bool full) {
    const View& v = *w.view;
    const Box area{v.AL, v.AT, v.AR, v.AB};
    // Every list is emptied first: a group brings members of layers before and after its own.
    for (Layer& l : w.L) {
        if (full) l.init(l.i == kScreenLayer || (l.i == 10 && w._r && w._r->gui));
        else if (l.i != kScreenLayer) l.a.clear();
    }
    // The partial form keeps the screen layer's list as it is.
    const auto add = [&w, full](BuiltinObject& o) {
        if (full || o.dep != kScreenLayer) w.L[size_t(o.dep)].add(o);
    };
    for (Layer& l : w.L) {
        const bool kept = !full && l.i == kScreenLayer;
        for (auto& p : l.o) {
            BuiltinObject& o = *p;
            // Members come with their group, a member group with the group it belongs to.
            if (o._des || o._gi >= 0) continue;
            if (o.activation == KindActivation::group) {
                if (groupInArea(w, o, area[0], area[1], area[2], area[3])) activateGroup(w, o, add);
                continue;
            }
            if (kept) continue;
            if (!full) o.computeBox();
            if (o.ov || boxesOverlap(o.B[0], o.B[1], o.B[2], o.B[3], area)) l.add(o);
        }
    }
    w.upd = true;
}

}  // namespace ztr
