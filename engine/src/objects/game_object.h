// GameObject: a Collider that carries behaviour. Placed instances, the player and (later)
// bullets are GameObjects: the Runner calls their phase hooks, their scripts run on them, and
// what a script changes of their position, scale and angle goes through the setters here, so a
// change marks the layer for redraw and the box stale exactly once.
//
// Contract:
// - Phase hooks run only when the object's `phases` mask has their bit: an object without work
//   in a phase costs one test there. A subclass that overrides a hook sets its bit; setting up
//   scripts sets the bits their lists need.
// - The setters change nothing when the value stays the same (no redraw, box still fresh).
// - `_scx`, `_scy` are the object's own scale; `scx`, `scy` what is drawn and collides: the own
//   scale times the group's (`gscx`, `gscy`).
// - initCommon is the common initialisation, after the kind's own preparation set the sprite,
//   the position and the record's fields; setting up behaviour follows it (it needs the game).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "objects/collider.h"
#include "objects/handle.h"

namespace ztr {

class SpriteBatch;
class BuiltinObject;
struct GlyphSheet;
namespace script {
struct ScriptState;
struct Motion;
}

// A prepared sprite as rooms share it: what objects draw and collide with, plus the origin an
// object takes (`sprX`, `sprY`) and the steps per frame.
struct PoolSprite {
    SpriteInfo info;
    double x = 0, y = 0;  // origin inside the image
    double ims = 0;       // steps per frame; 0: not animated
    bool none = false;    // the invisible sprite: never drawn
    bool tile = false;    // a tile set: objects draw the frame their tile code selects
    // A generated glyph sheet's characters (objects/kind_number.h); null for other sprites.
    std::shared_ptr<const GlyphSheet> glyphs;
};

// Bits of GameObject::phases, one per hook the Runner calls in a step.
enum PhaseBit : uint8_t {
    kPhaseStep0 = 1,   // begin step
    kPhaseTimer = 2,   // timelines
    kPhaseStep1 = 4,   // step
    kPhaseMove = 8,    // move step
    kPhaseColli = 16,  // collision step
    kPhaseStep2 = 32,  // end step
    // Not hooks: what the move walk must know of a kind, kept in the byte it reads anyway.
    kPhaseKindMove = 64,     // its kind moves itself in the move step (a text box's transition)
    kPhaseController = 128,  // a group controller: keeps its moved flag, never leaves the room
};

// The default behaviours (`DEF`) by number, run in order after the slots; an object has at most
// a few (its `def`, the looping animation, the player-look sync that replaces the first).
struct DefaultList {
    static constexpr int kMax = 4;
    std::array<uint8_t, kMax> i{};
    uint8_t n = 0;
};

class GameObject : public Collider {
public:
    GameObject(double x, double y);
    ~GameObject() override;

    // First, in one cache line: what the move phase reads of every object it visits.
    MovementSlots MOV;
    DefaultList DEF;
    // Its behaviour's flags (script/program.h), copied when its scripts are set up: the move
    // and end steps read them without reaching the script state.
    uint8_t scriptFlags = 0;
    // Movement state (Tweens, move-to, path, oscillation, follow target, sync offsets), made at
    // its first movement action; null for an object that never moved by script.
    std::unique_ptr<script::Motion> motion;
    // Its scripts' running state (timelines, trigger depths, block counters, variables); null
    // for an object without scripts.
    std::unique_ptr<script::ScriptState> scripts;
    // The redraw flag of the layer it lives in; null until it joins one.
    bool* layerUpd = nullptr;
    // Which phases any instance of its layer has work in (Layer::phaseMask); null until it joins
    // one. Bits are only ever added, through addPhases, so a phase no instance of a layer has is
    // skipped there without visiting the instances.
    uint8_t* layerPhases = nullptr;
    void addPhases(uint8_t bits) {
        phases |= bits;
        if (layerPhases) *layerPhases |= bits;
    }

    double xs, ys;  // where it started: errors charged to it name this place
    double _scx = 1, _scy = 1;  // own scale, before a group's
    double gscx = 1, gscy = 1;  // scale a group imposes
    double gag = 0;             // angle a group imposes
    bool hd = false;            // hidden: not drawn
    std::optional<double> ims;  // own steps per frame (`ims`); absent: the sprite's
    double sprIms = 0;          // its sprite's steps per frame
    const PoolSprite* pool = nullptr;  // its sprite as pooled (own origin), once it has one
    int align = 0;                     // `a`: origin alignment (initOxy)
    double len = 0;             // beam length (lasers)
    // Settings of built-in kinds that actions change; the kinds read them. A beam is on unless
    // its laser turned it off (ropes never do).
    bool lso = true;            // laser beam on
    bool lst = false;           // laser beam passes through solids
    double csp = 0, csa = 0;    // conveyor belt speed and grip
    double csd = 0;             // sideways drift a conveyor gave a falling object (kept off belts)
    double ag = 0;              // gravity zone strength
    double as = 0;              // speed zone walking speed
    int pfs = 0;                // platform landing mode

    // The step's hooks, in the order the step calls them (when their bit is set).
    virtual void step0() {}
    virtual void timer() {}
    virtual void step1() {}
    virtual void move() {}
    virtual void colli() {}
    virtual void step2() {}
    // Runs once after the room is built (after view.init).
    virtual void init() {}
    // A contact physics found: the other side's contact states learn of this object and, with
    // `both`, this one's of the other.
    void uCO(Collider& other, bool both = true) override;
    GameObject* asGameObject() override { return this; }
    // The built-in object it is (every object of a room), or null (bullets, particles).
    virtual BuiltinObject* asBuiltin() { return nullptr; }
    // Slots 3 (oscillation, jitter) and 4 (special movers) place it themselves: no push-out.
    bool pinnedByMovement() const override { return MOV.filled & ((1u << 3) | (1u << 4)); }
    // Draws the object into the batch; the default is the usual draw.
    virtual void render(SpriteBatch& batch) const { dNormal(batch); }

    // Whether it has a picture: a sprite whose first frame is not empty.
    bool visible() const { return spr && !spr->frames.empty() && spr->frames[0] != kNoPicture; }
    // Marks its layer for redraw when it has a picture (`$d`).
    void markRedraw() const {
        if (layerUpd && visible()) *layerUpd = true;
    }

    // Position setters (`$x`, `$y`): a change marks the layer, the box stale and the object moved.
    void setX(double v) override;
    void setY(double v) override;
    // Own scale (`$scx`, `$scy`): stored as given, drawn times the group's scale; the box size
    // follows. Angle (`$ang`): brought into [0, 360) first (-90 is 270).
    void scxTo(double v);
    void scyTo(double v);
    void angTo(double v);

    // A beam (laser, rope) is as long as `len` times its vertical scale while on and has no
    // height while off: the box height follows, the layer is marked. True when it changed.
    bool beamToLength();

    // Takes sprite s (or none) with its box size; the origin comes with initOxy.
    void setSprite(const PoolSprite* s);
    // Origin from the alignment `a` (0: the sprite's own origin; else, with k = a - 1, bits 0
    // and 1 of k choose half or all of the image's width, bits 2 and 3 of its height), then the
    // box offsets (`resetBox`).
    void initOxy(int a, const PoolSprite* s);
    void resetBox();
    // The common initialisation (`_init` up to setting up behaviour): pixel mask from the
    // sprite, own scale from the scale, box size, origin, box computed and recorded as the
    // previous one, a redraw, and the tint from a colour text ("#f80", "#ff8800"; anything
    // else leaves it).
    void initCommon(int a, const PoolSprite* s, std::string_view rgbText);
    // Changes the sprite (`sSp`): picture, box size, pixel mask, drawn size and origin (by its
    // alignment); a redraw, the box stale and the object moved. Nothing for the same sprite or
    // none; true when it changed.
    bool changeSprite(const PoolSprite* s);

    // Its handle in the running game's table; empty until it joins a layer, and after it is
    // freed.
    Handle handle() const { return handle_; }
    // The one way an object is destroyed, once: its table's `destroying` first (the game's
    // destruction triggers, which may destroy it again: that re-enters them, and their depth
    // guard ends a loop of it), then the destroyed flag, then it leaves the collision grid. Its
    // layer's sweep frees it later. An object already flagged is left alone.
    void destroy();
    // Leaving the room destroys.
    void leaveRoom(CollisionGrid& grid) override;

    // The usual draw (`dNormal`): nothing when hidden or scaled to nothing; the frame under its
    // blend mode (its own, else the sprite's).
    void dNormal(SpriteBatch& batch) const;

private:
    friend class HandleTable;
    HandleTable* table_ = nullptr;
    Handle handle_;
};

}  // namespace ztr
