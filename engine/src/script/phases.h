// The scripted part of an instance's life in the running game: what its phase hooks run (begin
// step, timelines, step, end step), its start in a room (creation list, then the creation hook)
// and its destruction triggers. Each call builds the walk (context, program, the instance's
// expression scope) on the stack; an instance without scripts costs one test.
#pragma once

#include "runtime/world.h"
#include "script/program.h"

namespace ztr::script {

void beginStep(World& w, Instance& o);
void timelines(World& w, Instance& o);
void step(World& w, Instance& o);
void endStep(World& w, Instance& o);
// The scripts' part of the move step: contact states age when the instance tests collisions or
// moves its collision footprint.
void move(World& w, Instance& o);

// A placed instance's start once the room's instances are built: its scripts' state, the
// creation list, then the initial variables and the create triggers.
void setUpScripts(World& w, Instance& o, uint32_t behaviour);
void start(World& w, Instance& o);

}  // namespace ztr::script
