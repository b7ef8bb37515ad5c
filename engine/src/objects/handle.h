// Handles: how anything that outlives a sweep names an instance. A handle is a slot and the
// generation the slot had when the instance joined; the slot's generation moves on when the
// instance is freed, so an old handle then resolves to nothing instead of to freed memory or to
// whichever instance took the slot next.
//
// Contract:
// - An instance gets its slot when it joins a layer of the running game (Layer::push) and gives
//   it back when it is freed (its layer's sweep, or the room being left).
// - resolve(h) is the instance while it is not freed, destroyed or not; null afterwards, and for
//   the empty handle. live(h) is also null for an instance flagged destroyed.
// - Generations start at 1, so the empty handle {0, 0} never resolves. A slot's generation
//   wraps after 2^32 reuses, far beyond what a play makes of one slot.
// - The table never moves an instance and never owns one: the layers do.
// - Slots are reused last-freed first; after warm-up, joining and freeing allocate nothing.
//
// The table is also where destruction goes through (GameObject::destroy): a running game's table
// runs the destruction triggers there first (`destroying`).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/numbers.h"

namespace ztr {

class GameObject;

struct Handle {
    uint32_t slot = 0;
    uint32_t gen = 0;  // 0: the empty handle
    bool empty() const { return gen == 0; }
    friend bool operator==(Handle a, Handle b) { return a.slot == b.slot && a.gen == b.gen; }
};

class HandleTable {
public:
    HandleTable() = default;
    virtual ~HandleTable() = default;
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // Gives o a slot (o must not hold one) and points o back here.
    void join(GameObject& o);
    // o is being freed: its slot's generation moves on and the slot becomes free.
    void release(GameObject& o);
    GameObject* resolve(Handle h) const {
        if (h.slot >= slots_.size() || slots_[h.slot].gen != h.gen) return nullptr;
        return slots_[h.slot].o;
    }
    GameObject* live(Handle h) const;
    // Objects holding a slot now.
    size_t size() const { return slots_.size() - free_.size(); }

    // Runs first when one of this table's instances is destroyed, before its destroyed flag is
    // set (and so before anything else of its destruction): a game's destruction triggers.
    virtual void destroying(GameObject& /*o*/) {}
    // Runs once its destroyed flag is set: what its kind lets go of (a text box's panel, a
    // group's members).
    virtual void destroyed(GameObject& /*o*/) {}

private:
    struct Slot {
        GameObject* o = nullptr;
        uint32_t gen = 0;
    };
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
};

// The instances an instance has marked (`mK`): filled by creation links, groups and the marking
// condition; read through a selection (`wM`).
class MarkedList {
public:
    void push(Handle h) { v_.push_back(h); }
    void clear() { v_.clear(); }
    size_t size() const { return v_.size(); }
    Handle operator[](size_t i) const { return v_[i]; }

    // Applies fn(GameObject&) to the entries `mode` selects, dropping destroyed ones as it goes:
    //   1: the first live entry; the destroyed entries before it leave the list;
    //   2: the last live entry; the destroyed entries after it leave the list;
    //   3: destroyed entries leave; one of the rest at trunc(rand(0, n)) of the seeded
    //      generator (an empty rest draws nothing);
    //   any other value: destroyed entries leave; every remaining entry in order.
    // A walk over every entry visits the entries the list had when it began (fn may add to or
    // take from the list; what it adds is not visited, what it takes ends the walk early).
    template <class Fn>
    void select(double mode, const HandleTable& t, SeededRandom& rng, Fn&& fn) {
        if (mode == 1) {
            size_t k = 0;
            while (k < v_.size() && !t.live(v_[k])) ++k;
            v_.erase(v_.begin(), v_.begin() + std::ptrdiff_t(k));
            if (!v_.empty()) fn(*t.resolve(v_.front()));
            return;
        }
        if (mode == 2) {
            while (!v_.empty() && !t.live(v_.back())) v_.pop_back();
            if (!v_.empty()) fn(*t.resolve(v_.back()));
            return;
        }
        dropDestroyed(t);
        if (mode == 3) {
            if (!v_.empty()) fn(*t.resolve(v_[pickIndex(rng, v_.size())]));
            return;
        }
        const size_t n = v_.size();
        for (size_t i = 0; i < n && i < v_.size(); ++i)
            if (GameObject* o = t.resolve(v_[i])) fn(*o);
    }

private:
    void dropDestroyed(const HandleTable& t);
    std::vector<Handle> v_;
};

}  // namespace ztr
