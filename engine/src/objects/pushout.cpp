/*
 * Keeps objects out of the classes they must not enter, and reflects those that bounce. Push-out
 * runs in two phases: `colli` enrols each participant and its contact pass only accumulates
 * corrections in the object's `StayOut`; `resolve`, run after all collision steps, applies them
 * and repeats the passes until no correction is queued or the round limit is hit. `resolve` also
 * empties the lists, so enrolment holds for one step. `bounce` is independent of this and corrects
 * its object at once.
 */
#include "objects/pushout.h"

#include <algorithm>
#include <cmath>

#include "base/numbers.h"
#include "objects/collision.h"

namespace ztr {

// Each call replaces the whole `StayOut`, dropping any pending correction, and an empty list frees
// it. That is why the loops in `resolve` test `out` again before using it.
void setStayOut(Collider& o, std::vector<uint16_t> classes, double bounce) {
    if (classes.empty()) {
        o.out.reset();
        return;
    }
    o.out = std::make_unique<StayOut>();
    o.out->outO = std::move(classes);
    o.out->outB = bounce;
}

namespace {

double sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Same sign keeps the larger push, opposite signs add.
void accumulate(double& acc, double p) {
    // With acc -3, a push of -5 gives -5 and one of -2 leaves -3, so two blocks of one wall don't
    // push twice; a push of 2 gives -1.
    if (acc * p > 0) {
        if ((p - acc) * p > 0) acc = p;
    } else {
        acc += p;
    }
}

// Smallest back-off along one axis that frees o from e, in half pixels; 0 when none
// within the trial distance. mA/mB are how far o's leading edges advanced relative to e.
double backOff(const Collider& o, const Collider& e, double mA, double mB, bool wasBefore,
               bool wasAfter, bool horizontal) {
    auto touches = [&](double d) {
        return horizontal ? o.meetOXY(-d, 0, e) : o.meetOXY(0, -d, e);
    };
    double i = 0;
    if ((mA > 0 || (mA == 0 && mB > 0)) && wasBefore) {
        // The trial reaches 2.5 pixels past the larger advance. If o still touches e there, this
        // side is given up and the opposite one may be tried.
        i = std::max(mA, mB) + 2.5;
        if (touches(i)) i = 0;
    }
    if (i == 0 && (mB < 0 || (mB == 0 && mA < 0)) && wasAfter) {
        i = std::min(mA, mB) - 2.5;
        if (touches(i)) i = 0;
    }
    if (i == 0) return 0;
    // Walks outward from 0.5 to the first free distance: if 0.5 to 1.5 touch and 2 is free, the
    // result is 2, signed like the advance. The caller negates it to push back.
    double s = sign(i), t = 0.5;
    while (t < std::fabs(i) && touches(t * s)) t += 0.5;
    return t * s;
}

bool staysOutOfAny(const Collider& e, const std::vector<uint16_t>& classes) {
    // An object with `outD` set takes no corrections itself, so it can't carry half of one.
    if (!e.out || e.out->outD) return false;
    for (uint16_t k : e.out->outO)
        if (std::find(classes.begin(), classes.end(), k) != classes.end()) return true;
    return false;
}

}  // namespace

void PushOut::colli(Collider& o) {
    if (!o.out) return;
    // Attached or pinned objects are never enrolled; whatever meets them takes the full
    // correction.
    o.out->outD = o.gpi != nullptr || o.pinnedByMovement();
    if (o.out->outD) return;
    colT_.push_back(&o);
    contactPass(o);
}

void PushOut::contactPass(Collider& o) {
    if (!o.out || o._des) return;
    StayOut& st = *o.out;
    for (uint16_t K : st.outO) {
        hits_.clear();
        o.meetAll(col_, K, hits_);
        // Notifying only records contact states; nothing below refills hits_.
        for (Collider* pe : hits_) {
            Collider& E = *pe;
            o.uCO(E, true);
            double a = 0, h = 0, n = 0, r = 0;
            const Box &B = o.B, &Bp = o.Bp, &EB = E.B, &EBp = E.Bp;
            bool precise = o.px || E.px || !o.rightAngled() || !E.rightAngled();
            if (precise) {
                // Advance of o's right edge relative to E's left edge: o moving 4 right while E
                // moves 1 left gives 5.
                double mR = (B[2] - Bp[2]) - (EB[0] - EBp[0]);
                double mL = (B[0] - Bp[0]) - (EB[2] - EBp[2]);
                a = backOff(o, E, mR, mL, Bp[0] < EBp[2], Bp[2] > EBp[0], true);
                if (a != 0) h = o.h_ - E.h_;
                double mD = (B[3] - Bp[3]) - (EB[1] - EBp[1]);
                double mU = (B[1] - Bp[1]) - (EB[3] - EBp[3]);
                n = backOff(o, E, mD, mU, Bp[1] < EBp[3], Bp[3] > EBp[1], false);
                if (n != 0) r = o.v_ - E.v_;
            } else {
                // The previous boxes tell which side o came from. Right edge 10 then 14 against a
                // left edge staying at 12 gives a = 2, a push of 2 to the left.
                if (Bp[2] <= EBp[0]) {
                    a = B[2] - EB[0];
                    h = o.h_ - E.h_;
                } else if (Bp[0] >= EBp[2]) {
                    a = B[0] - EB[2];
                    h = o.h_ - E.h_;
                }
                if (Bp[3] <= EBp[1]) {
                    n = B[3] - EB[1];
                    r = o.v_ - E.v_;
                } else if (Bp[1] >= EBp[3]) {
                    n = B[1] - EB[3];
                    r = o.v_ - E.v_;
                }
            }
            // Boxes that already overlapped on both axes last step show no side of entry and are
            // left alone.
            if (a == 0 && n == 0 && h == 0 && r == 0) continue;
            // If undoing the horizontal speed alone still leaves o touching class K, that axis is
            // not the cause and is dropped; otherwise the vertical one gets the same test. When
            // either alone would free o, both stay.
            if (a != 0 && n != 0) {
                // Entered a corner diagonally: correct only the axis that matters.
                if (o.mxy(col_, -h, 0, K)) a = h = 0;
                else if (o.mxy(col_, 0, -r, K)) n = r = 0;
            }
            // When E also stays out of one of o's classes, each takes half: an overlap of 4 moves
            // both by 2.
            double share = staysOutOfAny(E, o.cmL) ? 0.5 : 1;
            if (a != 0 || h != 0) {
                accumulate(st.outX, -a * share);
                // Bounce 0 cancels the relative speed and 1 reverses it: h 3 with bounce 0.5 adds
                // -4.5, leaving -1.5.
                accumulate(st.outH, -h * (1 + st.outB) * share);
            }
            if (n != 0 || r != 0) {
                accumulate(st.outY, -n * share);
                accumulate(st.outV, -r * (1 + st.outB) * share);
            }
            // `outIn` allows one queue entry per round; `resolve` sets it again once the
            // correction is applied.
            if (st.outIn) {
                colS_.push_back(&o);
                st.outIn = false;
            }
        }
    }
}

int PushOut::resolve() {
    int rounds = 0;
    while (!colS_.empty() && rounds < kMaxRounds) {
        ++rounds;
        std::vector<Collider*> q;
        // Taking the queue away leaves `colS_` empty for the passes below, which fill it for the
        // next round.
        q.swap(colS_);
        for (Collider* po : q) {
            Collider& o = *po;
            if (!o.out) continue;  // its stay-out was switched off meanwhile
            StayOut& st = *o.out;
            o.h_ += st.outH;
            o.v_ += st.outV;
            st.outH = st.outV = 0;
            if (st.outX != 0 || st.outY != 0) {
                o.Bm(st.outX, st.outY);
                st.outX = st.outY = 0;
                col_._.upd(o);
            }
            st.outIn = true;
            if (st.outF) {
                st.outF = false;
                done_.push_back(&o);
            }
        }
        // Participants added while re-running are visited in this round too.
        for (size_t i = 0; i < colT_.size(); ++i) contactPass(*colT_[i]);
    }
    for (Collider* po : done_) {
        Collider& o = *po;
        if (!o.out) continue;
        // A correction ending on the same rounded pixel as the previous position restores that
        // exact position, so a resting object doesn't creep: 100.4 with `xp` 100.2 returns to
        // 100.2.
        if (roundHalfUp(o.x) == roundHalfUp(o.xp)) o.setX(o.xp);
        if (roundHalfUp(o.y) == roundHalfUp(o.yp)) o.setY(o.yp);
        o.setHVForce(o.h_, o.v_);
        o.out->outF = true;
        if (o.m_) col_._.upd(o);
    }
    // A queue left over after the last round is dropped; its objects must still be
    // queueable next step, and their stale corrections must not leak into it.
    for (Collider* po : colS_) {
        if (!po->out) continue;
        StayOut& st = *po->out;
        st.outIn = true;
        st.outX = st.outY = st.outH = st.outV = 0;
    }
    colS_.clear();
    colT_.clear();
    done_.clear();
    return rounds;
}

void bounce(Collisions& col, Collider& o) {
    double t = 0, s = 0;
    for (uint16_t K : o.bcO) {
        // Still touching with the vertical move undone means the horizontal move is to blame, so
        // `h_` is the speed to reverse; g is the mirrored test.
        Collider* e = t == 0 ? o.mxy(col, 0, -o.v_, K) : nullptr;
        Collider* g = s == 0 ? o.mxy(col, -o.h_, 0, K) : nullptr;
        if (e) {
            o.uCO(*e, true);
            t = o.h_;
        }
        if (g) {
            if (g != e) o.uCO(*g, true);
            s = o.v_;
        }
        // Neither axis alone explains the contact, as when a corner is hit diagonally, so both
        // speeds reverse.
        if (!e && !g) {
            if (Collider* k = o.mp(col, K)) {
                o.uCO(*k, true);
                t = o.h_;
                s = o.v_;
                break;
            }
        }
    }
    if (t == 0 && s == 0) return;
    // Twice the speed undoes the step and then makes it in reverse: from 96 to 100 at speed 4, the
    // shift of -8 ends at 92.
    o.Bm(-2 * t, -2 * s);
    if (t != 0 && s != 0) o.setHV(-t, -s);
    else if (t != 0) o.setH(-t);
    else o.setV(-s);
    col._.upd(o);
}

}  // namespace ztr
