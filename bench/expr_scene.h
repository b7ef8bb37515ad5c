// The expression benchmark's cases and scope, shared by the native benchmark
// (bench/script_bench.cpp) and the in-browser one (bench/web/script.html): one compiled
// expression evaluated again and again through a scope like the game's.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "data/document.h"
#include "script/expr.h"
#include "step_times.h"

namespace ztr::bench {

// A scope as the game's: slot arrays by name id and by property, virtual doors.
struct BenchScope final : script::ExprScope {
    SeededRandom rng{7};
    std::array<double, 13> self{0, 120, 340, 1, 1, 90, 2, -3, 3.6, 33.7, 0.1, 270, 0};
    std::vector<script::Value> vars = std::vector<script::Value>(16, script::Value::number(2.5));
    double selfProperty(script::Prop p) override { return self[size_t(p)]; }
    bool hasPlayer() override { return true; }
    double playerProperty(script::Prop p) override { return self[size_t(p)]; }
    double playerX() override { return 400; }
    double playerY() override { return 300; }
    script::Value selfVariable(script::NameId n) override { return vars[n]; }
    script::Value playerVariable(script::NameId n) override { return vars[n]; }
    script::Value roomVariable(script::NameId n) override { return vars[n]; }
    script::Value saveVariable(script::NameId n) override { return vars[n]; }
    double counter(int i) override { return i; }
    double emissionRand(double a, double b) override { return rng.rand(a, b); }
    double emissionParam(int k) override { return k; }
    SeededRandom& seeded() override { return rng; }
};

struct ExprCase {
    const char* name;
    const char* json;
};

inline constexpr ExprCase kExprCases[] = {
    // 15 nodes: + - × ÷ over literals and one property (x + 16) × 0.5 - ...
    {"arithmetic", "[1, [3, [1, [25, 0, 1], 16], 0.5], [2, [4, [25, 0, 2], 3], [3, 1.5, [1, 2, 3]]]]"},
    // 11 nodes: a speed vector from an angle, through the engine's own degree functions
    {"trigonometry", "[1, [3, [36, [25, 0, 5]], 4], [3, [35, [1, [25, 0, 5], 30]], 4]]"},
    // 7 nodes: three variables of three kinds and a comparison (a truth value read as a number)
    {"variables", "[1, [1, [25, 0, \"hp\"], [29, \"wave\"]], [9, [30, \"best\"], 3]]"},
    // 11 nodes: two random reals and a random whole number, three draws
    {"random", "[1, [0, 0, 360], [3, [0, -1, 1], [20, 1, 6]]]"},
    // a literal argument: returned as it is
    {"literal", "12.5"},
};

// One case compiled, with its scope; `nodes` counts a literal as one.
struct CompiledCase {
    script::ExprProgram program;
    script::Expr e;
    std::string problem;  // empty when it compiled cleanly
    BenchScope scope;
    double nodes = 1;

    explicit CompiledCase(const char* json) {
        std::vector<std::string> problems;
        e = program.compile(data::parseValue(json), "bench", problems);
        if (!problems.empty()) problem = problems[0];
        if (!e.isLiteral()) nodes = double(program.nodeCount());
    }
};

// Nanoseconds per node of `json` over `evaluations` evaluations (wall clock).
inline double nsPerNode(const char* json, int evaluations, double& sink) {
    CompiledCase c(json);
    const auto t0 = Clock::now();
    for (int i = 0; i < evaluations; ++i) sink += c.program.evalNumber(c.e, c.scope);
    return microsSince(t0) * 1000 / evaluations / c.nodes;
}

}  // namespace ztr::bench
