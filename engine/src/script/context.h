// The narrow view of the game that handlers get: the running instance's surroundings in the
// World, never the Runner. Each accessor is a door a handler may use; a handler that needs
// something else asks for a new door here rather than for the World.
#pragma once

#include "runtime/world.h"

namespace ztr::script {

class Context {
public:
    explicit Context(World& w) : w_(w) {}

    // The seeded generator (draws in the order handlers run).
    SeededRandom& rng() { return w_.rng; }
    // Marks the layer of `o` for redrawing.
    void redraw(const Instance& o) { w_.L[size_t(o.dep)].upd = true; }
    // The player, or null when the room has none.
    PlayerFigure* player() { return w_.$p; }
    // The player's last known position ((0, 0) in a fresh room).
    double plyX() const { return w_.plyX; }
    double plyY() const { return w_.plyY; }
    // The page, for sounds, notices and text elements.
    PagePort& port() { return w_.port; }

private:
    World& w_;
};

}  // namespace ztr::script
