#include "objects/drawable.h"

#include <algorithm>
#include <cmath>

#include "base/colour.h"
#include "base/dmath.h"

namespace ztr {

void Drawable::colourStep() {
    if (hslT > 0) {
        hsl[0] = std::fmod(hsl[0] + hslD[0] + 6, 6.0);
        hsl[1] += hslD[1];
        hsl[2] += hslD[2];
        color::y2r(rgb, hsl[0], hsl[1], hsl[2]);
        hslT -= 1;
    } else if (rgbT > 0) {
        for (int c = 0; c < 3; ++c) rgb[c] += rgbD[c];
        rgbT -= 1;
    }
}

void moveOxy(Drawable& o, double nx, double ny) {
    double e = (nx - o.sprX) * o.scx;
    double f = (ny - o.sprY) * o.scy;
    if (e == 0 && f == 0) return;
    o.sprX = nx;
    o.sprY = ny;
    if (o.ang == 0) {
        o.setX(o.x + e);
        o.setY(o.y + f);
    } else {
        double c = dm::cosDeg(o.ang), s = dm::sinDeg(o.ang);
        o.setX(o.x + (e * c + f * s));
        o.setY(o.y + (-e * s + f * c));
    }
}

}  // namespace ztr
