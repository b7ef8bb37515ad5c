// Point layouts shared by group arrangements and barrage emissions: points on a circle and
// along the sides of a regular polygon, handed one by one to a callback with the direction
// that belongs to each (the circle's angle, the polygon side's heading).
//
// Contract:
// - Points come in layout order; the counts are numbers as the data gives them, so a count of
//   2.5 lays out 3 points spaced as for 2.5, and a count that is not above 0 (or NaN) none.
// - The numbers (and their order of operations) are behaviour: a polygon's points are reached
//   by adding step vectors, as emissions always placed them, so they match bit for bit.
// - The callback is not stored; nothing is allocated. The caller bounds the counts.
#pragma once

#include <type_traits>

namespace ztr {

// Receives one point: (x, y) relative to the layout's centre, y downwards, and its direction.
class PointSink {
public:
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, PointSink>>>
    PointSink(F&& f)  // NOLINT(google-explicit-constructor): a lambda passes as it is
        : obj_(const_cast<void*>(static_cast<const void*>(&f))), call_([](void* o, double x, double y, double a) {
              (*static_cast<std::remove_reference_t<F>*>(o))(x, y, a);
          }) {}
    void operator()(double x, double y, double a) const { call_(obj_, x, y, a); }

private:
    void* obj_;
    void (*call_)(void*, double, double, double);
};

// `n` points on a circle of radius r, the first at angle `start` (degrees), evenly spaced
// counter-clockwise: (cos a·r, −sin a·r) with a = start + k·360/n; the direction is a.
void circle(const PointSink& fn, double n, double r, double start = 0);

// `perSide` points on each of `sides` sides of a regular polygon of radius r (centre to
// corner), the first corner at angle `start`. Each point is followed by a step of
// 2·sin(180/sides)·r/perSide along its side's heading q = 90 + start + (e + 0.5)·360/sides,
// which is the direction handed with it.
void polygon(const PointSink& fn, double sides, double perSide, double r, double start = 0);

}  // namespace ztr
