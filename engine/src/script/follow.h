// Followers: the Runner's sync list (`sL`). Objects that stick to the player, the view or a
// marked instance register themselves every frame (movement function 14, default behaviour 6);
// after the view has moved, each is re-placed from its follow target.
//
// Contract:
// - The list is emptied at the start of every step (`clearFollowers`) and holds handles: an
//   object swept between registering and re-placing is passed by.
// - Re-placing (`runFollowers`) reads each live object's follow target (movement.h's
//   FollowTarget, a swept instance yielding where it was last seen); an axis with an offset set
//   becomes target × factor + offset, an axis without one stays. A move refreshes its box and
//   place in the collision grid. A number display (kind 64) then shows its value
//   (objects/kind_number.h): a missing value, or an expression that fails, shows 0. Nothing
//   allocates once the list and the displays' texts have grown to their size.
#pragma once

#include "runtime/world.h"

namespace ztr::script {

void clearFollowers(World& w);
void registerFollower(World& w, GameObject& o);
void runFollowers(World& w);

}  // namespace ztr::script
