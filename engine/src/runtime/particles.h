// Particles in the running game: made in a layer of the World, and copies of its objects.
#pragma once

#include "objects/particle.h"

namespace ztr {

struct World;

// A particle at (x, y) showing `s`, appended to layer `dep` (brought into 0 to 11).
Particle& makeParticle(World& w, double x, double y, const SpriteInfo* s, int dep = 7);
// A particle that looks like `o`, in its layer (the player's is 7), or none (Particle::from).
Particle* copyAsParticle(World& w, const GameObject& o, bool force = false);

}  // namespace ztr
