/*
 * Carries a player's bullet from shot to removal. shootBullet configures a pooled object and runs
 * its creation scripts, moveBullet advances it, and the collision pass may spend it on a save
 * point. A bullet destroyed while moving stays in the list until bulletCollisions, whose backward
 * walk takes it out.
 */
#include "runtime/bullets.h"

#include <cmath>
#include <memory>

#include "runtime/save_point.h"
#include "runtime/world.h"
#include "script/movement.h"
#include "script/phases.h"
#include "script/run.h"

namespace ztr {

Bullet& shootBullet(World& w, const BulletSpawn& shot) {
    const InstanceRecord& rec = w.preparedRoom().bullet;
    BulletPool& list = w.Col.bullets;
    // A kept object's script state is set up again rather than made anew.
    std::unique_ptr<script::ScriptState> kept;
    // Taken out before make, which may hand back this same object.
    if (Bullet* old = list.spare()) kept = std::move(old->scripts);
    Bullet& b = list.make(shot.x, shot.y, &w.handles);
    b.layerUpd = &w.L[size_t(kPlayerLayer)].upd;
    b.setSprite(rec.spr);
    b.cmL.assign(1, uint16_t(CollisionClasses::kBullets));
    // Scale and angle, then the room's settings, then the speed.
    b.scx = rec.scx.value_or(1) * shot.face;
    b.scy = rec.scy.value_or(1);
    // The remainder keeps its sign: 350 plus a turn of 20 gives 10, while 0 with a turn of -10
    // stays -10.
    b.setAng(std::fmod(rec.ang.value_or(0) + shot.turn, 360.0));
    if (rec.ind) b.ind = *rec.ind;
    if (rec.al) b.al = *rec.al;
    b.ims = rec.ims;
    b.or_ = rec.mayLeave;
    b.hd = rec.hidden;
    b.bm = rec.bm;
    // A nonzero v wins; h is used only when v is 0.
    if (shot.v != 0) b.setV(shot.v);
    else b.setH(shot.h);
    b.initCommon(rec.align, rec.spr, rec.rgb);
    if (rec.behaviour >= 0) {
        b.scripts = std::move(kept);
        script::setUpScripts(w, b, uint32_t(rec.behaviour));
    }
    // Filled before the creation list runs, so a movement the list puts in this slot replaces the
    // integrator.
    script::setSlot(b, script::kSlotVelocity, script::kMoveVelocity);
    script::runCreationList(w, b);
    script::runCreationHook(w, b);
    return b;
}

void moveBullet(World& w, Bullet& b) {
    if (b.scripts) script::ageContacts(*b.scripts);
    // Slots only: a bullet has no default behaviours.
    for (int s = MovementSlots::kSlots - 1; s >= 0; --s) {
        if (!(b.MOV.filled & (1u << unsigned(s)))) continue;
        if (script::runFunction(w, b, b.MOV.fn[size_t(s)])) script::clearSlot(b, s);
    }
    // A speed of 0 would make every frame NaN: such a sprite does not animate.
    const double speed = b.ims.value_or(b.sprIms);
    if (b.spr && speed != 0 && !b.spr->frames.empty()) {
        const double n = double(b.spr->frames.size());
        // Adding n keeps the index from going negative when the speed is: frame 0 of 4 at speed -2
        // becomes 3.5.
        b.ind = std::fmod(b.ind + 1 / speed + n, n);
    }
    w.L[size_t(kPlayerLayer)].upd = true;
    b.cB();
    if (w._r && w.doc.version().outOfRoomDestroys() && b.outOfRoom(w._r->w, w._r->h)) b.destroy();
    // Runs after the box is rebuilt, and for a bullet just destroyed too.
    b.uPP();
}

void moveBullets(World& w) {
    w.Col.bullets.forLive([&w](Bullet& b) { moveBullet(w, b); });
}

void bulletColli(World& w, Bullet& b) {
    const Player* p = w.$p;
    if (b._des || !p || !(p->room.saveMode & 2) || !p->ss) return;
    Collider* touched = b.mp(w.Col, CollisionClasses::kSavePoint);
    GameObject* o = touched ? touched->asGameObject() : nullptr;
    BuiltinObject* savePoint = o ? o->asBuiltin() : nullptr;
    // A save point that does not save leaves the bullet alive, to try again at its next collision
    // step.
    if (!savePoint || !activateSavePoint(w, *savePoint)) return;
    b.uCO(*savePoint);
    b.destroy();
}

void bulletCollisions(World& w) {
    BulletPool& list = w.Col.bullets;
    for (size_t i = list.size(); i-- > 0;) {
        // A room entered meanwhile emptied the list.
        if (i >= list.size()) continue;
        Bullet& b = list[i];
        bulletColli(w, b);
        // Activating a save point can change the list, so the slot is removed only if it still
        // holds this very bullet. Going backwards, a removal does not disturb the indices still to
        // be visited.
        if (i < list.size() && &list[i] == &b && b._des) list.remove(i);
    }
}

}  // namespace ztr
