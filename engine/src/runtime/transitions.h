// Room changes: warps, the transition countdown and its overlay effects (spin, iris, tiles),
// the fade and the restart key.
#pragma once

#include <string>

#include "runtime/world.h"

namespace ztr {

// A transition effect on the overlay: it draws on the overlay canvas and moves once per step.
struct Effect {
    explicit Effect(std::string c) : colour(std::move(c)) {}
    virtual ~Effect() = default;
    // One step; true when the effect has ended (the overlay is cleared then).
    virtual bool move() = 0;
    virtual void draw(World& w) = 0;
    // The arriving half starts (iris and wipe open again).
    virtual void open(World&) {}
    std::string colour;
};

// Starts a room change. target: 1 the next room, 0 this room, else a room id (one that names
// no room is ignored). Nothing happens while another transition runs.
void warp(World& w, double target, const data::PropertyList& params = {}, double x = 0, double y = 0,
          bool save = false);
// The same into room `index` of the game.
void warpToRoom(World& w, int index, const data::PropertyList& params = {}, double x = 0, double y = 0,
                bool save = false);

// The step's controls phase: the restart key (F2) in a game room, then the countdown of the
// transition under way, performed when it reaches 0.
void stepTransition(World& w);

// The step's effect phase: moves the overlay effect; an ended one is dropped.
void moveEffect(World& w);

}  // namespace ztr
