// The player's look on other objects: the pose sprites of an object's own sprite (its base name
// with a pose suffix, as action 1.15 and the player-look sync switch to them).
#pragma once

#include "objects/player.h"

namespace ztr {

struct World;

// The sprite named like `current` (its base name: a pose suffix dropped) with pose `pose`'s
// suffix, or the room player's idle pose when the game has none (null without a player sheet).
// Worked out once per sprite, then read from the World's cache.
const PoolSprite* posedSprite(World& w, const PoolSprite* current, Pose pose);

}  // namespace ztr
