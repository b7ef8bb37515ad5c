// Ropes (kind 22): an end piece (frame 1) at the bottom and the segment (frame 0) repeated up
// to the top, the topmost cut to what is left; all in the rope's own unscaled frame.
#include "objects/builtin_object.h"
#include "render/sprite_batch.h"

namespace ztr {

void drawRope(const BuiltinObject& o, SpriteBatch& b) {
    if (o.hd || !o.spr || o.scx == 0 || o.scy == 0) return;
    const SpriteInfo& s = *o.spr;
    constexpr double kPiece = 32;
    b.setBlend(o.bm.value_or(s.m));
    const double ox = s.tx - o.sprX;
    if (const int32_t end = s.frame(1); end >= 0)
        b.drawSprite(end, o.x, o.y, ox, s.ty + o.len - kPiece, o.scx, o.scy, o.ang, o.al, o.rgb[0], o.rgb[1], o.rgb[2],
                     o.cbm);
    if (const int32_t seg = s.frame(0); seg >= 0) {
        // A length beyond any room would only queue pieces nobody sees.
        for (double piece = o.len - kPiece; piece > 0 && piece < 1e6; piece -= kPiece) {
            if (piece >= kPiece)
                b.drawSprite(seg, o.x, o.y, ox, s.ty + piece - kPiece, o.scx, o.scy, o.ang, o.al, o.rgb[0], o.rgb[1],
                             o.rgb[2], o.cbm);
            else
                b.drawSpriteRegion(seg, 0, kPiece - piece, s.w, piece, o.x, o.y, ox, s.ty, o.scx, o.scy, o.ang, o.al,
                                   o.rgb[0], o.rgb[1], o.rgb[2], o.cbm);
        }
    }
    b.setBlend(0);
}

}  // namespace ztr
