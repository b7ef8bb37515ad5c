// ztr_save_bench: saving as a step saves (save_scene.h): `save(true)` (a new save state where
// the player is, its JSON text, the text handed to the port as the current slot's update) and
// `save(false)` (the counters refreshed, the text written again), for a typical save and a large
// one, each call timed apart (µs: p50/p95/p99); beside them the JSON text alone, and the
// engine's half of a start's slot lookup (the answer of 200 typical slots parsed and the current
// one taken). The operator new calls per save are counted (the counter of tests/alloc replaces
// the global operator new, hence a binary of its own); `--stacks=N` prints the stacks of the
// first N of one typical save(true).
//   build/ztr_save_bench [--saves=N] [--large=N] [--lookups=N] [--stacks=N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "alloc/alloc_counter.h"
#include "port/quiet_port.h"
#include "save_scene.h"
#include "step_times.h"

namespace {

using namespace ztr;

struct Timed {
    bench::Percentiles p;
    double allocations = 0;  // operator new calls per call
};

// `count` calls of `f` after `warmUp` untimed ones, each timed apart, allocations counted.
Timed measure(int warmUp, int count, const std::function<void()>& f) {
    for (int i = 0; i < warmUp; ++i) f();
    std::vector<double> times;
    times.reserve(size_t(count));
    alloc::setStacksShown(0);
    alloc::takeAllocations();
    alloc::startCounting();
    for (int i = 0; i < count; ++i) {
        const auto t0 = bench::Clock::now();
        f();
        times.push_back(bench::microsSince(t0));
    }
    alloc::stopCounting();
    return {bench::percentiles(std::move(times)), double(alloc::takeAllocations()) / count};
}

void print(const char* what, const Timed& t) {
    std::printf("  %-22s p50 %8.1f  p95 %8.1f  p99 %8.1f  max %8.1f  (mean %8.1f) us; %.1f operator new per call\n",
                what, t.p.p50, t.p.p95, t.p.p99, t.p.max, t.p.mean, t.allocations);
}

// Counts what reaches the port, so a save that wrote nothing shows.
struct CountingPort : QuietPort {
    long updates = 0, creates = 0;
    size_t lastBytes = 0;
    void saveCreate(const std::string& record, const std::string&) override {
        ++creates;
        lastBytes = record.size();
    }
    void saveUpdate(const std::string&, const std::string& state, double) override {
        ++updates;
        lastBytes = state.size();
    }
};

bool saves(const char* name, const bench::SaveSize& size, int count, int stacks) {
    CountingPort port;
    bench::SaveRun run(size, port);
    if (!run.ready()) {
        std::fprintf(stderr, "the %s save's room did not start with a save state\n", name);
        return false;
    }
    const int warmUp = count >= 100 ? 50 : 3;
    std::printf("%s save: %d variables, %d achievements, %zu entries with %zu events in the recording; ", name,
                size.variables, size.achievements, run.world().recording->size(), run.events());
    run.save(true);
    std::printf("state JSON %zu bytes\n", run.stateJson().size());
    const long updatesBefore = port.updates;
    const Timed full = measure(warmUp, count, [&] { run.save(true); });
    const Timed counters = measure(warmUp, count, [&] { run.save(false); });
    const SaveState& state = *run.world().saveState;
    size_t sink = 0;
    const Timed text = measure(warmUp, count, [&] { sink += writeSaveState(state).size(); });
    print("save(true)", full);
    print("save(false)", counters);
    print("the JSON text alone", text);
    std::printf("  slot updates handed to the port: %ld (of %d saves), %zu bytes the last [%zu]\n",
                port.updates - updatesBefore, 2 * (warmUp + count), port.lastBytes, sink % 7);
    if (stacks > 0) {
        alloc::setStacksShown(stacks);
        alloc::startCounting();
        run.save(true);
        alloc::stopCounting();
        std::printf("  one save(true): %ld operator new calls (stacks of the first %d on stderr)\n",
                    alloc::takeAllocations(), stacks);
    }
    return port.updates - updatesBefore == 2 * (warmUp + count);
}

bool lookup(int count) {
    QuietPort port;
    bench::SaveRun run(bench::kTypicalSave, port);
    if (!run.ready()) return false;
    run.save(true);
    const SaveState saved = *run.world().saveState;
    const bench::LookupAnswer answer = bench::saveLookupAnswer(200, run.stateJson());
    World& w = run.world();
    const Timed t = measure(3, count, [&] { takeSlots(w, answer.json, ""); });
    std::printf("start's slot lookup, the engine's half: 200 typical slots, %.2f MB of JSON\n",
                double(answer.json.size()) / 1e6);
    print("answer taken", t);
    const bool right = w.saveId == answer.currentId && w.saveState && *w.saveState == saved;
    std::printf("  current slot %s: %s\n", w.saveId.c_str(), right ? "the greatest p, its state as saved" : "WRONG");
    return right;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 2000, large = 50, lookups = 50, stacks = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--saves=", 8) == 0) count = std::atoi(argv[i] + 8);
        if (std::strncmp(argv[i], "--large=", 8) == 0) large = std::atoi(argv[i] + 8);
        if (std::strncmp(argv[i], "--lookups=", 10) == 0) lookups = std::atoi(argv[i] + 10);
        if (std::strncmp(argv[i], "--stacks=", 9) == 0) stacks = std::atoi(argv[i] + 9);
    }
    bool ok = saves("typical", bench::kTypicalSave, count, stacks);
    ok = saves("large", bench::kLargeSave, large, 0) && ok;
    ok = lookup(lookups) && ok;
    return ok ? 0 : 1;
}
