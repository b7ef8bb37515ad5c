// The one headless run of a game, shared by `ztr run`, the browser tests' module (runHeadless,
// runTrace), the runner benchmarks and the tests: a Runner over the prepared game with its own
// generator seeded with `seed` and its own keys; init, ready, start(room) (the start runs the
// first step), then `steps` more steps, each after the key events an input script gives it; its
// state hash. Only the Runner's public life calls are used (constructor, init, ready, start,
// main, stateHash). The page's `$R.feed` plays input scripts through the same InputFeed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/numbers.h"
#include "data/game.h"
#include "port/page_port.h"
#include "runtime/key_state.h"
#include "runtime/runner.h"

namespace ztr {

// One key event of an input script: before step `step`, the key of action `action` (an index
// in KeyState::kActions, one of the bindable ones) goes down or up.
struct InputEvent {
    long step = 0;
    int action = 0;
    bool down = false;
};

// An input script: lines `STEP ACTION down|up` (fields apart by spaces or tabs; STEP a whole
// number from 0, ACTION a bindable action name). Blank lines and lines starting with # say
// nothing. The events are in step order, one step's in the order of their lines.
struct InputScript {
    std::vector<InputEvent> events;
    int badLine = 0;     // the first bad line, counted from 1 (no events then); 0: all good
    std::string reason;  // why that line is bad
};
InputScript parseInputScript(std::string_view text);

// Plays a script's events step by step into the keys, as the page's key handlers would between
// two steps: key down or up (no repeat, no Ctrl) at the action's current binding.
class InputFeed {
public:
    InputFeed() = default;
    explicit InputFeed(std::vector<InputEvent> events) : events_(std::move(events)) {}
    // The events of the coming step, then the count moves on to the next step.
    void beforeStep(KeyState& keys);

private:
    std::vector<InputEvent> events_;
    size_t next_ = 0;  // the first event not yet played
    long step_ = 0;    // the coming step
};

class MemorySaveDb;

// A Runner with the generator and keys it runs on, for a run that is driven step by step (the
// benchmarks time the steps and draw between them). With a save database (the one behind the
// port), its write answers reach the World after the start and after each step, as the page
// answers between steps.
class HeadlessRun {
public:
    HeadlessRun(data::PreparedGame game, PagePort& port, uint32_t seed);
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;

    // init, ready and start(room). False, and nothing started, when ready() fails (a renderer
    // set on the Runner that cannot start; without one it always succeeds).
    bool begin(int room);
    // The key events of the steps after the start, counted from the next one (step 0).
    void feed(std::vector<InputEvent> events) { feed_ = InputFeed(std::move(events)); }
    void useSaves(MemorySaveDb* db) { saves_ = db; }
    // `count` more steps (Runner::main), each after its key events.
    void steps(long count);
    uint64_t stateHash() const { return runner_.stateHash(); }
    // The Runner itself (to set a renderer before begin, or to draw between steps).
    Runner& runner() { return runner_; }

private:
    SeededRandom rng_;
    KeyState keys_;
    InputFeed feed_;
    Runner runner_;
    MemorySaveDb* saves_ = nullptr;
};

// The whole recipe: the state hash after start(room) and `steps` more steps.
uint64_t runHeadless(data::PreparedGame game, PagePort& port, uint32_t seed, int room, long steps);

// What `ztr run` prints for a run with an input script, or the script's first bad line.
struct TraceOutput {
    std::string text;    // the trace lines when asked for, then the state hash line
    int badLine = 0;     // as InputScript (nothing ran then)
    std::string reason;
};
// The recipe with `input` (an input script) played into the steps after the start; with
// `trace`, after each of them one JSON line {"step":k,"x":X,"y":Y,"h_":H,"v_":V} (the player's
// position and speed in its own frame, numbers as the page's String() writes them), or
// {"step":k,"player":null} while there is no live player. `saves`: the save database behind
// `port`, whose answers the run delivers (HeadlessRun::useSaves).
TraceOutput runTrace(data::PreparedGame game, PagePort& port, uint32_t seed, int room, long steps,
                     std::string_view input, bool trace, MemorySaveDb* saves = nullptr);

// A state hash as 16 lowercase hexadecimal digits, as `ztr run` prints it and the page reports it.
std::string hashText(uint64_t hash);

}  // namespace ztr
