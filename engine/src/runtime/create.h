// Instances made from prepared records: the ones a room places when it is entered and the ones
// actions create during play. Both are built the same way; they differ in when they join their
// layer, when their scripts start and which guards apply.
#pragma once

#include <memory>

#include "runtime/world.h"

namespace ztr {

// Built but not yet in a layer: constructed at (x, y) in `layer`, the record's fields copied,
// the sprite and the common initialisation, then its scripts set up (timelines, triggers,
// counters and the phase bits they need).
std::unique_ptr<BuiltinObject> buildInstance(World& w, const InstanceRecord& rec, double x, double y, int layer);

// After it joined its layer: its collision classes, and a place in the collision grid when it
// can touch anything (the group controller and text boxes have no box). Registering outside
// the room destroys it, so its scripts and handle are there first.
void registerInstance(World& w, BuiltinObject& o, const InstanceRecord& rec);

// An instance created by an action of `by`, in order: built, its creation list run, counted
// into its layer (more than 9,999 creations into one layer between two passes over it stop
// the game with the loop error of kind 2 against the new instance), active at once when the
// layer is ready (so a later layer's instance runs this step's later phases), registered, then
// its creation hook (initial variables, create triggers). Creations nested in creations more
// than kCreationNesting deep stop the game with kind 2 charged to `by`, before the stack can
// run out. `link` ties the two: 1 the new instance joins the creator's marked instances, 2 the
// creator becomes the new instance's only marked one (set before its creation list runs; the
// creator's list takes the new one as soon as it has its handle, as it joins its layer).
// Returns the new instance, which may already be destroyed.
BuiltinObject& createInstance(World& w, const InstanceRecord& rec, double x, double y, int layer, const BuiltinObject& by,
                              int link = 0);

inline constexpr uint32_t kCreationNesting = 1000;
inline constexpr int kCreationsPerPass = 9999;

}  // namespace ztr
