/*
 * Turns the followed point into a camera centre once a step. init lays out the room's frames;
 * update then works in a fixed order of scale and angle, follow point, frame, smoothed centre,
 * shake, extents and activation area, since each stage reads what earlier ones left in the
 * members. guiXY applies the same centre, scale and angle to a screen point.
 */
#include "render/view.h"

#include <algorithm>
#include <cmath>

#include "base/dmath.h"

namespace ztr {

namespace {
// When lo is above hi the result is lo, so margins that eat the whole room put the point on the
// near margin.
double clampTo(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

void View::init(const ViewRoom& room, ViewTarget* player) {
    room_ = room;
    s = 1;
    a = 0;
    x = kHalfW;
    y = kHalfH;
    dX = dY = 0;
    mW = mH = 0;
    sM = room.vSm.value_or(10);
    O = sO = aO = nullptr;
    // Mode 1 makes the room one frame, mode 2 uses the room's own frame size capped to what the
    // margins leave, and other modes page by full screens.
    if (room.vM == 1) {
        fW = room.w;
        fH = room.h;
    } else if (room.vM == 2) {
        fW = std::min(room.vW, room.w - 2 * room.vMW);
        fH = std::min(room.vH, room.h - 2 * room.vMH);
        s = room.vS;
        mW = room.vMW;
        mH = room.vMH;
    } else {
        fW = kWidth;
        fH = kHeight;
    }
    fO = player;
    sX = sY = dDX = dDY = 0;
    sT = sD = aT = aD = 0;
}

bool View::update(bool snap) {
    if (sO) {
        s = clampTo(sO->viewScaleX(), 0.1, 2);
    } else if (sT > 0) {
        // Counts down only while no object supplies the scale: 5 steps of 0.1 take 1 to 1.5.
        sT -= 1;
        s += sD;
    }
    if (aO) {
        a = aO->viewAngle();
    } else if (aT > 0) {
        aT -= 1;
        a += aD;
    }
    const double hw = kHalfW * s, hh = kHalfH * s;

    if (fO && fO->viewDestroyed()) {
        fO = nullptr;  // the follow point keeps its last value
    } else if (fO) {
        fX = fO->viewX();
        fY = fO->viewY();
    } else if (snap) {
        fX = hw;
        fY = hh;
    }

    if (O) {
        x = O->viewX();
        y = O->viewY();
        // Inverted infinite bounds make every edge test below see the view outside its frame, so
        // the activation area is not cut to a frame.
        fl_ = ft_ = kInf;
        fr_ = fb_ = -kInf;
    } else {
        const double cw = std::min(fW / 2, hw), ch = std::min(fH / 2, hh);
        // 1e-7 keeps a point on the far edge inside the last frame.
        const double u = clampTo(fX, mW, room_.w - mW - 1e-7);
        const double v = clampTo(fY, mH, room_.h - mH - 1e-7);
        // A frame of no size (margins eating the whole room) is one frame at the margin,
        // not a division by zero that would send the camera to NaN.
        fl_ = (fW > 0 ? std::floor((u - mW) / fW) * fW : 0) + mW;
        ft_ = (fH > 0 ? std::floor((v - mH) / fH) * fH : 0) + mH;
        fr_ = std::min(fl_ + fW, room_.w - mW);
        fb_ = std::min(ft_ + fH, room_.h - mH);
        double xLo, xHi, yLo, yHi;
        // In a room 1000 wide with frames of 800, the last frame is 800 to 1000; at scale 1 its
        // centre is 900 and its bounds widen to 500 and 1300.
        if (fl_ + cw > fr_ - cw) {  // frame narrower than the view: one centre
            const double m = (fl_ + fr_) / 2;
            xLo = xHi = m;
            fl_ = m - cw;
            fr_ = m + cw;
        } else {
            xLo = fl_ + cw;
            xHi = fr_ - cw;
        }
        if (ft_ + ch > fb_ - ch) {
            const double m = (ft_ + fb_) / 2;
            yLo = yHi = m;
            ft_ = m - ch;
            fb_ = m + ch;
        } else {
            yLo = ft_ + ch;
            yHi = fb_ - ch;
        }
        const double tx = clampTo(fX, xLo, xHi), ty = clampTo(fY, yLo, yHi);
        if (snap || sM == 0) {
            x = tx;
            y = ty;
        } else {
            // Closes 1/k of the distance each step, a tenth at scale 1 and sM 10; k of at least 1
            // prevents overshoot. The clamp then pulls the centre into a newly entered frame at
            // once.
            const double k = std::max(1.0, dm::exp(s - 1) * sM);
            x = clampTo(x + (tx - x) / k, xLo, xHi);
            y = clampTo(y + (ty - y) / k, yLo, yHi);
        }
    }

    // The number of draws from the shared generator differs between the two rules, so merging them
    // would change replays.
    if (version_ < 10) {
        if (sX > 0 || sY > 0) {
            dX = rng_.rand(-sX, sX);
            dY = rng_.rand(-sY, sY);
            sX -= dDX;
            sY -= dDY;
        }
    } else {
        if (sX > 0) {
            dX = rng_.rand(-sX, sX);
            sX -= dDX;
        }
        if (sY > 0) {
            dY = rng_.rand(-sY, sY);
            sY -= dDY;
        }
    }

    if (s < 1) {
        cameraX = x + dX;
        cameraY = y + dY;
    } else {
        cameraX = roundHalfUp(x + dX);
        cameraY = roundHalfUp(y + dY);
    }

    // The NaN start values compare unequal to everything, which forces the first computation. The
    // extents are the upright box around the turned view: 304 by 400 at scale 1 and 90 degrees.
    if (s != lastS_ || a != lastA_) {
        const double c = dm::cosDeg(a), n = dm::sinDeg(a);
        rH = std::max(std::fabs(c * hw + n * hh), std::fabs(c * hw - n * hh));
        rV = std::max(std::fabs(c * hh - n * hw), std::fabs(c * hh + n * hw));
        lastS_ = s;
        lastA_ = a;
    }
    L = cameraX - rH;
    T = cameraY - rV;
    R = cameraX + rH;
    B = cameraY + rV;

    // Rebuilt only when the view comes within 16 of an edge. The cut at 32 outside the frame still
    // leaves that 16 for a view up to 16 beyond it, so a resting camera does not rebuild every
    // step.
    if (snap || L - 16 < AL || T - 16 < AT || R + 16 > AR || B + 16 > AB) {
        AL = L < fl_ - 16 ? L - 192 : std::max(fl_ - 32, L - 192);
        AT = T < ft_ - 16 ? T - 192 : std::max(ft_ - 32, T - 192);
        AR = R > fr_ + 16 ? R + 192 : std::min(fr_ + 32, R + 192);
        AB = B > fb_ + 16 ? B + 192 : std::min(fb_ + 32, B + 192);
        return true;
    }
    return false;
}

void View::guiXY(double sx, double sy, double& rx, double& ry) const {
    // At scale 1 and angle 90, a point 100 below the screen centre gives the camera's x plus 100
    // and its y unchanged.
    const double r = (sx - kHalfW) * s, q = (sy - kHalfH) * s;
    const double c = dm::cosDeg(a), n = dm::sinDeg(a);
    rx = cameraX + r * c + q * n;
    ry = cameraY + q * c - r * n;
}

}  // namespace ztr
