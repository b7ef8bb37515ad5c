#include "objects/mover.h"

#include <cmath>

#include "base/dmath.h"
#include "base/numbers.h"

namespace ztr {

double normalizeDeg(double d) {
    double r = std::fmod(d, 360.0);
    if (r < 0) {
        r += 360;
        // A tiny negative angle rounds up to a full turn; keep the range half-open.
        if (r >= 360) r = 0;
    }
    return r;
}

void LazyDirection::resolve() const {
    d_ = ztr::dir(x_, y_);
    x_ = kKnown;
}

void Mover::setH(double h) {
    if (h == h_) return;
    h_ = h;
    if (v_ != 0) {
        spd = dm::sqrt(h * h + v_ * v_);
        dir.of(h, v_);
    } else {
        spd = std::fabs(h);
        if (h != 0) dir = h < 0 ? 180 : 0;
    }
}

void Mover::setV(double v) {
    if (v == v_) return;
    v_ = v;
    if (h_ != 0) {
        spd = dm::sqrt(h_ * h_ + v * v);
        dir.of(h_, v);
    } else {
        spd = std::fabs(v);
        if (v != 0) dir = v < 0 ? 90 : 270;
    }
}

void Mover::setHThenV(double h, double v) {
    // setV rewrites both speed and direction unless it leaves the velocity at rest.
    if (v != v_ && (h != 0 || v != 0)) {
        if (h != h_) h_ = h;
        setV(v);
        return;
    }
    setH(h);
    setV(v);
}

void Mover::setHV(double h, double v) {
    if (h == h_ && v == v_) return;
    setHVForce(h, v);
}

void Mover::setHVForce(double h, double v) {
    h_ = h;
    v_ = v;
    spd = dm::sqrt(h * h + v * v);
    if (spd != 0) dir.of(h, v);
}

void Mover::setSpd(double s) {
    if (s == spd) return;
    spd = s;
    double sn, cs;
    dm::sinCosDeg(dir, sn, cs);
    h_ = cs * s;
    v_ = -sn * s;
}

void Mover::setDir(double d) {
    if (d == dir) return;
    dir = normalizeDeg(d);
    if (spd != 0) {
        double sn, cs;
        dm::sinCosDeg(d, sn, cs);
        h_ = cs * spd;
        v_ = -sn * spd;
    }
}

void Mover::setSd(double s, double d) {
    if (s == spd && d == dir) return;
    spd = s;
    dir = normalizeDeg(d);
    double sn, cs;
    dm::sinCosDeg(d, sn, cs);
    h_ = cs * s;
    v_ = -sn * s;
}

void Mover::setDspd(double dx, double dy, double s) {
    if (dx == 0 && dy == 0) {
        spd = h_ = v_ = 0;
        return;
    }
    // Turned round for a negative speed (fleeing): that one is worked out at once.
    if (s < 0) dir = std::fmod(ztr::dir(dx, dy) + 180, 360.0);
    else dir.of(dx, dy);
    double len = dm::sqrt(dx * dx + dy * dy);
    h_ = s * dx / len;
    v_ = s * dy / len;
    spd = std::fabs(s);
}

void Mover::applyAcc() {
    if (acc < 0 && spd != 0) {
        // Braking scales the velocity toward zero and never reverses it.
        double k = (spd + acc * (spd > 0 ? 1 : -1)) / spd;
        if (k <= 0) {
            spd = h_ = v_ = 0;
        } else {
            spd *= k;
            h_ *= k;
            v_ *= k;
        }
    } else if (acc > 0) {
        setSpd(spd < 0 ? spd - acc : spd + acc);
    }
    if (hacc != 0 || vacc != 0) setHV(h_ + hacc, v_ + vacc);
}

}  // namespace ztr
