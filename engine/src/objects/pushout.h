// The two generic reactions of non-player objects to what they touch: push-out (stay out of
// given classes: moved back and slowed, resolved in rounds) and bounce.
#pragma once

#include <cstdint>
#include <vector>

#include "objects/collider.h"

namespace ztr {

class Collisions;


// Turns push-out on for o with the given classes (an empty list turns it off).
void setStayOut(Collider& o, std::vector<uint16_t> classes, double bounce);

// The Runner's push-out bookkeeping for one step: participants, the resolution queue and
// the objects finished this step.
class PushOut {
public:
    static constexpr int kMaxRounds = 256;

    explicit PushOut(Collisions& col) : col_(col) {}

    // An object's per-frame collision step when it stays out of classes.
    void colli(Collider& o);
    // The contact pass of one participant against everything it touches now.
    void contactPass(Collider& o);
    // Resolution rounds after all collision steps; returns the number of rounds run.
    int resolve();

    const std::vector<Collider*>& queue() const { return colS_; }
    const std::vector<Collider*>& participants() const { return colT_; }

private:
    Collisions& col_;
    std::vector<Collider*> colT_;   // participants, in order of their collision steps
    std::vector<Collider*> colS_;   // resolution queue
    std::vector<Collider*> done_;   // finished this step
    std::vector<Collider*> hits_;   // scratch for all-hits queries
};

// An object's per-frame collision step when it bounces off the classes in its `bcO`.
void bounce(Collisions& col, Collider& o);

}  // namespace ztr
