/*
 * Carries out what the player asks of the running game by passing each request to the World, its
 * port or the runtime's free functions. Key questions go through the key gate, so replay limits
 * hold for the player too. Objects the player touches arrive as GameObject and are narrowed to
 * BuiltinObject where their kind's record is needed, with a fallback when there is none.
 */
#include "runtime/player_host.h"

#include "objects/kind_touch.h"
#include "runtime/bullets.h"
#include "runtime/create.h"
#include "runtime/key_gate.h"
#include "runtime/save_point.h"
#include "runtime/transitions.h"
#include "runtime/world.h"
#include "script/movement.h"
#include "script/run.h"

namespace ztr {

GameObject* WorldPlayerHost::live(Handle h) { return w_.handles.live(h); }

void WorldPlayerHost::movePlayer(Player& p) {
    // Contacts age on every call, even when the player has no movement to run.
    if (p.scripts) script::ageContacts(*p.scripts);
    if (p.MOV.filled != 0 || p.DEF.n != 0) script::runMovement(w_, p);
}

bool WorldPlayerHost::pressed(int action) { return keyP(w_, action); }
bool WorldPlayerHost::released(int action) { return keyR(w_, action); }
bool WorldPlayerHost::held(int action) { return keyC(w_, action); }

void WorldPlayerHost::sound(const char* id, double rate) { w_.port.playSound(id, rate, 100); }

void WorldPlayerHost::raise(int flag) { w_.ev[size_t(flag)] = true; }

void WorldPlayerHost::publish(double x, double y) {
    w_.plyX = x;
    w_.plyY = y;
}

void WorldPlayerHost::shoot(const BulletSpawn& b) { shootBullet(w_, b); }

bool WorldPlayerHost::activateSavePoint(GameObject& savePoint) {
    BuiltinObject* b = savePoint.asBuiltin();
    // The ztr:: is needed: inside the class the plain name finds this member, not the free
    // function.
    return b && ztr::activateSavePoint(w_, *b);
}

void WorldPlayerHost::warp(GameObject& warpObject, double x, double y) {
    const BuiltinObject* b = warpObject.asBuiltin();
    const auto* rec = b ? static_cast<const WarpRecord*>(b->kindRec) : nullptr;
    if (!rec) {
        ztr::warp(w_, 1, {}, x, y, false);
        return;
    }
    ztr::warp(w_, rec->wr, rec->ws, x, y, rec->wsv);
}

void WorldPlayerHost::showBoard(GameObject& board) {
    const BuiltinObject* b = board.asBuiltin();
    const auto* rec = b ? static_cast<const SignRecord*>(b->kindRec) : nullptr;
    ztr::showBoard(w_, rec ? rec->txt : std::string());
}

void WorldPlayerHost::closeBoard() { ztr::closeBoard(w_); }

void WorldPlayerHost::push(GameObject& block, double ux, double uy) {
    // Adds to the block's speed instead of replacing it, so pushes within one step add up until
    // something resets the speed.
    block.setHV(block.h_ + ux, block.v_ + uy);
    script::setSlot(block, script::kSlotVelocity, script::kMoveVelocity);
    script::clearSlot(block, script::kSlotSpecial);
}

void WorldPlayerHost::died() {
    Player* p = w_.$p;
    // Rooms of type 0 get no banner record in preparation, so none is created there; the death is
    // still counted.
    if (p && w_._r && w_._r->type != 0) createInstance(w_, w_.preparedRoom().banner, 400, 304, 11, *p);
    addDth(w_);
    w_.ev[8] = true;
    // Death fades the music out, as a pause does.
    if (w_.port.musicState() == 1 && !w_.port.musicFadedDown()) w_.port.musicFadeOut(0, 0.5, true);
}

void WorldPlayerHost::gone() { w_.$p = nullptr; }

}  // namespace ztr
