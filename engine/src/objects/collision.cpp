#include "objects/collision.h"

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
    double q = v / CollisionGrid::kSize;
    if (q > -kCellLimit && q < kCellLimit) {
        // Truncation toward zero, then one down for negative fractions.
        auto t = static_cast<int32_t>(q);
        return t - (t > q);
    }
    double c = std::floor(q);
    if (!(c > -kCellLimit)) return c != c ? static_cast<int32_t>(kCellLimit) : -kCellLimit;
    return static_cast<int32_t>(std::min(c, kCellLimit));
}

int32_t cellCeil(double v) {
    double q = v / CollisionGrid::kSize;
    if (q > -kCellLimit && q < kCellLimit) {
        auto t = static_cast<int32_t>(q);
        return t + (t < q);
    }
    double c = std::ceil(q);
    if (!(c > -kCellLimit)) return c != c ? static_cast<int32_t>(kCellLimit) : -kCellLimit;
    return static_cast<int32_t>(std::min(c, kCellLimit));
}

// Rooms bigger than this keep every cell in the hash rather than in a dense table.
constexpr int64_t kMaxDenseCells = 1 << 18;

}  // namespace

std::array<int32_t, 4> CollisionGrid::cellRange(const Box& b) {
    double l = b[0] / kSize, t = b[1] / kSize, r = b[2] / kSize, d = b[3] / kSize;
    constexpr double k = kCellLimit;
    if (l > -k && l < k && t > -k && t < k && r > -k && r < k && d > -k && d < k) {
        // The usual case in one go: truncate, then correct toward floor or ceiling.
        auto L = static_cast<int32_t>(l), T = static_cast<int32_t>(t);
        auto R = static_cast<int32_t>(r), D = static_cast<int32_t>(d);
        return {L - (L > l), T - (T > t), R + (R < r), D + (D < d)};
    }
    return {cellFloor(b[0]), cellFloor(b[1]), cellCeil(b[2]), cellCeil(b[3])};
}

CollisionGrid::SpareBlocks::~SpareBlocks() {
    for (auto& blocks : bySize_)
        for (uint32_t* b : blocks) delete[] b;
}

namespace {

// The spare list of blocks of `cap` entries: 12 << k.
size_t sizeIndex(uint32_t cap) {
    size_t k = 0;
    while ((uint32_t(12) << k) < cap) ++k;
    return k;
}

}  // namespace

uint32_t* CollisionGrid::SpareBlocks::take(uint32_t cap) {
    const size_t k = sizeIndex(cap);
    if (k < bySize_.size() && !bySize_[k].empty()) {
        uint32_t* b = bySize_[k].back();
        bySize_[k].pop_back();
        return b;
    }
    return new uint32_t[cap]();
}

void CollisionGrid::SpareBlocks::give(uint32_t* block, uint32_t cap) {
    const size_t k = sizeIndex(cap);
    if (k >= bySize_.size()) bySize_.resize(k + 1);
    bySize_[k].push_back(block);
}

void CollisionGrid::Cell::grow(SpareBlocks& spare) {
    uint32_t cap = cap_ * 2;
    uint32_t* p = spare.take(cap);
    std::copy(data(), data() + n_, p);
    if (cap_ > kInline) spare.give(heap_, cap_);
    heap_ = p;
    cap_ = cap;
}

void CollisionGrid::Cell::shrink(SpareBlocks& spare) {
    uint32_t* p = heap_;
    std::copy(p, p + n_, in_);
    spare.give(p, cap_);
    cap_ = kInline;
}

CollisionGrid::~CollisionGrid() { detachAll(); }

void CollisionGrid::detachAll() {
    // Registrations of the previous room end here; the objects keep their class lists.
    for (const Rec& r : rec_)
        if (Collider* o = r.obj) {
            for (auto& s : o->cmI) s.clear();
            o->regGrid = nullptr;
        }
    rec_.clear();
    freeRec_.clear();
}

void CollisionGrid::init(int classes, double roomW, double roomH, double margin) {
    detachAll();
    cls_ = classes;
    outL_ = outT_ = cellFloor(-margin);
    outR_ = cellCeil(roomW + margin);
    outB_ = cellCeil(roomH + margin);
    int64_t dw = std::max<int64_t>(0, int64_t(outR_) - outL_);
    int64_t dh = std::max<int64_t>(0, int64_t(outB_) - outT_);
    if (dw * dh > kMaxDenseCells) dw = dh = 0;
    denseW_ = static_cast<int32_t>(dw);
    denseH_ = static_cast<int32_t>(dh);
    dense_.clear();
    dense_.resize(classes);
    outer_.clear();
    // The query stamp keeps growing across rooms: an object kept from an earlier room may
    // still carry a stamp from it, which must never equal a new query's.
}

void CollisionGrid::attach(Collider& o) {
    uint32_t r;
    if (!freeRec_.empty()) {
        r = freeRec_.back();
        freeRec_.pop_back();
    } else {
        r = static_cast<uint32_t>(rec_.size());
        rec_.emplace_back();
    }
    Rec& e = rec_[r];
    e.B = o.B;
    e.obj = &o;
    o.BcFresh = false;
    setShape(e, o);
    o.regGrid = this;
    o.regRec = r;
}

void CollisionGrid::detach(Collider& o) {
    rec_[o.regRec].obj = nullptr;
    freeRec_.push_back(o.regRec);
    o.regGrid = nullptr;
}

CollisionGrid::Cell* CollisionGrid::findCell(int cls, int32_t col, int32_t row) {
    uint32_t dc = uint32_t(col - outL_), dr = uint32_t(row - outT_);
    if (dc < uint32_t(denseW_) && dr < uint32_t(denseH_)) {
        Cell* d = dense_[cls].get();
        return d ? d + size_t(dc) * denseH_ + dr : nullptr;
    }
    auto it = outer_.find({cls, col, row});
    return it == outer_.end() ? nullptr : &it->second;
}

std::vector<Collider*> CollisionGrid::cellObjects(int cls, int32_t col, int32_t row) const {
    std::vector<Collider*> l;
    if (cls < 0 || cls >= cls_) return l;
    if (const Cell* c = const_cast<CollisionGrid*>(this)->findCell(cls, col, row))
        for (uint32_t i = 0; i < c->size(); ++i) l.push_back(rec_[recOf(c->data()[i])].obj);
    return l;
}

CollisionGrid::Cell& CollisionGrid::makeCell(int cls, int32_t col, int32_t row) {
    uint32_t dc = uint32_t(col - outL_), dr = uint32_t(row - outT_);
    if (dc < uint32_t(denseW_) && dr < uint32_t(denseH_)) {
        auto& d = dense_[cls];
        if (!d) d = std::make_unique<Cell[]>(size_t(denseW_) * denseH_);
        return d[size_t(dc) * denseH_ + dr];
    }
    return outer_.try_emplace(OuterKey{cls, col, row}).first->second;
}

void CollisionGrid::insert(uint32_t rec, int cls, const Range& r, std::vector<uint32_t>& slots) {
    slots.clear();
    // Room for the 2 by 2 cells a box smaller than a cell covers when it straddles a corner,
    // so that moving about later never grows the list.
    const size_t cells = size_t(std::max(0, r[2] - r[0])) * size_t(std::max(0, r[3] - r[1]));
    if (slots.capacity() < cells || slots.capacity() < 4) slots.reserve(std::max<size_t>(cells, 4));
    for (int32_t c = r[0]; c < r[2]; ++c)
        for (int32_t w = r[1]; w < r[3]; ++w) {
            Cell& cell = makeCell(cls, c, w);
            slots.push_back(cell.size());
            cell.push(rec | (c == r[0] ? kFirstCol : 0) | (w == r[1] ? kFirstRow : 0), spare_);
        }
}

void CollisionGrid::erase(int cls, const Range& r, const std::vector<uint32_t>& slots) {
    size_t k = 0;
    for (int32_t c = r[0]; c < r[2]; ++c)
        for (int32_t w = r[1]; w < r[3]; ++w) {
            Cell& cell = *findCell(cls, c, w);
            uint32_t i = slots[k++];
            uint32_t last = cell.size() - 1;
            if (i < last) {
                // Swap-removal: the last object takes the slot; fix its back index.
                uint32_t entry = cell.data()[last];
                cell.data()[i] = entry;
                Collider* moved = rec_[recOf(entry)].obj;
                size_t j = 0;
                while (moved->cmL[j] != cls) ++j;
                int32_t rows = moved->Bc[3] - moved->Bc[1];
                moved->cmI[j][size_t(c - moved->Bc[0]) * rows + size_t(w - moved->Bc[1])] = i;
            }
            cell.pop(spare_);
        }
}

void CollisionGrid::add(Collider& o) {
    if (o._des) return;
    if (o.regGrid) o.regGrid->rm(o);
    o.cB();
    Range r = cellRange(o.B);
    if (outside(r) && !pinned(o)) {
        o.leaveRoom(*this);
        return;
    }
    o.Bc = r;
    attach(o);
    o.BcFresh = true;
    o.cmI.resize(o.cmL.size());
    for (size_t j = 0; j < o.cmL.size(); ++j) insert(o.regRec, o.cmL[j], r, o.cmI[j]);
}

void CollisionGrid::rm(Collider& o) {
    if (!registered(o)) return;
    for (size_t j = 0; j < o.cmL.size(); ++j) erase(o.cmL[j], o.Bc, o.cmI[j]);
    for (auto& s : o.cmI) s.clear();
    detach(o);
}

void CollisionGrid::upd(Collider& o) {
    if (o._des) return;
    o.cB();
    if (registered(o)) {
        Range r = cellRange(o.B);
        if (outside(r) && !pinned(o)) {
            o.leaveRoom(*this);  // its removal takes the registration away
        } else {
            if (r != o.Bc) {
                Range old = o.Bc;
                o.Bc = r;
                for (size_t j = 0; j < o.cmL.size(); ++j) {
                    erase(o.cmL[j], old, o.cmI[j]);
                    insert(o.regRec, o.cmL[j], r, o.cmI[j]);
                }
            }
            o.BcFresh = true;
        }
    }
    o.m_ = false;
}

void CollisionGrid::swap(Collider& o, const std::vector<uint16_t>& classes) {
    if (o._des) return;
    if (o.regGrid && o.regGrid != this) o.regGrid->rm(o);
    bool was = registered(o);
    if (!was) o.cmL.clear();  // a void registration has no cells to leave
    bool fresh = o.cmL.empty();
    if (fresh) {
        o.cB();
        o.Bc = cellRange(o.B);
    }
    if (!was) attach(o);
    if (fresh) o.BcFresh = true;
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
        if (!has(old, classes[j])) insert(o.regRec, classes[j], o.Bc, o.cmI[j]);
}

namespace {

// boxesOverlap as one value instead of four branches: the outcome is as good as random.
inline bool overlapsFlat(double L, double T, double R, double Bt, const Box& o) {
    return int(R > o[0]) & int(Bt > o[1]) & int(L < o[2]) & int(T < o[3]);
}

// Slots of a six-slot group kept by each 6-bit mask, lowest first, and how many.
struct Kept {
    uint8_t n, slot[6];
};
constexpr std::array<Kept, 64> kKept = [] {
    std::array<Kept, 64> t{};
    for (int m = 0; m < 64; ++m)
        for (uint8_t i = 0; i < 6; ++i)
            if (m >> i & 1) t[m].slot[t[m].n++] = i;
    return t;
}();

}  // namespace

// The first n (at most six) of the six entries at e that have every flag of need and are not
// the record self, into out; returns how many. Always reads six entries and writes six slots.
size_t CollisionGrid::takeSix(const uint32_t* e, uint32_t n, uint32_t need, uint32_t self,
                              uint32_t* out) {
    static_assert(Cell::kInline == 6);
    unsigned m;
#ifdef __SSE2__
    const __m128i nv = _mm_set1_epi32(static_cast<int>(need));
    const __m128i rm = _mm_set1_epi32(static_cast<int>(kRecMask));
    const __m128i sv = _mm_set1_epi32(static_cast<int>(self));
    auto keep = [&](__m128i v) {
        __m128i ok = _mm_cmpeq_epi32(_mm_and_si128(v, nv), nv);
        ok = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(v, rm), sv), ok);
        return unsigned(_mm_movemask_ps(_mm_castsi128_ps(ok)));
    };
    m = keep(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e))) |
        keep(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e + 2))) << 2;
#else
    m = 0;
    for (unsigned i = 0; i < 6; ++i)
        m |= unsigned((e[i] & need) == need && recOf(e[i]) != self) << i;
#endif
    const Kept& t = kKept[m & ((1u << n) - 1)];
    for (int j = 0; j < 6; ++j) out[j] = e[t.slot[j]];  // flags still on: see touching
    return t.n;
}

// An object lies in every cell of its registered range, so a scan meets it once per cell
// that range shares with the scanned range. It is taken in the first of them only: the
// shared range's top-left cell, the first the scan reaches, which lies in the first column
// of the scanned range or of the object's range, and likewise for the row. So each object is
// taken once, without reading its record for the other cells, and the distinct objects come
// in scan order: columns left to right, rows top to bottom, each cell in list order.
//
// gather puts their entries, the querier's own left out, into found_ and returns their
// number. The filter runs without branches (every entry is written, and kept by advancing
// the count), since whether an entry is a first meeting is as good as random; a cell with its
// entries in place is read whole, a fixed number of slots, so that its varying length costs
// no branch either (unused slots are never kept).
size_t CollisionGrid::gather(int cls, const Range& r, uint32_t self) {
    if (r[0] >= r[2] || r[1] >= r[3]) return 0;
    size_t k = 0, cap = found_.size();
    uint32_t* out = found_.data();
    auto column = [&](int32_t c, auto&& cellAt) {
        const uint32_t colNeed = c == r[0] ? 0 : kFirstCol;
        for (int32_t w = r[1]; w < r[3]; ++w) {
            const Cell* cell = cellAt(w);
            if (!cell) continue;
            const uint32_t need = colNeed | (w == r[1] ? 0 : kFirstRow);
            const uint32_t n = cell->size();
            const uint32_t* e = cell->data();
            if (k + n + Cell::kInline > cap) {
                found_.resize(2 * (k + n) + 64);
                cap = found_.size();
                out = found_.data();
            }
            if (n <= Cell::kInline) {
                k += takeSix(e, n, need, self, out + k);
            } else {
                for (uint32_t i = 0; i < n; ++i) {
                    out[k] = e[i];
                    k += int((e[i] & need) == need) & int(recOf(e[i]) != self);
                }
            }
        }
    };
    if (r[0] >= outL_ && r[2] <= outL_ + denseW_ && r[1] >= outT_ && r[3] <= outT_ + denseH_) {
        // Entirely in the dense table: a column's cells lie next to each other.
        const Cell* d = dense_[cls].get();
        if (!d) return 0;
        for (int32_t c = r[0]; c < r[2]; ++c) {
            const Cell* col = d + size_t(c - outL_) * denseH_;
            column(c, [&](int32_t w) { return col + (w - outT_); });
        }
    } else {
        for (int32_t c = r[0]; c < r[2]; ++c)
            column(c, [&](int32_t w) { return findCell(cls, c, w); });
    }
    return k;
}

// Keeps, in order, the records of the first n gathered entries whose integer boxes overlap b
// (strictly); returns how many. Branch-free like gather.
size_t CollisionGrid::touching(size_t n, const Box& b) {
    const Rec* recs = rec_.data();
    uint32_t* f = found_.data();
    const double L = b[0], T = b[1], R = b[2], Bt = b[3];
    size_t m = 0;
#ifdef __SSE2__
    // Both comparisons of a side at once: (B0, B1) < (R, Bt) and (L, T) < (B2, B3).
    const __m128d lt = _mm_set_pd(T, L), rb = _mm_set_pd(Bt, R);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t rec = recOf(f[i]);
        const double* B = recs[rec].B.data();
        const __m128d in = _mm_and_pd(_mm_cmplt_pd(_mm_load_pd(B), rb),
                                      _mm_cmplt_pd(lt, _mm_load_pd(B + 2)));
        f[m] = rec;
        m += _mm_movemask_pd(in) == 3;
    }
#else
    for (size_t i = 0; i < n; ++i) {
        const uint32_t rec = recOf(f[i]);
        const Box& B = recs[rec].B;
        f[m] = rec;
        m += overlapsFlat(L, T, R, Bt, B);
    }
#endif
    return m;
}

Collider* CollisionGrid::m(Collider& q, int cls) { return mXY(q, cls, 0, 0, q.B); }

// The exact test's common answers come from the record: a zero-size object never touches,
// and two plain right-angled boxes touch once their integer boxes overlap. Everything else
// goes to Collider::_meet, which gives the same answers for these cases.
Collider* CollisionGrid::mXY(Collider& q, int cls, double dx, double dy, const Box& b) {
    if (cls < 0 || cls >= cls_) return nullptr;
    const Range r = queryRange(q, b);
    if (r[0] >= r[2] || r[1] >= r[3]) return nullptr;
    const Rec* recs = rec_.data();
    const double L = b[0], T = b[1], R = b[2], Bt = b[3];
    const bool plain = q.plainBox();
    const uint32_t self = selfRec(q);
    // Entry by entry, unlike gather: the first hit usually comes early, so stopping there
    // saves more than the branches cost.
    auto column = [&](int32_t c, auto&& cellAt) -> Collider* {
        const uint32_t colNeed = c == r[0] ? 0 : kFirstCol;
        for (int32_t w = r[1]; w < r[3]; ++w) {
            const Cell* cell = cellAt(w);
            if (!cell) continue;
            const uint32_t need = colNeed | (w == r[1] ? 0 : kFirstRow);
            const uint32_t* e = cell->data();
            for (uint32_t i = 0, n = cell->size(); i < n; ++i) {
                if ((e[i] & need) != need || recOf(e[i]) == self) continue;
                const Rec& o = recs[recOf(e[i])];
                if (!overlapsFlat(L, T, R, Bt, o.B)) continue;
                if (o.zero) continue;
                if ((plain && o.plain) || q._meet(dx, dy, L, T, R, Bt, *o.obj)) return o.obj;
            }
        }
        return nullptr;
    };
    if (r[0] >= outL_ && r[2] <= outL_ + denseW_ && r[1] >= outT_ && r[3] <= outT_ + denseH_) {
        const Cell* d = dense_[cls].get();
        if (!d) return nullptr;
        for (int32_t c = r[0]; c < r[2]; ++c) {
            const Cell* col = d + size_t(c - outL_) * denseH_;
            if (Collider* hit = column(c, [&](int32_t w) { return col + (w - outT_); }))
                return hit;
        }
        return nullptr;
    }
    for (int32_t c = r[0]; c < r[2]; ++c)
        if (Collider* hit = column(c, [&](int32_t w) { return findCell(cls, c, w); })) return hit;
    return nullptr;
}

void CollisionGrid::f(Collider& q, int cls, std::vector<Collider*>& out) {
    fXY(q, cls, 0, 0, q.B, out);
}

void CollisionGrid::fXY(Collider& q, int cls, double dx, double dy, const Box& b,
                        std::vector<Collider*>& out) {
    if (cls < 0 || cls >= cls_) return;
    const Range r = queryRange(q, b);
    const size_t n = touching(gather(cls, r, selfRec(q)), b);
    const bool plain = q.plainBox();
    for (size_t i = 0; i < n; ++i) {
        const Rec& o = rec_[found_[i]];
        if (o.zero) continue;
        if ((plain && o.plain) || q._meet(dx, dy, b[0], b[1], b[2], b[3], *o.obj))
            out.push_back(o.obj);
    }
}

Collider* CollisionGrid::mP(double x, double y, int cls) {
    if (cls < 0 || cls >= cls_) return nullptr;
    const Cell* cell = findCell(cls, cellFloor(x), cellFloor(y));
    if (!cell) return nullptr;
    for (uint32_t i = 0; i < cell->size(); ++i) {
        const Rec& o = rec_[recOf(cell->data()[i])];
        const Box& B = o.B;
        if (B[0] <= x && x <= B[2] && B[1] <= y && y <= B[3]) return o.obj;
    }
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
            const Cell* cell = findCell(cls, c, r);
            if (!cell || cell->size() == 0) continue;
            // Only cells whose centre lies near the ray's line.
            if (std::fabs(ry * (c + 0.5) - rx * (r + 0.5) + k) > p) continue;
            for (uint32_t i = 0; i < cell->size(); ++i) {
                Collider* o = rec_[recOf(cell->data()[i])].obj;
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
    if (cls == CollisionClasses::kBullets) {
        for (size_t i = 0; i < bullets.size(); ++i) {
            Collider& o = bullets[i];
            if (&o != &q && !o._des && fn(&o)) return;
        }
        return;
    }
}

Collider* Collisions::specialM(Collider& q, int cls, double dx, double dy, const Box& b) {
    if (cls < 0) return nullptr;
    if (cls == CollisionClasses::kBarrage) return barrage.first(q, dx, dy, b);
    Collider* hit = nullptr;
    special(q, cls, [&](Collider* o) {
        if (boxesOverlap(b[0], b[1], b[2], b[3], o->B) && q._meet(dx, dy, b[0], b[1], b[2], b[3], *o))
            hit = o;
        return hit != nullptr;
    });
    return hit;
}

void Collisions::specialF(Collider& q, int cls, double dx, double dy, const Box& b,
                         std::vector<Collider*>& out) {
    if (cls < 0) return;
    if (cls == CollisionClasses::kBarrage) return barrage.all(q, dx, dy, b, out);
    special(q, cls, [&](Collider* o) {
        if (boxesOverlap(b[0], b[1], b[2], b[3], o->B) && q._meet(dx, dy, b[0], b[1], b[2], b[3], *o))
            out.push_back(o);
        return false;
    });
}

}  // namespace ztr
