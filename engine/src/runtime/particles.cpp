/*
 * Adds particles to the World's layers, bringing the layer number into range first (12 becomes 11,
 * -3 becomes 0) and marking the layer for redraw when a particle was made.
 */
#include "runtime/particles.h"

#include <algorithm>

#include "runtime/world.h"

namespace ztr {

namespace {

Layer& layerOf(World& w, int dep) { return w.L[size_t(std::clamp(dep, 0, kLayers - 1))]; }

}  // namespace

Particle& makeParticle(World& w, double x, double y, const SpriteInfo* s, int dep) {
    Layer& l = layerOf(w, dep);
    Particle& p = l.e.push(x, y, s, l.i);
    l.upd = true;
    return p;
}

Particle* copyAsParticle(World& w, const GameObject& o, bool force) {
    // The player is tested first, so it takes kPlayerLayer whatever else it derives from.
    const BuiltinObject* b = dynamic_cast<const Player*>(&o) ? nullptr : dynamic_cast<const BuiltinObject*>(&o);
    Layer& l = layerOf(w, b ? b->dep : kPlayerLayer);
    Particle* p = Particle::from(l.e, o, &w.prep.shS.info, force);
    if (p) l.upd = true;
    return p;
}

}  // namespace ztr
