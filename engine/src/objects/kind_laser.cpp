// Lasers (kind 11): an emitter (frame 0) and a beam (frame 1) stretched to the current length,
// the box height; an off laser has no height and touches nothing.
#include "objects/builtin_object.h"
#include "render/sprite_batch.h"

namespace ztr {

void drawLaser(const BuiltinObject& o, SpriteBatch& b) {
    if ((o.hd && !o.lso) || !o.spr || o.scx == 0 || o.scy == 0) return;
    const SpriteInfo& s = *o.spr;
    b.setBlend(o.bm.value_or(s.m));
    // Hiding hides the emitter only: a hidden beam that is on still shows (and still hurts).
    if (o.lso && s.h != 0) {
        if (const int32_t beam = s.frame(1); beam >= 0)
            b.drawSprite(beam, o.x, o.y, s.tx - o.sprX, s.ty, o.scx, o.h / s.h, o.ang, o.al, o.rgb[0], o.rgb[1],
                         o.rgb[2], o.cbm);
    }
    if (!o.hd) {
        if (const int32_t emitter = s.frame(0); emitter >= 0)
            b.drawSprite(emitter, o.x, o.y, s.tx - o.sprX, s.ty, o.scx, o.scy, o.ang, o.al, o.rgb[0], o.rgb[1],
                         o.rgb[2], o.cbm);
    }
    b.setBlend(0);
}

}  // namespace ztr
