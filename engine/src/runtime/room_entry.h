// Entering a room: the room's state reset, its instances built from the prepared records
// (`dec`), the player placed and given its state, the camera and the active lists set.
#pragma once

#include "runtime/world.h"

namespace ztr {

// Enters room `index`, the player at (x, y) ((0, 0): the room's start). An index outside the
// game, or before preparation, changes nothing.
void roomTo(World& w, int index, double x = 0, double y = 0);

// Fills the active lists: `full` rebuilds every layer (room entry); otherwise the instances of
// the camera's area are chosen anew in every layer but the screen layer.
void activate(World& w, bool full);

// Gives a new player of the current room its state: from the previous room's player (the
// World's `$p` while the new one is made), or `stored` (a replay entry's player state), or the
// room's settings and the save state.
void initPly(World& w, Player& p, const PlayerState* stored = nullptr);

}  // namespace ztr
