// The player's doors into the running game (objects/player.h's PlayerHost) over the World.
#pragma once

#include "objects/player.h"

namespace ztr {

struct World;

// Keeps no state of its own beyond a reference to the World, which must therefore outlive it.
class WorldPlayerHost : public PlayerHost {
public:
    explicit WorldPlayerHost(World& w) : w_(w) {}
    GameObject* live(Handle h) override;
    void movePlayer(Player& p) override;
    bool pressed(int action) override;
    bool released(int action) override;
    bool held(int action) override;
    void sound(const char* id, double rate) override;
    void raise(int flag) override;
    void publish(double x, double y) override;
    void shoot(const BulletSpawn& b) override;
    bool activateSavePoint(GameObject& savePoint) override;
    void warp(GameObject& warp, double x, double y) override;
    void showBoard(GameObject& board) override;
    void closeBoard() override;
    void push(GameObject& block, double ux, double uy) override;
    // Reads the World's player pointer to create the banner, so it has to come before gone, which
    // clears that pointer; in the other order no banner would appear.
    void died() override;
    void gone() override;

private:
    World& w_;
};

}  // namespace ztr
