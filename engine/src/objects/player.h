// The player's figure as rooms place it. Its input, physics and collisions come with the
// player's own stage; until then it stands at its start and is drawn in its idle pose.
#pragma once

#include <optional>

#include "data/builtin_settings.h"
#include "objects/builtin_object.h"
#include "objects/player_state.h"
#include "render/view.h"

namespace ztr {

class PlayerFigure : public BuiltinObject, public ViewTarget {
public:
    using BuiltinObject::BuiltinObject;
    double viewX() const override { return x; }
    double viewY() const override { return y; }
    double viewScaleX() const override { return scx; }
    double viewAngle() const override { return ang; }
    bool viewDestroyed() const override { return _des; }
    bool frozen = false;  // a warp froze it until the room changes

    // Set by room entry's player setup (`initPly`); absent where the room's settings have no
    // value for the key.
    std::optional<double> jp, gd, mh, nh, dk, og, cs, ad;
    std::optional<double> hpt;
    double fric = 0.5;
    // State the player's steps drive (fields of the same names): jumps left (`jp` at the
    // start), air left in the gauge (`og` at the start), the carry by moving platforms and
    // ropes this frame (its speed as scripts see it is h_ + ph_, v_ + pv_), and whether killers,
    // barrage and the gauge can hurt it.
    std::optional<double> dj, ng;
    double ph_ = 0, pv_ = 0;
    double eKl = 1;
    bool ss = false;  // a save is due (cleared when a save point saves)
    // The room's player settings (bars, lists); they live as long as the prepared game.
    const data::PlayerSettings* settings = nullptr;

    // What a new player in the next room carries from this one.
    PlayerState state() const { return {jp, gd, mh, nh, dk}; }
};

}  // namespace ztr
