// Expression evaluation, natively: the cost per node of arithmetic, trigonometry, variables and
// properties read through the scope, and random draws, plus a literal argument (no dispatch).
// `per_node` is the time of one evaluation divided by the nodes it visits.
// BM_ScriptStressStep: the scripting stress room (script_scene.h, 5,000 scripted blocks) stepped
// beside the same room without scripts; percentiles in µs of the scripted step, the plain one
// and their difference per pair (the scripting phases' part), and that part's share of a step.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "data/document.h"
#include "script/expr.h"
#include "script_scene.h"

namespace {

using namespace ztr;
using namespace ztr::script;

// A scope as the game's will be: slot arrays by name id and by property, virtual doors.
struct BenchScope final : ExprScope {
    SeededRandom rng{7};
    std::array<double, 13> self{0, 120, 340, 1, 1, 90, 2, -3, 3.6, 33.7, 0.1, 270, 0};
    std::vector<Value> vars = std::vector<Value>(16, Value::number(2.5));
    double selfProperty(Prop p) override { return self[size_t(p)]; }
    bool hasPlayer() override { return true; }
    double playerProperty(Prop p) override { return self[size_t(p)]; }
    double playerX() override { return 400; }
    double playerY() override { return 300; }
    Value selfVariable(NameId n) override { return vars[n]; }
    Value playerVariable(NameId n) override { return vars[n]; }
    Value roomVariable(NameId n) override { return vars[n]; }
    Value saveVariable(NameId n) override { return vars[n]; }
    double counter(int i) override { return i; }
    double emissionRand(double a, double b) override { return rng.rand(a, b); }
    double emissionParam(int k) override { return k; }
    SeededRandom& seeded() override { return rng; }
};

void evaluate(benchmark::State& state, const char* json) {
    ExprProgram program;
    std::vector<std::string> problems;
    const Expr e = program.compile(data::parseValue(json), "bench", problems);
    if (!problems.empty()) {
        state.SkipWithError(problems[0].c_str());
        return;
    }
    BenchScope s;
    double sum = 0;
    for (auto _ : state) sum += program.evalNumber(e, s);
    benchmark::DoNotOptimize(sum);
    const double nodes = e.isLiteral() ? 1 : double(program.nodeCount());
    state.counters["nodes"] = nodes;
    state.counters["per_node"] = benchmark::Counter(nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 15 nodes: + - × ÷ over literals and one property (x + 16) × 0.5 - ...
void BM_ExprArithmetic(benchmark::State& state) {
    evaluate(state, "[1, [3, [1, [25, 0, 1], 16], 0.5], [2, [4, [25, 0, 2], 3], [3, 1.5, [1, 2, 3]]]]");
}
BENCHMARK(BM_ExprArithmetic);

// 11 nodes: a speed vector from an angle, through the engine's own degree functions.
void BM_ExprTrig(benchmark::State& state) {
    evaluate(state, "[1, [3, [36, [25, 0, 5]], 4], [3, [35, [1, [25, 0, 5], 30]], 4]]");
}
BENCHMARK(BM_ExprTrig);

// 7 nodes: three variables of three kinds and a comparison (a truth value read as a number).
void BM_ExprVariables(benchmark::State& state) {
    evaluate(state, "[1, [1, [25, 0, \"hp\"], [29, \"wave\"]], [9, [30, \"best\"], 3]]");
}
BENCHMARK(BM_ExprVariables);

// 11 nodes: two random reals and a random whole number, three draws.
void BM_ExprRandom(benchmark::State& state) {
    evaluate(state, "[1, [0, 0, 360], [3, [0, -1, 1], [20, 1, 6]]]");
}
BENCHMARK(BM_ExprRandom);

// A literal argument: returned as it is.
void BM_ExprLiteral(benchmark::State& state) { evaluate(state, "12.5"); }
BENCHMARK(BM_ExprLiteral);

void BM_ScriptStressStep(benchmark::State& state) {
    bench::ScriptStressRun run;
    run.steps(100, false);  // warm-up: every variable made, both branches taken
    for (auto _ : state) run.steps(1, true);
    if (!run.running()) {
        state.SkipWithError("a script stopped the stress room");
        return;
    }
    const auto report = [&](const char* name, const std::vector<double>& v) {
        const bench::Percentiles p = bench::percentiles(v);
        state.counters[std::string(name) + "_p50"] = p.p50;
        state.counters[std::string(name) + "_p90"] = p.p90;
        state.counters[std::string(name) + "_p99"] = p.p99;
    };
    report("step", run.scripted);
    report("plain", run.plain);
    report("scripts", run.scripting);
    state.counters["share_p50"] = bench::percentiles(run.scripting).p50 / bench::percentiles(run.scripted).p50;
}
BENCHMARK(BM_ScriptStressStep)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
