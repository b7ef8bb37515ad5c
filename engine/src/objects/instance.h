// Instances of a running room and the prepared sprites they draw with.
#pragma once

#include <cstddef>
#include <memory>

#include "data/value.h"
#include "objects/collider.h"
#include "objects/handle.h"

namespace ztr {

class SpriteBatch;
namespace script {
struct ScriptState;
}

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
    Instance(int kind, double x, double y, int dep);
    ~Instance() override;

    int kind;                  // the object kind number (`ind` of the library entry)
    int dep;                   // the layer it lives in
    size_t oid = 0;            // its index in the layer's instance list
    bool ov = false;           // always active (every instance of layer 11)
    double xs, ys;             // where it started: errors charged to it name this place
    // The instance's own values, shared with the prepared room until the first write
    // (`add.set` copies then); see data::SharedRecord.
    data::SharedRecord add;
    // Its scripts' running state (timelines, trigger depths, block counters, variables); null
    // for an instance without scripts, which the phases then pass by.
    std::unique_ptr<script::ScriptState> scripts;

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

    // Its handle in the running game's table; empty until it joins a layer, and after it is
    // freed.
    Handle handle() const { return handle_; }
    // The one way an instance is destroyed, once: its table's `destroying` first (the game's
    // destruction triggers, which may destroy it again: that re-enters them, and their depth
    // guard ends a loop of it), then the destroyed flag, then it leaves the collision grid. Its
    // layer's sweep frees it later. An instance already flagged is left alone.
    void destroy();
    // Leaving the room destroys.
    void leaveRoom(CollisionGrid& grid) override;

private:
    friend class HandleTable;
    HandleTable* table_ = nullptr;
    Handle handle_;
};

}  // namespace ztr
