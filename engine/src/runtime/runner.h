// Runner: the life of a running game. It prepares the game once, starts it, runs one fixed step
// per call of `main` (the page's 20 ms timer) as an ordered list of phases, and draws retained in
// `draw` (the page's display-frame callback). The game's state is the World; what changes it
// lives in files by concern (prepare, room_entry, transitions, music, draw, state_hash).
// docs/runtime.md has the step's phases and the page boundary.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/game.h"
#include "port/page_port.h"
#include "runtime/draw.h"
#include "runtime/key_state.h"
#include "runtime/prepare.h"
#include "runtime/resource_load.h"
#include "runtime/world.h"

namespace ztr {

class SpriteBatch;

class Runner {
public:
    // The Runner shares the page's seeded generator and key state (one of each per page).
    Runner(data::PreparedGame game, PagePort& port, SeededRandom& rng, KeyState& keys);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // The renderer the Runner draws with; null draws nothing (headless runs).
    void setRenderer(SpriteBatch* batch) { drawer_.setBatch(batch); }
    // Preparation: sprites, rooms, the resource count (music addressed below dataUrl). False
    // when the game cannot be prepared (the page was told through resourceFailed).
    bool init(const std::string& dataUrl = "");
    // Completion once every counted resource is in: the renderer is initialised and the player
    // sheets split. False when the renderer cannot start (message 90 was shown).
    bool ready();
    // Starts (again) in `room` (-1: continue, which without save state means room 0). In
    // memory-only mode the save state comes from the page's memory save and nothing goes to the
    // save database; `record` keeps a recording of the play; with replay entries the start plays
    // them from entry `replayIndex` instead (never recording).
    // Outside memory-only mode the save database is asked first: when the page answers later
    // the start returns with `waiting()` and goes on in `saveFound` (no step runs meanwhile).
    void start(int room = 0, bool memoryOnly = false, bool record = true, data::PropertyList replay = {},
               int replayIndex = 0);
    bool waiting() const { return world_.lookupTicket != 0; }
    // The slot lookup's answer for start `ticket` (World::lookupTicket): the game's slots as a
    // JSON list, or an error. An answer for another start is dropped.
    void saveFound(int ticket, std::string_view slotsJson, std::string_view error);
    // One step. A fatal script error ends it (and the run) without escaping.
    void main();
    // The display-frame callback.
    void draw();
    // Stops the run: no step timer, no frame request.
    void end();
    // Pauses or resumes (rooms without `cP` cannot pause outside a replay).
    void pause();
    // The step period in ms; other periods than 20 only while a replay plays.
    double spd() const { return world_.period; }
    void setSpd(double ms);
    // Seeks a replay to its room entry k: comes with replays (nothing happens yet).
    void rep(int /*k*/) {}

    // The game's state, for the page's bindings, tools and tests.
    World& world() { return world_; }
    const World& world() const { return world_; }
    const data::PreparedGame& game() const { return game_; }
    // Prepared rooms and sprites (for tools and tests).
    const PreparedRoom& preparedRoom(size_t i) const { return prep_.rooms.at(i); }
    const PoolSprite* sprite(const std::string& key) const { return prep_.sprite(key); }
    // Gradient pictures rendered at preparation (one per mode and gradient text).
    const std::vector<std::shared_ptr<const Bitmap>>& pictures() const { return prep_.pictures; }
    // Frames rendered so far (what the steps redrew).
    size_t renderedFrames() const { return drawer_.renders(); }
    uint64_t stateHash() const { return ztr::stateHash(world_); }

private:
    void phase(const char* name) {
        if (world_.trace) world_.trace->push_back(name);
    }
    void step();
    void clockPhase(int type);
    void enterFirst();

    // Member order matters: the World refers to the game, the preparation and the load.
    data::PreparedGame game_;
    PagePort& port_;
    KeyState& keys_;
    ResourceLoad load_;
    Prepared prep_;
    World world_;
    Drawer drawer_;

    bool newStep_ = false;      // a step ran since the last frame was drawn
    bool framePending_ = false;  // a display frame is requested
    double prevStep_ = 0;        // the page clock at the previous step (ms)
    std::optional<std::array<bool, 3>> shiftAtPause_;  // Shift's flags when the pause began
    bool pauseMusic_ = false;    // the pause faded the music down
    int startRoom_ = 0;          // the room the start under way enters (-1 the save's)
};

}  // namespace ztr
