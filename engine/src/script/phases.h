// The scripted part of an instance's life in the running game: what its phase hooks run (begin
// step, timelines, step, end step), its start in a room (creation list, then the creation hook)
// and its destruction triggers. Each call builds the walk (context, program, the instance's
// expression scope) on the stack; an instance without scripts costs one test.
#pragma once

#include "runtime/world.h"
#include "script/program.h"

namespace ztr::script {

void beginStep(World& w, GameObject& o);
void timelines(World& w, GameObject& o);
void step(World& w, GameObject& o);
// The end step: an instance that moves its collision footprint records its previous position
// and box (`uPP`), then its end-step triggers run (`uWU`).
void endStep(World& w, GameObject& o);
// The move step: contact states age when the instance tests collisions or moves its collision
// footprint; its movement routine runs (slots, default behaviours: movement.h); then an
// instance with a movement routine that moved follows in the collision grid, or, when it is in
// no class of the grid, is destroyed once it lies outside the room (documents of version 3 and
// later; never a group member).
void move(World& w, GameObject& o);
// Its event n's list (`oev`), in a walk of its own; nothing without scripts or such a list.
void event(World& w, GameObject& o, size_t n);
bool hasEvent(const World& w, const GameObject& o, size_t n);
// Its destruction triggers, in order (BuiltinObject::destroy runs them through the World's table).
void destroyTriggers(World& w, GameObject& o);

// A placed instance's start once the room's instances are built: its scripts' state (with its
// record's default behaviour), the creation list, then the initial variables and the create
// triggers. Setting up reuses a state the object already holds (a bullet built anew keeps its
// buffers); default behaviours are installed on built-in objects only.
void setUpScripts(World& w, GameObject& o, uint32_t behaviour);
void start(World& w, GameObject& o);
// The two halves of a start, apart for an instance created during play (runtime/create.h):
// the creation list; the creation hook.
void runCreationList(World& w, GameObject& o);
void runCreationHook(World& w, GameObject& o);

}  // namespace ztr::script
