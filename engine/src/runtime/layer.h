// Layers and instances: the twelve depth layers of a running room with their instance lists
// (`o`, where an instance's `oid` is its index) and active lists (`a`, what takes part in a
// step and is drawn).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "data/value.h"
#include "objects/collider.h"

namespace ztr {

class SpriteBatch;

// A prepared sprite as rooms share it: what objects draw and collide with, plus the origin an
// instance takes (`sprX`, `sprY`) and the steps per frame.
struct PoolSprite {
    SpriteInfo info;
    double x = 0, y = 0;  // origin inside the image
    double ims = 0;       // steps per frame; 0: not animated
    bool none = false;    // the invisible sprite: never drawn
};

// One instance of a room. Kind-specific behaviour (scripts, built-in kinds) comes from
// subclasses made by later stages; until then every phase hook is a call site with no work.
class Instance : public Collider {
public:
    Instance(int kind, double x, double y, int dep) : Collider(x, y), kind(kind), dep(dep) {}

    int kind;
    int dep;
    size_t oid = 0;
    bool ov = false;  // always active (every instance of layer 11)
    data::PropertyRecord add;  // the PropertyRecord copied onto the instance

    // The step's per-instance phases, in the order the step calls them.
    virtual void step0() {}
    virtual void timer() {}
    virtual void step1() {}
    virtual void move() {}
    virtual void colli() {}
    virtual void step2() {}
    // Runs once after the room is built (after view.init).
    virtual void init() {}
    // Draws the instance into the batch; the default draws its sprite frame.
    virtual void render(SpriteBatch& batch) const { Drawable::draw(batch); }
    // Whether this instance has a picture (marks its layer for redraw when it joins).
    bool visible() const { return spr && !spr->frames.empty(); }
};

class Layer {
public:
    explicit Layer(int n) : i(n) {}

    int i;
    std::vector<std::unique_ptr<Instance>> o;
    std::vector<Instance*> a;
    int oCC = 0;
    bool ready = false;
    bool upd = false;
    bool screen = false;  // draws in screen coordinates (layer 11; layer 10 when the room has `gui`)

    // Appends to `o`; returns the new index (the instance's `oid`).
    size_t push(std::unique_ptr<Instance> inst);
    // Joins the active list; a visible instance marks the layer for redraw.
    void add(Instance& inst);
    // A new instance: pushed, and active at once while the layer is ready.
    Instance& create(std::unique_ptr<Instance> inst);
    // Walks the active list by position, reading its length anew (instances added during the
    // walk are visited), skipping destroyed ones.
    template <class Fn>
    void iter(Fn&& fn) {
        oCC = 0;
        for (size_t n = 0; n < a.size(); ++n)
            if (!a[n]->_des) fn(*a[n]);
    }
    // Removes destroyed active instances: each hole in `o` takes the last entry (and its oid).
    void gc();
    // Empties the layer for a room being built.
    void clear();
    // Active list emptied, ready set, drawing mode chosen.
    void init(bool screenDrawing);
    bool iG() const { return screen; }
};

inline constexpr int kLayers = 12;
inline constexpr int kPlayerLayer = 7;
inline constexpr int kScreenLayer = 11;

}  // namespace ztr
