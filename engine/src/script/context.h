// The narrow view of the game that handlers get: the running instance's surroundings in the
// World, never the Runner. Each accessor is a door a handler may use; a handler that needs
// something else asks for a new door here rather than for the World.
#pragma once

#include "runtime/world.h"

namespace ztr::script {

struct Exec;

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
    // Counter i (0 to 9999; 0 when never set).
    double counter(size_t i) const { return w_.counter[i]; }
    // The page, for sounds, notices and text elements.
    PagePort& port() { return w_.port; }

    // The walk of a list that is running (the program, the expression scope, the instance's
    // script state), for handlers that evaluate arguments; null outside one.
    Exec* exec() const { return exec_; }
    void setExec(Exec* x) { exec_ = x; }
    // How deep trigger runs are nested now, over every instance.
    uint32_t& triggerNesting() { return w_.triggerNesting; }
    // Stops the game with the loop error of `kind` charged to `o` (ends the frame's work).
    [[noreturn]] void loopError(const Instance& o, int kind, double a = 0, double b = 0) { mE(w_, &o, kind, a, b); }
    // Stops the game with an expression error charged to `o`.
    [[noreturn]] void expressionError(const Instance& o, const std::string& text) { eEE(w_, text, &o); }

private:
    World& w_;
    Exec* exec_ = nullptr;
};

}  // namespace ztr::script
