// The scripting stress room, shared by the native benchmark, the in-browser one and the
// no-allocation test: the runner benchmark's room of blocks (runner_scene.h), every block
// carrying the same scripts. A timeline evaluates a few expressions and sets variables every
// frame (waits, a counted loop inside a loop forever); a step trigger runs conditional blocks
// over 7.10 and 7.37 (an OR group, so draws depend on the variables) that write variables
// (3.25) and Counters (3.21). `scripts` false gives the same room without them, the baseline
// the scripting phases' share of a step is measured against.
#pragma once

#include "data/document.h"
#include "runner_scene.h"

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

}  // namespace ztr::bench
