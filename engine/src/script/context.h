// The narrow view of the game that handlers get: the running instance's surroundings in the
// World, never the Runner. Each accessor is a door a handler may use; a handler that needs
// something else asks for a new door here rather than for the World.
#pragma once

#include "runtime/barrage_host.h"
#include "runtime/key_gate.h"
#include "runtime/player_look.h"
#include "runtime/groups.h"
#include "runtime/world.h"
#include "script/expr.h"

namespace ztr::script {

struct Exec;
struct FollowTarget;

class Context {
public:
    explicit Context(World& w) : w_(w) {}

    // The seeded generator (draws in the order handlers run).
    SeededRandom& rng() { return w_.rng; }
    // Marks the layer of `o` for redrawing.
    void redraw(const GameObject& o) {
        if (o.layerUpd) *o.layerUpd = true;
    }
    // The player, or null when the room has none.
    Player* player() { return w_.$p; }
    // The player's last known position ((0, 0) in a fresh room).
    double plyX() const { return w_.plyX; }
    double plyY() const { return w_.plyY; }
    // Counter i (0 to 9999; 0 when never set).
    double counter(size_t i) const { return w_.counter[i]; }
    // The first instance of collision class `cls` that `o` touches now (its box as it stands),
    // or null. Classes of the grid only: the player's and the bullets' come with them.
    GameObject* touching(GameObject& o, int cls) {
        if (cls < CollisionClasses::kSpecial || cls >= w_.Col._.classes()) return nullptr;
        return static_cast<GameObject*>(w_.Col.m(o, cls));  // the grid holds room instances only
    }
    // After an action moved, turned or resized `o` (`uCB`): its box, and its place in the
    // collision grid when it has classes, follow at once.
    void refreshBox(GameObject& o) {
        if (!o.cmL.empty() && w_.Col._.registered(o)) w_.Col._.upd(o);
        else o.cB();
        // A group controller (no sprite of its own) carries its members along at once.
        if (!o.spr && o.m_)
            if (BuiltinObject* b = o.asBuiltin(); b && b->activation == KindActivation::group) groupChanged(w_, *b);
    }
    // Group members (objects/group.h): a world point into o's group frame (false, the point
    // unchanged, outside a group); o placed at its group point after an action moved the point.
    bool toGroupFrame(const GameObject& o, double& x, double& y) { return ztr::toGroupFrame(w_, o, x, y); }
    void placeByGroup(GameObject& o) {
        if (BuiltinObject* b = o.asBuiltin()) updGrpPos(w_, *b);
    }
    // Collision type `mode` for o (`cm`): its classes become the type's and its kind's (none for
    // 0), in the grid at once. Objects without a kind (the player's figure aside) keep theirs.
    void setCollisionMode(GameObject& o, int mode);
    // Whether the game has a save state to continue from.
    bool saveExists() const { return w_.saveState.has_value(); }
    // 3.05: a new game into the next room, or continuing from the save state, with a
    // transition (empty: the default one). runtime/saves.h has the rules.
    void newGame(const data::PropertyList& transition);
    void loadGame(const data::PropertyList& transition);
    // o's group controller when o is a group member, else null.
    const GameObject* groupController(const GameObject& o) { return controllerOf(w_, o); }
    // Hides or shows o (`sHd`), only when it changes: a text box hides or shows its panel,
    // anything else is redrawn.
    void setHidden(GameObject& o, bool hidden);
    // A text box's pages (1.16): mode 0 the next (unless on the last), 1 the previous (unless
    // on the first), 2 page `page` (truncated) when it exists; shown with its transition.
    // Nothing for other objects.
    void textPage(GameObject& o, double mode, double page);
    // The curve of an easing index in the running game (document curves from 10).
    Easing easing(double index) const { return w_.prep.easings.resolve(index); }
    // Starts a chase of the player by o at `speed` (movement.h, startChase).
    void chasePlayer(GameObject& o, double speed);
    // Where a follow target (player, view, instance) is now.
    void targetAt(FollowTarget& t, double& x, double& y);
    // The room's sprite in slot `slot` (script::namedSprite), or null when the room has none.
    const PoolSprite* namedSprite(uint32_t slot) const {
        return slot < w_.namedSprites.size() ? w_.namedSprites[slot] : nullptr;
    }
    // The sprite named like o's with the pose's suffix, else the room player's idle pose (null
    // without one): what 1.15 and the player-look sync switch to.
    const PoolSprite* posedSprite(const GameObject& o, Pose pose) { return ztr::posedSprite(w_, o.pool, pose); }
    // o takes the player's look now, as 2.26 installs the sync (movement.h, takePlayerLook).
    void takePlayerLook(GameObject& o);
    // The page, for sounds, notices and text elements.
    PagePort& port() { return w_.port; }
    // The barrage list (objects/barrage.h), and `init` of a bullet: it joins the list, or the
    // game stops at the limit (the walk ends by FatalScriptError).
    BarragePool& barrage() { return w_.Col.barrage; }
    BarrageHandle joinBarrage(BarrageBullet b) { return ztr::joinBarrage(w_, std::move(b)); }
    // The running game's instances by handle (what marked lists and contacts hold).
    const HandleTable& handles() const { return w_.handles; }
    // Trigger `index` of another scripted instance with its guards, in a walk of its own (an
    // error is charged to that instance); an index without a trigger does nothing.
    void runTriggerOf(GameObject& o, size_t index);

    // The walk of a list that is running (the program, the expression scope, the instance's
    // script state), for handlers that evaluate arguments; null outside one.
    Exec* exec() const { return exec_; }
    void setExec(Exec* x) { exec_ = x; }
    // How deep trigger runs are nested now, over every instance.
    uint32_t& triggerNesting() { return w_.triggerNesting; }
    // Stops the game with the loop error of `kind` charged to `o` (ends the frame's work).
    [[noreturn]] void loopError(const GameObject& o, int kind, double a = 0, double b = 0) { mE(w_, &o, kind, a, b); }
    // Stops the game with an expression error charged to `o`.
    [[noreturn]] void expressionError(const GameObject& o, const std::string& text) { eEE(w_, text, &o); }

    // RoomSwitch i (0 to 9999): 0 off, 1 turned on this frame, 2 on, 3 turned off this frame.
    uint8_t roomSwitch(size_t i) const { return w_.trg[i]; }
    void setRoomSwitch(size_t i, uint8_t state) { w_.trg[i] = state; }
    // Sets Counter i (0 to 9999).
    void setCounter(size_t i, double v) { w_.counter[i] = v; }
    // The room's Counter rules: whole numbers only (`cI`), never below 0 (`cN`); both hold
    // outside a room, as they do in a room that leaves them unset.
    bool countersWhole() const { return !w_._r || w_._r->cI; }
    bool countersNonNegative() const { return !w_._r || w_._r->cN; }
    // SaveVariable `name` of the running program (its `$` twin first), read as scripts see it;
    // false when neither exists. Assigning never creates a name.
    bool saveVariable(NameId name, Value& out) const;
    void setSaveVariable(NameId name, Value v);
    // RoomVariable `name` the same way; only a name the room declares is assigned.
    bool roomVariable(NameId name, Value& out) const;
    void setRoomVariable(NameId name, Value v);
    // Key conditions by action index (KeyState::kActions), through the game's key gate: went
    // down this step, went up, held or went down.
    bool keyPressed(int action) const { return keyP(w_, action); }
    bool keyReleased(int action) const { return keyR(w_, action); }
    bool keyHeld(int action) const { return keyC(w_, action); }

    // Whether the player raised any of the PlayerEventFlags in `mask` (bit i: flag i) this step.
    bool playerRaised(uint16_t mask) const {
        for (size_t i = 0; i < w_.ev.size(); ++i)
            if ((mask >> i & 1) && w_.ev[i]) return true;
        return false;
    }
    // Every instance of grid class `cls` that `o` touches now, in the grid's order (appended to
    // `out`); `touchingAt`: the first one `o` would touch moved by (dx, dy), or null. `o` stays
    // where it is. Grid classes only, as `touching`.
    void touchingAll(GameObject& o, int cls, std::vector<Collider*>& out) {
        if (cls >= CollisionClasses::kSpecial && cls < w_.Col._.classes()) o.meetAll(w_.Col, cls, out);
    }
    GameObject* touchingAt(GameObject& o, int cls, double dx, double dy) {
        if (cls < CollisionClasses::kSpecial || cls >= w_.Col._.classes()) return nullptr;
        return static_cast<GameObject*>(o.mxy(w_.Col, dx, dy, cls));
    }

private:
    World& w_;
    Exec* exec_ = nullptr;
};

// A stored variable's value as scripts read it: a number, a truth value, text as the page
// reads it as a number; anything else NaN.
Value storedValue(const data::PropertyValue& v);
// What a variable stores for a value.
data::PropertyValue storedProperty(Value v);

}  // namespace ztr::script
