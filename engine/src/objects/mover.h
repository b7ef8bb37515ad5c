// Mover: position and velocity, kept consistent in two forms (h_, v_) and (spd, dir).
// GroupPoint: a bare movable point carrying a group member's position inside its group, with
// movement slots of its own (a member's movement actions move its point).
//
// Replays reproduce only if every setter computes the same numbers in the same order, so the
// only-if-changed tests and the order of assignments below are behaviour, not style.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>

namespace ztr {

namespace script {
struct Motion;
}

// d brought into [0, 360) by whole turns.
double normalizeDeg(double d);

// Mover's `dir`, read like a plain double. A setter that derives the direction from a vector
// leaves the vector here, and its arc tangent is taken at the first read: a mover that sets
// its velocity every frame seldom has its direction read in between. A read gives, to the bit,
// what working it out at the write would have stored. The vector's x is NaN once the value is
// known (a vector with a NaN x is worked out at once): no flag, so a write stores two numbers.
class LazyDirection {
public:
    LazyDirection() = default;
    operator double() const {
        if (x_ == x_) resolve();
        return d_;
    }
    LazyDirection& operator=(double d) {
        d_ = d;
        x_ = kKnown;
        return *this;
    }
    // The direction of (x, y) by ztr::dir, worked out when next read.
    void of(double x, double y) {
        x_ = x;
        y_ = y;
        if (x != x) resolve();
    }

private:
    static constexpr double kKnown = std::numeric_limits<double>::quiet_NaN();
    void resolve() const;
    mutable double x_ = kKnown, y_ = 0;  // the vector, while the value is not worked out
    mutable double d_ = 0;
};

class Mover {
public:
    Mover(double x0, double y0) : x(x0), y(y0) {}
    virtual ~Mover() = default;
    Mover(const Mover&) = delete;
    Mover& operator=(const Mover&) = delete;

    double x, y;
    double h_ = 0, v_ = 0;   // pixels per frame, v_ > 0 downwards
    double spd = 0;          // |(h_, v_)|, except that setSpd may store a negative value
    LazyDirection dir;       // degrees, [0, 360)
    double hacc = 0, vacc = 0, acc = 0;

    // Position setters; subclasses add what a move implies (stale box, moved flag, redraw).
    virtual void setX(double v) { x = v; }
    virtual void setY(double v) { y = v; }

    void setH(double h);                    // $h_
    void setV(double v);                    // $v_
    // setH(h) then setV(v) in one write: the same fields to the bit, with the speed and
    // direction worked out once when setV's would replace setH's.
    void setHThenV(double h, double v);
    void setHV(double h, double v);         // $hvspd
    void setHVForce(double h, double v);    // $hvspd without the only-if-changed test
    void setSpd(double s);                  // $spd
    void setDir(double d);                  // $dir
    void setSd(double s, double d);         // $Sd
    void setDspd(double dx, double dy, double s);  // $dspd
    void applyAcc();                        // $aA
};

// The movement slots (`MOV`): one movement function number per slot and a mask of the filled
// ones, so an empty routine costs one test. script/movement.h has the numbers and the routine.
struct MovementSlots {
    static constexpr int kSlots = 10;
    std::array<uint8_t, kSlots> fn{};
    uint16_t filled = 0;
};

class GroupPoint : public Mover {
public:
    GroupPoint(double x0, double y0);
    ~GroupPoint() override;
    bool m_ = false;  // moved since the group last placed its member
    // Its movement: a member's movement actions fill these and the member's move step runs
    // them after its own (script/movement.h); the state is made at the first such action.
    MovementSlots MOV;
    std::unique_ptr<script::Motion> motion;

    void setX(double v) override {
        if (v != x) { x = v; m_ = true; }
    }
    void setY(double v) override {
        if (v != y) { y = v; m_ = true; }
    }
};

}  // namespace ztr
