// The built-in kinds benchmark's room, shared by the native benchmark (kinds_bench.cpp) and the
// in-browser one: over 5,000 objects in one room of 800 by 608 — 2,000 static solids, 1,000
// animated blocks, 300 pushable blocks falling onto 100 conveyors, 200 lasers casting up into
// the solids, 20 turning ring groups of 25 members, 100 number displays and 100 value bars —
// plus 1,000 scripted blocks whose step trigger tests ten conditions every step (8.05 marking
// the solids they overlap, 8.03, 9.03, 7.14 and instance comparisons).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "data/document.h"
#include "data/game.h"
#include "data/roomcode.h"
#include "data/sprites.h"
#include "data/text.h"
#include "port/quiet_port.h"
#include "runtime/headless_run.h"
#include "step_times.h"

namespace ztr::bench {

constexpr int kKindsSolids = 2000, kKindsAnimated = 1000, kKindsPushables = 300, kKindsConveyors = 100,
              kKindsLasers = 200, kKindsGroups = 20, kKindsMembers = 25, kKindsNumbers = 100, kKindsBars = 100,
              kKindsScripted = 1000;
// Every object the room places: the parts above, the groups' controllers and the scripted
// blocks (5,320).
constexpr int kKindsObjects = kKindsSolids + kKindsAnimated + kKindsPushables + kKindsConveyors + kKindsLasers +
                              kKindsGroups * (1 + kKindsMembers) + kKindsNumbers + kKindsBars + kKindsScripted;

// Ten step-trigger blocks of one condition each, so every condition is tested every step. The
// first block keeps Counter 2 running from 0 to 40 (displays and bars follow it).
inline const char* const kKindsTrigger = R"([[1, [
  [0.04, 0, [[7.14, 0, 2, 3, 40]], [[3.09, 2, [1, 0]]], [[3.21, 2, 1, 1]]],
  [0.04, 0, [[8.05, 0, 2]], [[3.25, "m", 1, 1]], []],
  [0.04, 0, [[8.03, 0, 24]], [[3.25, "c", 1, 1]], []],
  [0.04, 0, [[9.03, 0, "R"]], [[3.25, "k", 1, 1]], []],
  [0.04, 0, [[7.10, 0, "n", 2, 50]], [[3.25, "n", 1, 1]], [[3.25, "n", 0, 0]]],
  [0.04, 0, [[7.02, 0, 0, 2, 400]], [[3.25, "l", 1, 1]], []],
  [0.04, 0, [[7.11, 0, 0, 0, 0]], [[3.25, "s", 1, 1]], []],
  [0.04, 0, [[7.12, 0, 0, 0, 0]], [[3.25, "a", 1, 1]], []],
  [0.04, 0, [[7.16, 0, 0, 0, 0]], [[3.25, "f", 1, 1]], []],
  [0.04, 0, [[7.24, 0, [1, 400, 300], 2, 200]], [[3.25, "d", 1, 1]], []]
]]])";

inline data::GameDocument kindsDocument() {
    using namespace data;
    GameDocument d;
    d.v = 10;
    auto sprite = [&](const char* id, int frames, double w, double h) {
        SpriteRecord s;
        s.frameIds = 0.0;
        s.n = frames;
        s.w = w;
        s.h = h;
        d._s[id] = s;
        d._t.push_back({id, id});
    };
    sprite("kb_tile", 1, 8, 8);
    sprite("kb_anim", 4, 8, 8);
    sprite("kb_belt", 1, 8, 8);
    sprite("kb_laser", 2, 4, 8);
    // The number displays' glyph sheet (what `ztr pack` makes for their text style): a frame
    // and an advance of 8 for each character it draws.
    {
        const std::string glyphs = "0123456789.-:% e+";
        SpriteRecord s;
        s.frameIds = 0.0;
        s.n = int(glyphs.size());
        s.w = 8;
        s.h = 16;
        s.ci = PropertyRecord{};
        s.cw = PropertyRecord{};
        for (size_t i = 0; i < glyphs.size(); ++i) {
            s.ci->set(glyphs.substr(i, 1), PropertyValue(double(i)));
            s.cw->set(glyphs.substr(i, 1), PropertyValue(8.0));
        }
        d._s["txt0"] = s;
        d._t.push_back({"txt0", "txt0"});
    }
    auto object = [&](int kind, const char* spr, std::optional<double> def, const char* add) {
        ObjectRecord o;
        o.ind = kind;
        if (spr) o.spr = std::string(spr);
        o.def = def;
        const PropertyValue settings = parseValue(add);
        for (const auto& [key, value] : settings.record()) o.add.set(key, value);
        d._o.push_back(std::move(o));
        return int(d._o.size() - 1);
    };
    const int solid = object(4, "kb_tile", {}, R"({"cm": 2})");
    const int animated = object(4, "kb_anim", {}, R"({"cm": 0})");
    // Pushable blocks fall along their gravity (2.11 down: `vacc`).
    const int pushable = object(19, "kb_tile", 4, R"({"cm": 1, "mov": [[2.11, 0.3, 270, 0]]})");
    const int conveyor = object(51, "kb_belt", {}, R"({"cm": 1, "csp": 1.5, "csa": 1.5})");
    const int laser = object(11, "kb_laser", 3, R"({"cm": 4, "lso": 1, "lst": 0, "len": 300})");
    const int ring = object(10, nullptr, {}, R"({"gpm": [1, 25, 24], "cag": 1, "csc": 1, "mov": [[2.06, [0, 3]]]})");
    const int member = object(4, "kb_tile", {}, R"({"cm": 0})");
    const int number = object(64, nullptr, 6, R"({"sh": [0, 2], "fm": [0, 0], "fts": 16, "ftc": "#ffffff"})");
    const int bar = object(55, nullptr, 2, R"({"hpf": [0, 40], "hp": [0, 2], "hpt": [1, 3], "hct": 1,
        "hcf": "#00ff00", "hce": "#ff0000", "hbw": 2, "hbc": "#ffffff"})");
    const int scripted = object(4, "kb_tile", {}, R"({"cm": 0})");
    d._o[size_t(scripted)].add.set("trg", parseValue(kKindsTrigger));
    d.reindex();

    std::vector<RoomEntry> e;
    auto place = [&](int cid, double x, double y, std::vector<RoomOverride> own = {}) {
        e.push_back({4, cid, x, y, std::move(own)});
    };
    // Solids: a band of 100 by 20 tiles across the middle, where the lasers' beams end.
    for (int i = 0; i < kKindsSolids; ++i) place(solid, (i % 100) * 8, 300 + (i / 100) * 8);
    for (int i = 0; i < kKindsAnimated; ++i) place(animated, (i * 37 % 784) + 8, 40 + (i * 53 % 240));
    // Lasers along the top, their beams going down into the band.
    for (int i = 0; i < kKindsLasers; ++i) place(laser, 2 + i * 4, 20);
    // Conveyors along the floor in runs of five, their belts tilted up 80 and 100 degrees in
    // turn: a block falling onto one is thrown back up along the fall and drifts sideways, so the
    // blocks ride the belts and gather where two runs meet. Three rows of pushable blocks above.
    for (int i = 0; i < kKindsConveyors; ++i)
        place(conveyor, i * 8, 592, {{"ang", PropertyValue(i / 5 % 2 ? 100.0 : 80.0)}});
    for (int i = 0; i < kKindsPushables; ++i) place(pushable, (i % 100) * 8, 560 - (i / 100) * 12);
    // Ring groups of 25 members turning with their controllers.
    for (int g = 0; g < kKindsGroups; ++g) {
        const std::string id = "g" + std::to_string(100 + g) + "-";
        const double x = 20 + g * 40, y = 160 + (g % 2) * 20;
        place(ring, x, y, {{"gid", PropertyValue(id)}});
        for (int m = 0; m < kKindsMembers; ++m) place(member, x, y, {{"gpi", PropertyValue(id + std::to_string(m))}});
    }
    for (int i = 0; i < kKindsNumbers; ++i) place(number, (i % 50) * 16, 470 + (i / 50) * 20);
    for (int i = 0; i < kKindsBars; ++i) place(bar, (i % 50) * 16, 510 + (i / 50) * 20, {{"scx", PropertyValue(0.4)}, {"scy", PropertyValue(0.2)}});
    // Scripted blocks: half over the solids' band (8.05 marks what they overlap), half below it.
    for (int i = 0; i < kKindsScripted; ++i) place(scripted, (i * 41 % 792), i % 2 ? 300 + (i * 13 % 150) : 40 + (i * 29 % 240));

    RoomRecord r;
    r.type = 0;
    r.w = 800;
    r.h = 608;
    r.bg.m = 3;
    r.bg.g = "#000";
    r.bgm.i = -1;
    r.obj = utf16ToUtf8(encodeRoom(std::move(e)));
    d.R.push_back(std::move(r));
    return d;
}

inline data::PreparedGame kindsGame() { return data::prepareGame(kindsDocument()); }

// The room started and stepped one step at a time; timed steps keep their microseconds.
class KindsRun {
public:
    KindsRun() : run_(kindsGame(), port_, 1) { ready_ = run_.begin(0); }
    bool ready() const { return ready_; }
    // Whether the game still runs (a script error would have stopped it).
    bool running() { return run_.runner().world().run != 0; }
    // Objects in the room now (built-in and scripted; destroyed ones are gone after a sweep).
    size_t objects() {
        size_t n = 0;
        for (const Layer& l : run_.runner().world().L) n += l.o.size();
        return n;
    }
    void steps(int count, bool timed) {
        if (timed) times.reserve(times.size() + size_t(count));
        for (int i = 0; i < count && ready_; ++i) {
            const auto t0 = Clock::now();
            run_.steps(1);
            if (timed) times.push_back(microsSince(t0));
        }
    }
    uint64_t stateHash() const { return run_.stateHash(); }
    Runner& runner() { return run_.runner(); }

    std::vector<double> times;

private:
    QuietPort port_;
    HeadlessRun run_;
    bool ready_ = false;
};

}  // namespace ztr::bench
