#include "objects/player.h"

#include "objects/collision.h"

namespace ztr {

Player::Player(PlayerHost& host, Collisions& col, double px, double py)
    : BuiltinObject(0, px, py, 7), host_(host), col_(col) {}

void Player::begin(bool startOffset) {
    if (startOffset) shiftStart(gd, x, y);
    xp = x, yp = y;
    dj = jp;
    ng = og;
}

void Player::init() {}
void Player::inputStep() {}
void Player::moveStep() {}
void Player::colliStep() {}
bool Player::kill(double) { return false; }
void Player::die() {}
void Player::setGrav(double) {}
void Player::setDk(bool) {}
void Player::setSc(double, double) {}
void Player::sxy(double, double) {}
void Player::sHd(bool hidden) { hd = hidden; }
void Player::applyMove(double, double) {}
void Player::platMove(double, double) {}
void Player::render(SpriteBatch& batch) const { dNormal(batch); }

}  // namespace ztr
