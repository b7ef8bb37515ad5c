// The scripting stress room, shared by the native benchmark, the in-browser one and the
// no-allocation test: the runner benchmark's room of blocks (runner_scene.h), every block
// carrying the same scripts. A timeline evaluates a few expressions and sets variables every
// frame (waits, a counted loop inside a loop forever); a step trigger runs conditional blocks
// over 7.10 and 7.37 (an OR group, so draws depend on the variables) that write variables
// (3.25) and Counters (3.21). `scripts` false gives the same room without them, the baseline
// the scripting phases' share of a step is measured against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/document.h"
#include "port/quiet_port.h"
#include "runner_scene.h"
#include "runtime/headless_run.h"
#include "step_times.h"

namespace ztr::bench {

constexpr int kScriptInstances = 5000;

// The lists every block carries (one list object each, so they are prepared once).
inline const char* const kScriptStressLists = R"({
  "tml": [[1, [
    [3.25, "t", 0, [1, [25, 0, "t"], [35, [3, [25, 0, 1], 3]]]],
    [3.25, "n", 1, 1],
    [0.01, 0, 1],
    [3.25, "r", 0, [0, 0, 10]],
    [0.02, 0, 3],
    [0.01, 0, 0.5],
    [0.02, 0, 0]]]],
  "trg": [[1, [
    [0.04, 0, [[7.10, 1, "n", 2, 50], [7.37, 0, [0, 0, 1], 4, 0.5]],
      [[3.21, [5, [25, 0, "n"], 10], 1, 1]],
      [[3.25, "e", 1, [3, [25, 0, "r"], 0.5]]]],
    [0.04, 0, [[7.10, 0, "r", 1, 5]],
      [[3.25, "hi", 0, [1, [25, 0, "r"], [25, 0, 2]]], [3.21, 10, 0, [25, 0, "hi"]]]]]]]
})";

inline data::PreparedGame scriptStressGame(int instances = kScriptInstances, bool scripts = true) {
    data::GameDocument d = runnerStressDocument(0, instances);
    if (scripts) {
        const data::PropertyValue lists = data::parseValue(kScriptStressLists);
        for (const auto& [key, value] : lists.record()) d._o[0].add.set(key, value);
    }
    return data::prepareGame(std::move(d));
}

// The stress room and the same room without scripts, stepped in turn (so both see the same
// machine load). Timed steps keep their microseconds; `scripting` is each scripted step less
// the plain step beside it: the scripting phases' part of a step.
class ScriptStressRun {
public:
    explicit ScriptStressRun(int instances = kScriptInstances)
        : scripted_(scriptStressGame(instances), port_, 1), plain_(scriptStressGame(instances, false), port_, 1) {
        ready_ = scripted_.begin(0) && plain_.begin(0);
    }
    bool ready() const { return ready_; }

    void steps(int count, bool timed) {
        for (int i = 0; i < count && ready_; ++i) {
            auto t0 = Clock::now();
            scripted_.steps(1);
            const double a = microsSince(t0);
            t0 = Clock::now();
            plain_.steps(1);
            const double b = microsSince(t0);
            if (!timed) continue;
            scripted.push_back(a);
            plain.push_back(b);
            scripting.push_back(a - b);
        }
    }
    // Whether the scripted game still runs (a script error would have stopped it).
    bool running() { return scripted_.runner().world().run != 0; }
    uint64_t stateHash() const { return scripted_.stateHash(); }

    std::vector<double> scripted, plain, scripting;

private:
    QuietPort port_;
    HeadlessRun scripted_, plain_;
    bool ready_ = false;
};

}  // namespace ztr::bench
