// View: the camera. Each step it follows an object inside the room's frames, smooths, scales,
// turns and shakes, and yields the camera centre for the renderer, the view bounds effects
// cull against, and the activation area that decides which instances take part in a step.
#pragma once

#include <limits>
#include <optional>

#include "base/numbers.h"

namespace ztr {

// What the View reads of an object it follows, locks on or takes scale/angle from. Objects
// implement it; the View holds plain pointers, so the Runner must clear a reference (or keep
// the object alive) before an object's memory goes.
class ViewTarget {
public:
    virtual ~ViewTarget() = default;
    virtual double viewX() const = 0;
    virtual double viewY() const = 0;
    virtual double viewScaleX() const = 0;  // scx
    virtual double viewAngle() const = 0;  // degrees
    virtual bool viewDestroyed() const = 0;
};

// The room keys the View reads (room record keys `w`, `h`, `vM`, `vW`, `vH`, `vS`, `vMW`,
// `vMH`, `vSm`); the Runner fills it from the room being built.
struct ViewRoom {
    double w = 800, h = 608;
    int vM = 0;
    double vW = 800, vH = 608, vS = 1, vMW = 0, vMH = 0;
    std::optional<double> vSm;  // absent: 10
};

class View {
public:
    static constexpr double kWidth = 800, kHeight = 608, kHalfW = 400, kHalfH = 304;
    static constexpr double kInf = std::numeric_limits<double>::infinity();

    // rng is the Runner's seeded generator (shakes replay exactly); documentVersion picks the
    // shake rule (below 10: both axes together).
    View(SeededRandom& rng, int documentVersion) : rng_(rng), version_(documentVersion) {}

    void init(const ViewRoom& room, ViewTarget* player);
    // One step; snap places without smoothing. True when the activation area was recomputed.
    bool update(bool snap = false);
    // Screen point to room point.
    void guiXY(double sx, double sy, double& rx, double& ry) const;

    double s = 1, a = 0;
    double x = kHalfW, y = kHalfH;
    double cameraX = kHalfW, cameraY = kHalfH;
    ViewTarget* fO = nullptr;
    double fX = 0, fY = 0;
    ViewTarget* O = nullptr;
    ViewTarget* sO = nullptr;
    ViewTarget* aO = nullptr;
    double sT = 0, sD = 0, aT = 0, aD = 0;
    double fW = kWidth, fH = kHeight;
    double mW = 0, mH = 0;
    double sM = 10;
    double sX = 0, sY = 0, dDX = 0, dDY = 0;
    double dX = 0, dY = 0;
    double rH = kHalfW, rV = kHalfH;
    double L = 0, T = 0, R = 0, B = 0;
    double AL = 0, AT = 0, AR = 0, AB = 0;

    // Frame bounds of the last update (what the activation area is built from).
    double frameLeft() const { return fl_; }
    double frameTop() const { return ft_; }
    double frameRight() const { return fr_; }
    double frameBottom() const { return fb_; }

private:
    SeededRandom& rng_;
    int version_;
    ViewRoom room_;
    double fl_ = 0, ft_ = 0, fr_ = 0, fb_ = 0;
    double lastS_ = std::numeric_limits<double>::quiet_NaN();
    double lastA_ = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace ztr
