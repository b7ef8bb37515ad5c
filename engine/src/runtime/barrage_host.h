// The barrage in the running game: its frame of movement over the World, and joining it
// under the limit.
#pragma once

#include "objects/barrage.h"

namespace ztr {

struct World;

// After the push-out rounds: every bullet moves one frame against the room and the view as
// they stand, destroyed ones leave the list, and layer 7 is redrawn when there were bullets.
void moveBarrage(World& w);

// `init`: joins the list, or, when it already holds kCapacity bullets, stops the game with the
// barrage limit's message (the step ends by FatalScriptError).
BarrageHandle joinBarrage(World& w, BarrageBullet b);

}  // namespace ztr
