// The one headless run of a game, shared by `ztr run`, the page's state-hash check
// (core.runHeadless) and the runner benchmarks: a Runner over the prepared game with its own
// generator seeded with `seed` and no key pressed; init, ready, start(room) (the start runs the
// first step), then `steps` more steps; its state hash. Only the Runner's public life calls
// are used (constructor, init, ready, start, main, stateHash).
#pragma once

#include <cstdint>
#include <string>

#include "base/numbers.h"
#include "data/game.h"
#include "port/page_port.h"
#include "runtime/key_state.h"
#include "runtime/runner.h"

namespace ztr {

// A Runner with the generator and keys it runs on, for a run that is driven step by step (the
// benchmarks time the steps and draw between them).
class HeadlessRun {
public:
    HeadlessRun(data::PreparedGame game, PagePort& port, uint32_t seed);
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;

    // init, ready and start(room). False, and nothing started, when ready() fails (a renderer
    // set on the Runner that cannot start; without one it always succeeds).
    bool begin(int room);
    // `count` more steps (Runner::main).
    void steps(long count);
    uint64_t stateHash() const { return runner_.stateHash(); }
    // The Runner itself (to set a renderer before begin, or to draw between steps).
    Runner& runner() { return runner_; }

private:
    SeededRandom rng_;
    KeyState keys_;
    Runner runner_;
};

// The whole recipe: the state hash after start(room) and `steps` more steps.
uint64_t runHeadless(data::PreparedGame game, PagePort& port, uint32_t seed, int room, long steps);

// A state hash as 16 lowercase hexadecimal digits, as `ztr run` prints it and the page reports it.
std::string hashText(uint64_t hash);

}  // namespace ztr
