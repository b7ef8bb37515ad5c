/*
 * Both layouts loop over doubles and hand each point straight to the callback: the circle computes
 * every point afresh, while the polygon walks from the first corner.
 */
#include "objects/patterns.h"

#include "base/dmath.h"

namespace ztr {

void circle(const PointSink& fn, double n, double r, double start) {
    for (double k = 0; k < n; ++k) {
        const double a = start + k * 360 / n;
        fn(dm::cosDeg(a) * r, -dm::sinDeg(a) * r, a);
    }
}

void polygon(const PointSink& fn, double sides, double perSide, double r, double start) {
    double px = dm::cosDeg(start) * r, py = -dm::sinDeg(start) * r;
    // With sides 4, perSide 2 and r 100, a step is about 70.7, half of the 141.4 side.
    const double step = 2 * dm::sinDeg(180 / sides) * r / perSide;
    for (double e = 0; e < sides; ++e) {
        const double q = 90 + start + (e + 0.5) * 360 / sides;
        const double sx = dm::cosDeg(q) * step, sy = dm::sinDeg(q) * step;
        for (double j = 0; j < perSide; ++j) {
            fn(px, py, q);
            px += sx;
            py -= sy;
        }
    }
}

}  // namespace ztr
