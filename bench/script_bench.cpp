// Expression evaluation, natively: the cost per node of arithmetic, trigonometry, variables and
// properties read through the scope, and random draws, plus a literal argument (no dispatch).
// `per_node` is the time of one evaluation divided by the nodes it visits.
// BM_ScriptStressStep: the scripting stress room (script_scene.h, 5,000 scripted blocks) stepped
// beside the same room without scripts; percentiles in µs of the scripted step, the plain one
// and their difference per pair (the scripting phases' part), and that part's share of a step.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "expr_scene.h"
#include "script_scene.h"

namespace {

using namespace ztr;

void BM_Expr(benchmark::State& state, const char* json) {
    bench::CompiledCase c(json);
    if (!c.problem.empty()) {
        state.SkipWithError(c.problem.c_str());
        return;
    }
    double sum = 0;
    for (auto _ : state) sum += c.program.evalNumber(c.e, c.scope);
    benchmark::DoNotOptimize(sum);
    state.counters["nodes"] = c.nodes;
    state.counters["per_node"] = benchmark::Counter(c.nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_Expr, Arithmetic, bench::kExprCases[0].json);
BENCHMARK_CAPTURE(BM_Expr, Trig, bench::kExprCases[1].json);
BENCHMARK_CAPTURE(BM_Expr, Variables, bench::kExprCases[2].json);
BENCHMARK_CAPTURE(BM_Expr, Random, bench::kExprCases[3].json);
BENCHMARK_CAPTURE(BM_Expr, Literal, bench::kExprCases[4].json);

void BM_ScriptStressStep(benchmark::State& state) {
    bench::ScriptStressRun run;
    run.steps(200, false);  // warm-up as the page's: every variable made, both branches taken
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
    state.SetLabel("state " + hashText(run.stateHash()));  // the page's after as many steps
}
BENCHMARK(BM_ScriptStressStep)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
