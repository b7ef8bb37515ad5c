// The expression scope of an instance in the running game: its own fields and variables, the
// player's, the room's and the game's variables, the Counters and the seeded generator.
#pragma once

#include "runtime/world.h"
#include "script/expr.h"

namespace ztr::script {

class WorldScope : public ExprScope {
public:
    WorldScope(World& w, GameObject& self) : w_(w), self_(self) {}

    double selfProperty(Prop p) override;
    bool hasPlayer() override { return w_.$p != nullptr; }
    double playerProperty(Prop p) override;
    double playerX() override { return w_.plyX; }
    double playerY() override { return w_.plyY; }
    Value selfVariable(NameId name) override;
    Value playerVariable(NameId name) override;
    Value roomVariable(NameId name) override;
    Value saveVariable(NameId name) override;
    double counter(int index) override { return w_.counter[size_t(index)]; }
    // No emission runs yet: the seeded generator serves, and the item numbers are unknown.
    double emissionRand(double a, double b) override { return w_.rng.rand(a, b); }
    double emissionParam(int) override;
    SeededRandom& seeded() override { return w_.rng; }

private:
    World& w_;
    GameObject& self_;
};

}  // namespace ztr::script
