// The collision system: class table, the 32-pixel grid per class, and the dispatcher that
// sends the three special classes (player, player bullets, barrage) to their own lists.
//
// Pointers held here stay valid for a whole step: objects are never freed while registered;
// a destroyed object is unregistered (rm) and its owning list drops it at its next sweep.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "objects/bullet.h"
#include "objects/barrage.h"
#include "objects/collider.h"

namespace ztr {

// Class key -> class index, fixed once a game's lists are prepared.
class CollisionClasses {
public:
    static constexpr int kPlayer = 0, kBullets = 1, kBarrage = 2;
    static constexpr int kSpecial = 3;  // indexes below this are the special lists
    // The fixed table's classes (the constructor's keys, in order): collision types 2 to 5,
    // then the kinds the engine asks about.
    static constexpr int kSolid = 3, kPlatform = 4, kKiller = 5, kWater = 6, kWarp = 7, kSavePoint = 8,
                         kSlippery = 9, kVine = 10, kPushable = 11, kLadder = 12, kRope = 13, kSign = 14,
                         kConveyorBack = 15, kConveyor = 16, kHighGravity = 17, kLowGravity = 18, kSlow = 19,
                         kFast = 20, kAirGauge = 21;

    CollisionClasses();
    // Index of a key, or -1 when the key has none.
    int find(int key) const;
    // Index of a key, handing out the next free one to a key not yet in the table.
    int intern(int key);
    int count() const { return static_cast<int>(keys_.size()); }
    // Class list of a built-in object with collision type cm and kind: the collision type's
    // class (types 2 and up), then the kind's class (key kind + 5), each when the key exists.
    std::vector<uint16_t> listFor(int cm, int kind) const;
    // Whether such an object is registered in the grid at all (type 1 always is, so the
    // outside-the-room rule applies to it even with an empty list).
    bool registers(int cm, int kind) const {
        return cm != 0 && (find(cm) >= 0 || find(kind + 5) >= 0);
    }
    int keyOf(int index) const { return keys_[index]; }

private:
    std::vector<int> keys_;
    std::unordered_map<int, int> index_;
};

class CollisionGrid {
public:
    static constexpr int kSize = 32;

    CollisionGrid() = default;
    // Registered objects point back at their grid, so it stays where it is.
    CollisionGrid(const CollisionGrid&) = delete;
    CollisionGrid& operator=(const CollisionGrid&) = delete;
    ~CollisionGrid();

    void init(int classes, double roomW, double roomH, double margin = 32);
    int classes() const { return cls_; }

    void add(Collider& o);
    void rm(Collider& o);
    void upd(Collider& o);
    void swap(Collider& o, const std::vector<uint16_t>& classes);

    Collider* m(Collider& q, int cls);
    Collider* mXY(Collider& q, int cls, double dx, double dy, const Box& b);
    Collider* mP(double x, double y, int cls);
    void f(Collider& q, int cls, std::vector<Collider*>& out);
    void fXY(Collider& q, int cls, double dx, double dy, const Box& b,
             std::vector<Collider*>& out);

    struct RayHit {
        double dist;
        Collider* obj;
    };
    RayHit fL(const Collider* caster, int cls, double x0, double y0, double len, double a);

    // The cell range [col0, row0, col1, row1) that a bounding box covers.
    static std::array<int32_t, 4> cellRange(const Box& b);
    bool outside(const std::array<int32_t, 4>& r) const {
        return outR_ <= r[0] || outB_ <= r[1] || outL_ >= r[2] || outT_ >= r[3];
    }
    // Objects of a cell in list order (empty when the cell holds none); for tests.
    std::vector<Collider*> cellObjects(int cls, int32_t col, int32_t row) const;
    // Registered in this grid since its last init.
    bool registered(const Collider& o) const { return o.regGrid == this; }
    // A registered object's B changed (Collider::computeBox and Bm call this).
    void boxChanged(Collider& o) {
        rec_[o.regRec].B = o.B;
        o.BcFresh = false;
    }
    // A registered object's w, h, px or ang changed (their setters call this).
    void shapeChanged(const Collider& o) { setShape(rec_[o.regRec], o); }

private:
    // A cell entry: a record number, and whether the cell lies in the first column or the
    // first row of the object's registered range (what the duplicate filter of a scan needs).
    static constexpr uint32_t kFirstCol = 1u << 31, kFirstRow = 1u << 30;
    static constexpr uint32_t kRecMask = kFirstRow - 1;
    static constexpr uint32_t recOf(uint32_t entry) { return entry & kRecMask; }

    // A cell's list: entries in list order, the first few stored in place.
    // Heap blocks of cells that went back in place, kept by size for the next cell that
    // overflows: a crowd moving through the grid allocates only while it grows its peak.
    class SpareBlocks {
    public:
        SpareBlocks() = default;
        SpareBlocks(const SpareBlocks&) = delete;
        SpareBlocks& operator=(const SpareBlocks&) = delete;
        ~SpareBlocks();
        // A block of `cap` entries (12, 24, 48, ...), kept or new.
        uint32_t* take(uint32_t cap);
        void give(uint32_t* block, uint32_t cap);

    private:
        std::vector<std::vector<uint32_t*>> bySize_;  // [k]: blocks of 12 << k entries
    };

    class Cell {
    public:
        // Slots start at 0: gather reads every in-place slot, in use or not.
        Cell() : in_{} {}
        Cell(const Cell&) = delete;
        Cell& operator=(const Cell&) = delete;
        ~Cell() {
            if (cap_ > kInline) delete[] heap_;
        }
        uint32_t size() const { return n_; }
        uint32_t* data() { return cap_ > kInline ? heap_ : in_; }
        const uint32_t* data() const { return cap_ > kInline ? heap_ : in_; }
        void push(uint32_t v, SpareBlocks& spare) {
            if (n_ == cap_) grow(spare);
            data()[n_++] = v;
        }
        void pop(SpareBlocks& spare) {
            // Back in place once few are left, so that a crowd passing through does not
            // leave the cell reading its entries through a pointer for good.
            if (--n_ == kShrink && cap_ > kInline) shrink(spare);
        }
        static constexpr uint32_t kInline = 6;

    private:
        static constexpr uint32_t kShrink = 3;
        void grow(SpareBlocks& spare);
        void shrink(SpareBlocks& spare);
        uint32_t n_ = 0, cap_ = kInline;
        union {
            uint32_t in_[kInline];
            uint32_t* heap_;
        };
    };

    struct OuterKey {
        int32_t cls, col, row;
        bool operator==(const OuterKey&) const = default;
    };
    struct OuterHash {
        size_t operator()(const OuterKey& k) const {
            uint64_t h = (uint64_t(uint32_t(k.col)) << 32) ^ uint32_t(k.row);
            h ^= uint64_t(k.cls) * 0x9E3779B97F4A7C15ull;
            h ^= h >> 29;
            h *= 0xBF58476D1CE4E5B9ull;
            return size_t(h ^ (h >> 32));
        }
    };

    Cell* findCell(int cls, int32_t col, int32_t row);
    Cell& makeCell(int cls, int32_t col, int32_t row);
    using Range = std::array<int32_t, 4>;
    void insert(uint32_t rec, int cls, const Range& r, std::vector<uint32_t>& slots);
    void erase(int cls, const Range& r, const std::vector<uint32_t>& slots);
    void attach(Collider& o);
    void detach(Collider& o);
    void detachAll();
    bool pinned(const Collider& o) const { return o.gpi != nullptr || o.or_; }
    size_t gather(int cls, const Range& r, uint32_t self);
    static size_t takeSix(const uint32_t* e, uint32_t n, uint32_t need, uint32_t self,
                          uint32_t* out);
    // The querier's own record, skipped by its scans before it is read (it is never an
    // answer); a number no record has when it is not registered here.
    uint32_t selfRec(const Collider& q) const {
        return registered(q) ? q.regRec : kRecMask + 1;
    }
    size_t touching(size_t n, const Box& b);

    int cls_ = 0;
    int32_t outL_ = -1, outT_ = -1, outR_ = 0, outB_ = 0;
    // Cells inside the room range: per class a dense column-major table, allocated when the
    // class first gets an object. Cells beyond the range: a hash.
    int32_t denseW_ = 0, denseH_ = 0;
    // Declared before the cells, so it outlives them.
    SpareBlocks spare_;
    std::vector<std::unique_ptr<Cell[]>> dense_;
    std::unordered_map<OuterKey, Cell, OuterHash> outer_;
    // One record per registered object, one cache line each: a copy of its B and what the
    // exact test needs to know of it in the common cases. A query reads this compact array;
    // the scattered object itself only when the exact test has to look at its corners or
    // mask.
    struct alignas(64) Rec {
        Box B;
        Collider* obj;       // nullptr: free record
        bool zero;           // w or h is 0: touches nothing
        bool plain;          // Collider::plainBox()
    };
    static void setShape(Rec& r, const Collider& o) {
        r.zero = o.w == 0 || o.h == 0;
        r.plain = o.plainBox();
    }
    // The cell range of a query box: the querier's registered range when the box is its B.
    std::array<int32_t, 4> queryRange(const Collider& q, const Box& b) const {
        if (registered(q) && q.BcFresh && (&b == &q.B || b == q.B)) return q.Bc;
        return cellRange(b);
    }
    std::vector<Rec> rec_;
    std::vector<uint32_t> freeRec_;
    std::vector<uint32_t> found_;  // a query's gathered entries, then records (touching)
};

// An owning list of objects in creation order. Destroyed objects stay allocated (and in the
// list, skipped by everyone) until sweep(), which the Runner calls at fixed points.
template <class T>
class ObjectList {
public:
    T& add(std::unique_ptr<T> o) {
        items_.push_back(std::move(o));
        return *items_.back();
    }
    size_t size() const { return items_.size(); }
    T& operator[](size_t i) const { return *items_[i]; }
    void clear() { items_.clear(); }
    void sweep() {
        std::erase_if(items_, [](const std::unique_ptr<T>& o) { return o->_des; });
    }
    // Calls fn for each live object; objects added meanwhile are not visited, objects
    // destroyed meanwhile are skipped.
    template <class Fn>
    void forLive(Fn&& fn) const {
        size_t n = items_.size();
        for (size_t i = 0; i < n; ++i)
            if (!items_[i]->_des) fn(*items_[i]);
    }

private:
    std::vector<std::unique_ptr<T>> items_;
};

class Collisions {
public:
    CollisionGrid _;
    Collider* player = nullptr;     // the Runner's current player, not owned
    BulletPool bullets;             // class 1
    BarragePool barrage;            // class 2; queries see bullets whose `kill` is set

    // Room start: empty the special lists and the grid.
    void init(int classes, double roomW, double roomH, double margin = 32);

    // Dispatch in the header: a query from another file reaches the grid in one call.
    Collider* m(Collider& q, int cls) { return mXY(q, cls, 0, 0, q.B); }
    Collider* mXY(Collider& q, int cls, double dx, double dy, const Box& b) {
        return cls >= CollisionClasses::kSpecial ? _.mXY(q, cls, dx, dy, b)
                                                 : specialM(q, cls, dx, dy, b);
    }
    void f(Collider& q, int cls, std::vector<Collider*>& out) { fXY(q, cls, 0, 0, q.B, out); }
    void fXY(Collider& q, int cls, double dx, double dy, const Box& b,
             std::vector<Collider*>& out) {
        if (cls >= CollisionClasses::kSpecial) _.fXY(q, cls, dx, dy, b, out);
        else specialF(q, cls, dx, dy, b, out);
    }

private:
    template <class Fn>
    void special(Collider& q, int cls, Fn&& fn);
    Collider* specialM(Collider& q, int cls, double dx, double dy, const Box& b);
    void specialF(Collider& q, int cls, double dx, double dy, const Box& b,
                  std::vector<Collider*>& out);
};

}  // namespace ztr
