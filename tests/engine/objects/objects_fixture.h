// Small builders for object tests: boxes, masked sprites and a grid-backed room.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "objects/collider.h"
#include "objects/collision.h"

namespace ztr::test {

// A collider with an unscaled box of size bw x bh whose origin lies (bl, bt) inside it.
inline std::unique_ptr<Collider> box(double x, double y, double bw, double bh, double bl = 0,
                                     double bt = 0) {
    auto o = std::make_unique<Collider>(x, y);
    o->_w = bw;
    o->_h = bh;
    o->setSize(bw, bh);
    o->boxL = bl;
    o->boxT = bt;
    o->cB();
    o->xp = x;
    o->yp = y;
    o->Bp = o->B;
    return o;
}

inline void setScale(Collider& o, double sx, double sy) {
    o.scx = sx;
    o.scy = sy;
    o.setSize(sx * o._w, sy * o._h);
    o.calc = false;
    o.cB();
}

inline void setAngle(Collider& o, double a) {
    o.setAng(a);
    o.calc = false;
    o.cB();
}

// A one-frame sprite whose box mask is drawn as rows of '#' (set) and '.' (clear).
inline SpriteInfo maskSprite(const std::vector<std::string>& rows, int type = 1) {
    SpriteInfo s;
    s.i = type;
    s.boxW = s.w = static_cast<double>(rows[0].size());
    s.boxH = s.h = static_cast<double>(rows.size());
    s.px = true;
    s.frames = {0};
    PixelMask m;
    m.resize(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            m.set(static_cast<int>(r * rows[0].size() + c), rows[r][c] == '#');
    s.mask.push_back(std::move(m));
    return s;
}

inline void useSprite(Collider& o, const SpriteInfo& s) {
    o.spr = &s;
    o.setPx(s.px);
    o.calc = false;
    o.cB();
}

}  // namespace ztr::test
