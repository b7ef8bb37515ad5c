#include "runtime/player_host.h"

#include "runtime/key_gate.h"
#include "runtime/save_point.h"
#include "runtime/world.h"

namespace ztr {

bool WorldPlayerHost::pressed(int action) { return keyP(w_, action); }
bool WorldPlayerHost::released(int action) { return keyR(w_, action); }
bool WorldPlayerHost::held(int action) { return keyC(w_, action); }

void WorldPlayerHost::sound(const char* id, double rate) { w_.port.playSound(id, rate, 100); }

void WorldPlayerHost::raise(int flag) { w_.ev[size_t(flag)] = true; }

void WorldPlayerHost::publish(double x, double y) {
    w_.plyX = x;
    w_.plyY = y;
}

void WorldPlayerHost::shoot(const BulletSpawn&) { ++w_.shots; }

bool WorldPlayerHost::activateSavePoint(GameObject&) { return false; }

void WorldPlayerHost::warp(const GameObject&, double, double) {}

void WorldPlayerHost::showBoard(const GameObject&) {}

void WorldPlayerHost::closeBoard() { ztr::closeBoard(w_); }

void WorldPlayerHost::died() {}

void WorldPlayerHost::gone() { w_.$p = nullptr; }

}  // namespace ztr
