#include "objects/collision.h"

#include <algorithm>
#include <cmath>

#include "base/dmath.h"

namespace ztr {

// --- CollisionClasses ---

CollisionClasses::CollisionClasses() {
    // The special lists, then the collision types and the kinds the engine itself asks about.
    for (int key : {0, 1, -1, 2, 3, 4, 5, 6, 7, 10, 19, 24, 26, 27, 44, 25, 56, 36, 35, 38, 37, 23})
        intern(key);
}

int CollisionClasses::find(int key) const {
    auto it = index_.find(key);
    return it == index_.end() ? -1 : it->second;
}

int CollisionClasses::intern(int key) {
    auto [it, fresh] = index_.try_emplace(key, static_cast<int>(keys_.size()));
    if (fresh) keys_.push_back(key);
    return it->second;
}

std::vector<uint16_t> CollisionClasses::listFor(int cm, int kind) const {
    std::vector<uint16_t> l;
    if (cm == 0) return l;
    if (int i = find(cm); cm >= 2 && i >= 0) l.push_back(static_cast<uint16_t>(i));
    if (int i = find(kind + 5); i >= 0) l.push_back(static_cast<uint16_t>(i));
    return l;
}

// --- CollisionGrid ---

namespace {

// Cell coordinates are clamped well inside int32 so that ranges and offsets never overflow;
// NaN (a broken position) lands far outside every room.
constexpr double kCellLimit = 1 << 28;

int32_t cellFloor(double v) {
    double c = std::floor(v / CollisionGrid::kSize);
    if (!(c > -kCellLimit)) return c != c ? static_cast<int32_t>(kCellLimit) : -kCellLimit;
    return static_cast<int32_t>(std::min(c, kCellLimit));
}

int32_t cellCeil(double v) {
    double c = std::ceil(v / CollisionGrid::kSize);
    if (!(c > -kCellLimit)) return c != c ? static_cast<int32_t>(kCellLimit) : -kCellLimit;
    return static_cast<int32_t>(std::min(c, kCellLimit));
}

// Rooms bigger than this keep every cell in the hash rather than in a dense table.
constexpr int64_t kMaxDenseCells = 1 << 18;

}  // namespace

std::array<int32_t, 4> CollisionGrid::cellRange(const Box& b) {
    return {cellFloor(b[0]), cellFloor(b[1]), cellCeil(b[2]), cellCeil(b[3])};
}

void CollisionGrid::init(int classes, double roomW, double roomH, double margin) {
    cls_ = classes;
    outL_ = outT_ = cellFloor(-margin);
    outR_ = cellCeil(roomW + margin);
    outB_ = cellCeil(roomH + margin);
    int64_t dw = std::max<int64_t>(0, int64_t(outR_) - outL_);
    int64_t dh = std::max<int64_t>(0, int64_t(outB_) - outT_);
    if (dw * dh > kMaxDenseCells) dw = dh = 0;
    denseW_ = static_cast<int32_t>(dw);
    denseH_ = static_cast<int32_t>(dh);
    dense_.assign(classes, {});
    outer_.clear();
    cells_.clear();
    ++gen_;
    // The query stamp keeps growing across rooms: an object kept from an earlier room may
    // still carry a stamp from it, which must never equal a new query's.
}

std::vector<Collider*>* CollisionGrid::findCell(int cls, int32_t col, int32_t row) {
    uint32_t dc = uint32_t(col - outL_), dr = uint32_t(row - outT_);
    int32_t idx;
    if (dc < uint32_t(denseW_) && dr < uint32_t(denseH_)) {
        const auto& d = dense_[cls];
        if (d.empty()) return nullptr;
        idx = d[size_t(dr) * denseW_ + dc];
    } else {
        auto it = outer_.find({cls, col, row});
        if (it == outer_.end()) return nullptr;
        idx = it->second;
    }
    return idx < 0 ? nullptr : &cells_[idx];
}

const std::vector<Collider*>* CollisionGrid::cell(int cls, int32_t col, int32_t row) const {
    return const_cast<CollisionGrid*>(this)->findCell(cls, col, row);
}

std::vector<Collider*>& CollisionGrid::makeCell(int cls, int32_t col, int32_t row) {
    uint32_t dc = uint32_t(col - outL_), dr = uint32_t(row - outT_);
    int32_t* slot;
    if (dc < uint32_t(denseW_) && dr < uint32_t(denseH_)) {
        auto& d = dense_[cls];
        if (d.empty()) d.assign(size_t(denseW_) * denseH_, -1);
        slot = &d[size_t(dr) * denseW_ + dc];
    } else {
        slot = &outer_.try_emplace(OuterKey{cls, col, row}, -1).first->second;
    }
    if (*slot < 0) {
        *slot = static_cast<int32_t>(cells_.size());
        cells_.emplace_back();
    }
    return cells_[*slot];
}

void CollisionGrid::insert(Collider& o, int cls, const Range& r, std::vector<uint32_t>& slots) {
    slots.clear();
    for (int32_t c = r[0]; c < r[2]; ++c)
        for (int32_t w = r[1]; w < r[3]; ++w) {
            auto& cell = makeCell(cls, c, w);
            slots.push_back(static_cast<uint32_t>(cell.size()));
            cell.push_back(&o);
        }
}

void CollisionGrid::erase(int cls, const Range& r, const std::vector<uint32_t>& slots) {
    size_t k = 0;
    for (int32_t c = r[0]; c < r[2]; ++c)
        for (int32_t w = r[1]; w < r[3]; ++w) {
            auto& cell = *findCell(cls, c, w);
            uint32_t i = slots[k++];
            uint32_t last = static_cast<uint32_t>(cell.size() - 1);
            if (i < last) {
                // Swap-removal: the last object takes the slot; fix its back index.
                Collider* moved = cell[last];
                cell[i] = moved;
                size_t j = 0;
                while (moved->cmL[j] != cls) ++j;
                int32_t rows = moved->Bc[3] - moved->Bc[1];
                moved->cmI[j][size_t(c - moved->Bc[0]) * rows + size_t(w - moved->Bc[1])] = i;
            }
            cell.pop_back();
        }
}

void CollisionGrid::add(Collider& o) {
    if (o._des) return;
    if (registered(o)) rm(o);
    o.cB();
    Range r = cellRange(o.B);
    if (outside(r) && !pinned(o)) {
        o.leaveRoom(*this);
        return;
    }
    o.Bc = r;
    o.cmI.resize(o.cmL.size());
    for (size_t j = 0; j < o.cmL.size(); ++j) insert(o, o.cmL[j], r, o.cmI[j]);
    o.reg = true;
    o.regGen = gen_;
}

void CollisionGrid::rm(Collider& o) {
    if (!registered(o)) return;
    for (size_t j = 0; j < o.cmL.size(); ++j) erase(o.cmL[j], o.Bc, o.cmI[j]);
    for (auto& s : o.cmI) s.clear();
    o.reg = false;
}

void CollisionGrid::upd(Collider& o) {
    if (o._des) return;
    o.cB();
    if (registered(o)) {
        Range r = cellRange(o.B);
        if (outside(r) && !pinned(o)) {
            o.leaveRoom(*this);  // its removal takes the registration away
        } else if (r != o.Bc) {
            Range old = o.Bc;
            o.Bc = r;
            for (size_t j = 0; j < o.cmL.size(); ++j) {
                erase(o.cmL[j], old, o.cmI[j]);
                insert(o, o.cmL[j], r, o.cmI[j]);
            }
        }
    }
    o.m_ = false;
}

void CollisionGrid::swap(Collider& o, const std::vector<uint16_t>& classes) {
    if (o._des) return;
    bool was = registered(o);
    if (!was) o.cmL.clear();  // a void registration has no cells to leave
    if (o.cmL.empty()) {
        o.cB();
        o.Bc = cellRange(o.B);
    }
    auto has = [](const std::vector<uint16_t>& l, uint16_t c) {
        return std::find(l.begin(), l.end(), c) != l.end();
    };
    for (size_t j = 0; j < o.cmL.size(); ++j)
        if (!has(classes, o.cmL[j])) erase(o.cmL[j], o.Bc, o.cmI[j]);
    std::vector<std::vector<uint32_t>> slots(classes.size());
    for (size_t j = 0; j < classes.size(); ++j) {
        auto it = std::find(o.cmL.begin(), o.cmL.end(), classes[j]);
        if (it != o.cmL.end()) slots[j] = std::move(o.cmI[it - o.cmL.begin()]);
    }
    // Records of kept classes must be in place before new cells are filled, since filling
    // never moves other objects but later removals look records up through cmL.
    std::vector<uint16_t> old = std::move(o.cmL);
    o.cmL = classes;
    o.cmI = std::move(slots);
    for (size_t j = 0; j < classes.size(); ++j)
        if (!has(old, classes[j])) insert(o, classes[j], o.Bc, o.cmI[j]);
    o.reg = true;
    o.regGen = gen_;
}

namespace {
inline void prefetch(const Collider* o) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(&o->B);
#else
    (void)o;
#endif
}
}  // namespace

template <class Fn>
void CollisionGrid::scan(int cls, const Box& b, Fn&& fn) {
    Range r = cellRange(b);
    for (int32_t c = r[0]; c < r[2]; ++c)
        for (int32_t w = r[1]; w < r[3]; ++w) {
            auto* cell = findCell(cls, c, w);
            if (!cell) continue;
            // Candidates lie scattered in memory: ask for all of their query fields at once
            // so the loads overlap instead of waiting one after another.
            for (Collider* o : *cell) prefetch(o);
            for (Collider* o : *cell)
                if (fn(o)) return;
        }
}

Collider* CollisionGrid::m(Collider& q, int cls) { return mXY(q, cls, 0, 0, q.B); }

Collider* CollisionGrid::mXY(Collider& q, int cls, double dx, double dy, const Box& b) {
    if (cls < 0 || cls >= cls_) return nullptr;
    uint64_t n = ++Cn_;
    Collider* hit = nullptr;
    scan(cls, b, [&](Collider* o) {
        if (o == &q || o->Cn == n) return false;
        o->Cn = n;
        if (boxesOverlap(b[0], b[1], b[2], b[3], o->B) && q._meet(dx, dy, b[0], b[1], b[2], b[3], *o)) {
            hit = o;
            return true;
        }
        return false;
    });
    return hit;
}

void CollisionGrid::f(Collider& q, int cls, std::vector<Collider*>& out) {
    fXY(q, cls, 0, 0, q.B, out);
}

void CollisionGrid::fXY(Collider& q, int cls, double dx, double dy, const Box& b,
                        std::vector<Collider*>& out) {
    if (cls < 0 || cls >= cls_) return;
    cand_.clear();
    scan(cls, b, [&](Collider* o) {
        if (o != &q && !o->_inCol && boxesOverlap(b[0], b[1], b[2], b[3], o->B)) {
            o->_inCol = true;
            cand_.push_back(o);
        }
        return false;
    });
    for (Collider* o : cand_) {
        o->_inCol = false;
        if (q._meet(dx, dy, b[0], b[1], b[2], b[3], *o)) out.push_back(o);
    }
}

Collider* CollisionGrid::mP(double x, double y, int cls) {
    if (cls < 0 || cls >= cls_) return nullptr;
    auto* cell = findCell(cls, cellFloor(x), cellFloor(y));
    if (!cell) return nullptr;
    for (Collider* o : *cell)
        if (o->B[0] <= x && x <= o->B[2] && o->B[1] <= y && y <= o->B[3]) return o;
    return nullptr;
}

CollisionGrid::RayHit CollisionGrid::fL(const Collider* caster, int cls, double x0, double y0,
                                        double len, double a) {
    RayHit none{len, nullptr};
    if (cls < 0 || cls >= cls_) return none;
    double rx = len * dm::cosDeg(a), ry = -len * dm::sinDeg(a);
    double k = (rx * y0 - ry * x0) / kSize;
    double p = len * dm::sqrt(0.5);
    int32_t c0 = cellFloor(x0), r0 = cellFloor(y0);
    int32_t c1 = cellFloor(x0 + rx), r1 = cellFloor(y0 + ry);
    int32_t sc = c0 > c1 ? -1 : 1, sr = r0 > r1 ? -1 : 1;
    int32_t cStop = c1 + sc, rStop = r1 + sr;
    double u = 1;
    Collider* best = nullptr;
    for (int32_t c = c0; c != cStop; c += sc)
        for (int32_t r = r0; r != rStop; r += sr) {
            auto* cell = findCell(cls, c, r);
            if (!cell) continue;
            // Only cells whose centre lies near the ray's line.
            if (std::fabs(ry * (c + 0.5) - rx * (r + 0.5) + k) > p) continue;
            for (Collider* o : *cell) {
                if (o == caster) continue;
                const auto& V = o->V;
                double v = 1;
                int crossings = 0;
                for (int s : {0, 6})
                    for (int e : {2, 4}) {
                        double ex = V[e] - V[s], ey = V[e + 1] - V[s + 1];
                        double D = rx * ey - ry * ex;
                        if (D == 0) continue;  // parallel to the ray
                        double qx = V[s] - x0, qy = V[s + 1] - y0;
                        double t = (qx * ey - qy * ex) / D;
                        double sf = (qx * ry - qy * rx) / D;
                        if (t >= 0 && sf >= 0 && sf <= 1) {
                            ++crossings;
                            v = std::min(v, t);
                        }
                    }
                if (crossings == 1) {
                    // One crossing: the ray starts inside this object.
                    if (v > 0) {
                        u = 0;
                        best = o;
                    }
                } else if (v < u) {
                    u = v;
                    best = o;
                    cStop = c + sc;  // nothing beyond this cell can be nearer
                    rStop = r + sr;
                }
                if (u == 0) return {0, best};
            }
        }
    return {u * len, best};
}

// --- Collisions ---

void Collisions::init(int classes, double roomW, double roomH, double margin) {
    bullets.clear();
    barrage.clear();
    _.init(classes, roomW, roomH, margin);
}

template <class Fn>
void Collisions::special(Collider& q, int cls, Fn&& fn) {
    if (cls == CollisionClasses::kPlayer) {
        if (player && player != &q && !player->_des) fn(player);
        return;
    }
    const auto& list = cls == CollisionClasses::kBullets ? bullets : barrage;
    bool harmfulOnly = cls == CollisionClasses::kBarrage;
    for (size_t i = 0; i < list.size(); ++i) {
        Collider& o = list[i];
        if (&o == &q || o._des || (harmfulOnly && !o.kill)) continue;
        if (fn(&o)) return;
    }
}

Collider* Collisions::m(Collider& q, int cls) { return mXY(q, cls, 0, 0, q.B); }

Collider* Collisions::mXY(Collider& q, int cls, double dx, double dy, const Box& b) {
    if (cls >= CollisionClasses::kSpecial) return _.mXY(q, cls, dx, dy, b);
    if (cls < 0) return nullptr;
    Collider* hit = nullptr;
    special(q, cls, [&](Collider* o) {
        if (boxesOverlap(b[0], b[1], b[2], b[3], o->B) && q._meet(dx, dy, b[0], b[1], b[2], b[3], *o))
            hit = o;
        return hit != nullptr;
    });
    return hit;
}

void Collisions::f(Collider& q, int cls, std::vector<Collider*>& out) {
    fXY(q, cls, 0, 0, q.B, out);
}

void Collisions::fXY(Collider& q, int cls, double dx, double dy, const Box& b,
                     std::vector<Collider*>& out) {
    if (cls >= CollisionClasses::kSpecial) return _.fXY(q, cls, dx, dy, b, out);
    if (cls < 0) return;
    special(q, cls, [&](Collider* o) {
        if (boxesOverlap(b[0], b[1], b[2], b[3], o->B) && q._meet(dx, dy, b[0], b[1], b[2], b[3], *o))
            out.push_back(o);
        return false;
    });
}

}  // namespace ztr
