// Table rows for the actions of families 1 and 2: one entry run on the scripted instance of
// script_fixture.h (with a player where the row asks), then every watched field compared with
// the row's changes, all others with what they were: a row shows what an action touched and
// that it touched nothing else, with its slots and its draws.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/script/script_fixture.h"
#include "objects/player.h"
#include "script/movement.h"

namespace ztr::test {

struct ActionFixture : Script {
    Player ply{*world.playerHost, world.Col, 100, 50};
    void withPlayer() {
        world.$p = &ply;
        world.plyX = ply.x;
        world.plyY = ply.y;
    }
};

using Getter = double (*)(ActionFixture&);
struct Watched {
    const char* name;
    Getter get;
};

inline script::Motion* mo(ActionFixture& s) { return s.o.motion.get(); }

// Every field an action of the two families may write.
inline const std::vector<Watched>& watched() {
    static const std::vector<Watched> w = {
        {"x", [](ActionFixture& s) { return s.o.x; }},
        {"y", [](ActionFixture& s) { return s.o.y; }},
        {"xp", [](ActionFixture& s) { return s.o.xp; }},
        {"yp", [](ActionFixture& s) { return s.o.yp; }},
        {"h_", [](ActionFixture& s) { return s.o.h_; }},
        {"v_", [](ActionFixture& s) { return s.o.v_; }},
        {"spd", [](ActionFixture& s) { return s.o.spd; }},
        {"dir", [](ActionFixture& s) -> double { return s.o.dir; }},
        {"hacc", [](ActionFixture& s) { return s.o.hacc; }},
        {"vacc", [](ActionFixture& s) { return s.o.vacc; }},
        {"acc", [](ActionFixture& s) { return s.o.acc; }},
        {"ang", [](ActionFixture& s) { return double(s.o.ang); }},
        {"_scx", [](ActionFixture& s) { return s.o._scx; }},
        {"_scy", [](ActionFixture& s) { return s.o._scy; }},
        {"al", [](ActionFixture& s) { return s.o.al; }},
        {"ind", [](ActionFixture& s) { return s.o.ind; }},
        {"hd", [](ActionFixture& s) { return double(s.o.hd); }},
        {"r", [](ActionFixture& s) { return s.o.rgb[0]; }},
        {"g", [](ActionFixture& s) { return s.o.rgb[1]; }},
        {"b", [](ActionFixture& s) { return s.o.rgb[2]; }},
        {"rgbT", [](ActionFixture& s) { return s.o.rgbT; }},
        {"hslT", [](ActionFixture& s) { return s.o.hslT; }},
        {"len", [](ActionFixture& s) { return s.o.len; }},
        {"h", [](ActionFixture& s) { return double(s.o.h); }},
        {"lso", [](ActionFixture& s) { return double(s.o.lso); }},
        {"lst", [](ActionFixture& s) { return double(s.o.lst); }},
        {"csp", [](ActionFixture& s) { return s.o.csp; }},
        {"csa", [](ActionFixture& s) { return s.o.csa; }},
        {"ag", [](ActionFixture& s) { return s.o.ag; }},
        {"as", [](ActionFixture& s) { return s.o.as; }},
        {"pfs", [](ActionFixture& s) { return double(s.o.pfs); }},
        {"bm", [](ActionFixture& s) { return double(s.o.bm.value_or(-1)); }},
        {"cbm", [](ActionFixture& s) { return double(s.o.cbm); }},
        {"cm", [](ActionFixture& s) { return double(s.o.cm); }},
        {"ims", [](ActionFixture& s) { return s.o.ims.value_or(-1); }},
        {"def0", [](ActionFixture& s) { return s.o.DEF.n ? double(s.o.DEF.i[0]) : -1; }},
        {"defs", [](ActionFixture& s) { return double(s.o.DEF.n); }},
        {"slots", [](ActionFixture& s) { return double(s.o.MOV.filled); }},
        {"fn2", [](ActionFixture& s) { return double(s.o.MOV.fn[2]); }},
        {"fn3", [](ActionFixture& s) { return double(s.o.MOV.fn[3]); }},
        {"fn4", [](ActionFixture& s) { return double(s.o.MOV.fn[4]); }},
        {"tweens", [](ActionFixture& s) { return mo(s) ? double(mo(s)->tC.n) : 0; }},
        {"rot", [](ActionFixture& s) { return mo(s) ? mo(s)->rot : 0; }},
        {"aAD", [](ActionFixture& s) { return mo(s) ? mo(s)->aAD : 0; }},
        {"addX", [](ActionFixture& s) { return mo(s) ? mo(s)->addX : 0; }},
        {"angSinO", [](ActionFixture& s) { return mo(s) ? mo(s)->angSinO : 0; }},
        {"syncX", [](ActionFixture& s) { return mo(s) ? mo(s)->syncX : 0; }},
        {"follow", [](ActionFixture& s) { return mo(s) ? double(mo(s)->yO.kind) : 0; }},
        {"outB", [](ActionFixture& s) { return s.o.out ? s.o.out->outB : -1; }},
        {"bcO", [](ActionFixture& s) { return double(s.o.bcO.size()); }},
    };
    return w;
}

inline double slots(std::initializer_list<int> l) {
    double m = 0;
    for (int s : l) m += double(1 << s);
    return m;
}

struct Row {
    const char* what;
    data::PropertyValue entry;
    std::function<void(ActionFixture&)> setup;
    std::vector<std::pair<const char*, double>> changed;
    uint32_t draws = 0;
};

// Runs the row's entry as the creation list of a fresh instance and compares every watched
// field (NaN equals NaN; 1e-9 absorbs the trigonometry of directions).
inline void check(const Row& r) {
    SCOPED_TRACE(r.what);
    ActionFixture s;
    if (r.setup) r.setup(s);
    std::vector<double> before;
    for (const Watched& w : watched()) before.push_back(w.get(s));
    // Collision keys become the world's classes, as when a game is prepared.
    s.with("mov", data::PropertyList{r.entry});
    script::setUp(s.prog, s.prog.prepare(s.record, "_o[5]", &s.world.cm), s.st);
    ASSERT_EQ(s.prog.problems(), std::vector<std::string>{});
    const uint32_t seed = s.rng.seed;
    script::runMov(s.x);
    EXPECT_EQ(s.drawsSince(seed), r.draws);
    for (size_t k = 0; k < watched().size(); ++k) {
        double want = before[k];
        for (const auto& c : r.changed)
            if (std::string(c.first) == watched()[k].name) want = c.second;
        const double got = watched()[k].get(s);
        if (want != want) EXPECT_NE(got, got) << watched()[k].name;
        else EXPECT_NEAR(got, want, 1e-9) << watched()[k].name;
    }
}

// The problems preparation reports for one entry (empty when it prepares).
inline std::vector<std::string> problemsOf(data::PropertyValue entry) {
    ActionFixture s;
    s.with("mov", data::PropertyList{std::move(entry)}).ready();
    return s.prog.problems();
}

// A malformed entry is one problem, named by its place and saying `text`.
inline void expectOneProblem(const data::PropertyValue& entry, const std::string& text) {
    const auto problems = problemsOf(entry);
    ASSERT_EQ(problems.size(), 1u) << text;
    EXPECT_NE(problems[0].find("_o[5] mov"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find(text), std::string::npos) << problems[0];
}

}  // namespace ztr::test
