// The state hash: a digest of what a run computed (room, generator, transition, flash, the
// Counters and RoomSwitches that are set, the game's and the room's variables, every active
// instance's kind, place and frame and its scripts' state, the player's place, speed, jumps,
// health and air, and the camera). Natively and in the page the same run gives the same hash;
// tests/fixtures/golden_hashes.txt records expected ones.
#include <cstring>
#include <limits>
#include <string_view>

#include "objects/kind_bar.h"
#include "objects/kind_number.h"
#include "objects/kind_text_box.h"
#include "runtime/world.h"
#include "script/run.h"

namespace ztr {

namespace {

void hashBytes(uint64_t& h, const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        h ^= b[i];
        h *= 0x100000001b3ull;
    }
}

void hashNum(uint64_t& h, double v) {
    if (v == 0) v = 0;  // -0 and 0 hash alike
    if (v != v) v = std::numeric_limits<double>::quiet_NaN();  // every NaN alike
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    hashBytes(h, &bits, sizeof bits);
}

void hashText(uint64_t& h, std::string_view t) {
    hashNum(h, double(t.size()));
    hashBytes(h, t.data(), t.size());
}

void hashValue(uint64_t& h, const data::PropertyValue& v) {
    hashNum(h, double(v.v.index()));
    if (v.isNumber()) hashNum(h, v.number());
    else if (v.isBool()) hashNum(h, v.boolean());
    else if (v.isString()) hashText(h, v.string());
}

void hashRecord(uint64_t& h, const data::PropertyRecord& r) {
    hashNum(h, double(r.size()));
    for (const auto& [key, value] : r) {
        hashText(h, key);
        hashValue(h, value);
    }
}

void hashScripts(uint64_t& h, const World& w, const script::ScriptState& s) {
    for (const script::TimelineState& t : s.TML) {
        hashNum(h, t.run);
        hashNum(h, t.time);
        hashNum(h, t.node);
        for (uint32_t c : t.ct) hashNum(h, c);
    }
    for (uint32_t c : s.counters) hashNum(h, c);
    hashNum(h, s.tmlB);
    s.VAR.forEach([&](script::NameId name, script::Value value) {
        hashText(h, w.prep.scripts->exprs().name(name));
        hashNum(h, value.truth);
        hashNum(h, value.n);
    });
}

// What a kind keeps of its own that plays out over frames.
void hashKind(uint64_t& h, const BuiltinObject& o) {
    if (!o.ks) return;
    switch (o.obj) {
        case 55: {
            const auto& s = o.state<BarState>();
            hashNum(h, s.fraction);
            hashNum(h, s.target);
            for (double c : s.tint) hashNum(h, c);
            break;
        }
        case 63: {
            const auto& s = o.state<TextBoxState>();
            hashNum(h, s.txi);
            hashNum(h, s.txT);
            break;
        }
        case 64: hashText(h, o.state<NumberState>().text); break;
        default: break;
    }
}

}  // namespace

uint64_t stateHash(const World& w) {
    uint64_t h = 0xcbf29ce484222325ull;
    hashNum(h, w.room);
    hashNum(h, double(w.rng.seed));
    hashNum(h, w.trans.countdown);
    hashNum(h, w.flf);
    for (size_t i = 0; i < w.counter.size(); ++i)
        if (w.counter[i] != 0) hashNum(h, double(i)), hashNum(h, w.counter[i]);
    for (size_t i = 0; i < w.trg.size(); ++i)
        if (w.trg[i] != 0) hashNum(h, double(i)), hashNum(h, w.trg[i]);
    hashRecord(h, w.VAR);
    hashRecord(h, w.RV);
    for (const Layer& l : w.L) {
        hashNum(h, double(l.o.size()));
        hashNum(h, double(l.a.size()));
        for (const BuiltinObject* o : l.a) {
            hashNum(h, o->obj);
            hashNum(h, o->x);
            hashNum(h, o->y);
            hashNum(h, o->ind);
            // What Tweens and colour transitions drive.
            hashNum(h, o->ang);
            hashNum(h, o->scx);
            hashNum(h, o->scy);
            hashNum(h, o->al);
            for (double c : o->rgb) hashNum(h, c);
            hashNum(h, o->hd);
            hashNum(h, o->cm);
            hashNum(h, o->h);  // a beam's length
            hashKind(h, *o);
            if (o->scripts) hashScripts(h, w, *o->scripts);
            // Membership decides where the group places it next.
            if (o->gpi) {
                hashNum(h, o->_gi);
                hashNum(h, o->_gn);
                hashNum(h, o->gpi->x);
                hashNum(h, o->gpi->y);
            }
        }
    }
    if (w.$p) {
        // Where it is and what carries into the next step: speed, jumps, health and air left.
        const Player& p = *w.$p;
        for (double v : {p.x, p.y, p.h_, p.v_, p.dj, p.nh, p.ng}) hashNum(h, v);
    }
    // The bullets in flight (nothing while there are none, so runs without shots hash as before).
    if (w.Col.bullets.size() != 0) {
        hashNum(h, double(w.Col.bullets.size()));
        w.Col.bullets.forLive([&](const Bullet& b) {
            for (double v : {b.x, b.y, b.h_, b.v_, b.ind, double(b.ang), b.scx, b.scy, b.al}) hashNum(h, v);
            if (b.scripts) hashScripts(h, w, *b.scripts);
        });
    }
    // The barrage, only when there is one (the hashes of games without it stay as they were).
    const BarragePool& bp = w.Col.barrage;
    if (bp.size() != 0) {
        hashNum(h, double(bp.size()));
        for (uint32_t i = 0; i < bp.entries(); ++i) {
            if (bp.hole(i)) continue;
            for (double v : {bp.x(i), bp.y(i), bp.hspeed(i), bp.vspeed(i), bp.ind(i), bp.ang(i), bp.scx(i),
                             bp.scy(i), bp.al(i), double(bp.kill(i)), double(bp.destroyed(i))})
                hashNum(h, v);
        }
    }
    hashNum(h, w.view->cameraX);
    hashNum(h, w.view->cameraY);
    return h;
}

}  // namespace ztr
