// One scripted instance in a World of one empty room, with a program made of one record, and
// the small entries the script tests build their lists from.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/port/recording_port.h"
#include "script/run.h"

namespace ztr::test {

using data::PropertyList;
using data::PropertyRecord;
using data::PropertyValue;

// The instance's surroundings as evaluation sees them: its variables, no player, the seeded
// generator for every draw.
struct Scope : script::ExprScope {
    BuiltinObject& o;
    SeededRandom& rng;
    script::ScriptState& st;
    Scope(BuiltinObject& o, SeededRandom& rng, script::ScriptState& st) : o(o), rng(rng), st(st) {}
    double selfProperty(script::Prop p) override { return p == script::Prop::x ? o.x : p == script::Prop::y ? o.y : 0; }
    bool hasPlayer() override { return false; }
    double playerProperty(script::Prop) override { return NAN; }
    double playerX() override { return 0; }
    double playerY() override { return 0; }
    script::Value selfVariable(script::NameId n) override {
        const script::Value* v = st.VAR.find(n);
        return v ? *v : script::Value::number(NAN);
    }
    script::Value playerVariable(script::NameId) override { return script::Value::number(NAN); }
    script::Value roomVariable(script::NameId) override { return script::Value::number(NAN); }
    script::Value saveVariable(script::NameId) override { return script::Value::number(NAN); }
    double counter(int) override { return 0; }
    double emissionRand(double a, double b) override { return rng.rand(a, b); }
    double emissionParam(int) override { return NAN; }
    SeededRandom& seeded() override { return rng; }
};

// One instance in a World of one empty room, with a program made of one record.
struct Script {
    RecordingPort port;
    SeededRandom rng{7};
    KeyState keys;
    data::PreparedGame game;
    Prepared prep;
    ResourceLoad load{port};
    World world{game, prep, load, port, rng, keys};
    data::RoomRecord room;  // its Counter flags `cI` and `cN` (both set, as by default)
    SpriteInfo sprite;
    BuiltinObject o{2, 40, 50, 3};
    script::Program prog;
    PropertyRecord record;
    script::ScriptState st;
    Scope scope{o, rng, st};
    script::Context ctx{world};
    script::Exec x{ctx, prog, scope, o, st};

    Script() {
        sprite.frames.assign(1000000, 1);
        o.spr = &sprite;
        o.layerUpd = &world.L[3].upd;  // as if it lived in layer 3
        world._r = &room;
    }
    // Prepares the record with `key` = `value` and sets the instance up.
    Script& with(const char* key, PropertyValue value) {
        record.set(key, std::move(value));
        return *this;
    }
    Script& ready() {
        script::setUp(prog, prog.prepare(record, "_o[5]", nullptr), st);
        return *this;
    }
    // Draws taken from the generator since `seed` (the generator steps by a fixed formula).
    uint32_t drawsSince(uint32_t seed) const {
        uint32_t n = 0;
        for (uint32_t s = seed; s != rng.seed && n < 1000; ++n) s = s * 9301u + 49297u;
        return n;
    }
};

// An action adding n to the frame index, so the sum of what ran shows in o.ind.
inline PropertyValue add(double n) { return PropertyList{1.11, PropertyList{1.0, n}}; }
// Conditions that draw once and are always true or false; `orNext` ends their group.
inline PropertyValue yes(bool orNext = false) { return PropertyList{7.37, orNext ? 1.0 : 0.0, PropertyList{0.0, 0.0, 1.0}, 4.0, 1.0}; }
inline PropertyValue no(bool orNext = false) { return PropertyList{7.37, orNext ? 1.0 : 0.0, PropertyList{0.0, 0.0, 1.0}, 1.0, 1.0}; }
inline PropertyValue block(double limit, PropertyList conds, PropertyList then, PropertyList otherwise = {}) {
    return PropertyList{0.04, limit, conds, then, otherwise};
}
inline PropertyValue wait(double frames) { return PropertyList{0.01, 0.0, frames}; }

}  // namespace ztr::test
