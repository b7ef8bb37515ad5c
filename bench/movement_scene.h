// The movement benchmark's room, shared by the native benchmark and the in-browser one: the
// runner room's 10,000 blocks (half of them in the collision grid), each given a special mover or
// a wave (a looping path, an oscillation, a chase of another block, a long move-to) and a long
// Tween (easings 0 to 6 and a Bézier curve; alpha, scale, angle, rotation). `endMovements` empties
// every slot (the move phase kept): what an instance whose movements finished still costs.
#pragma once

#include <string>
#include <vector>

#include "runner_scene.h"
#include "runtime/headless_run.h"
#include "script/movement.h"

namespace ztr::bench {

constexpr int kMovingInstances = 10000;

// The runner room's blocks, every other one with a collision type (so in the grid).
inline data::PreparedGame movementGame() {
    data::GameDocument d = runnerStressDocument(0, 0);
    // Scripted blocks (an empty creation list), as movers given their movement by their lists are.
    d._o[0].add.set("mov", data::PropertyList{});
    std::vector<data::RoomEntry> e;
    for (int i = 0; i < kMovingInstances; ++i) {
        std::vector<data::RoomOverride> own;
        if (i % 2 == 0) own.push_back({"cm", data::PropertyValue(1.0)});
        // Kept clear of the room's edges so no mover takes one outside.
        e.push_back({i % 7, 0, 100 + double(i * 37 % 600), 100 + double(i * 53 % 400), std::move(own)});
    }
    d.R[0].obj = data::utf16ToUtf8(data::encodeRoom(std::move(e)));
    return data::prepareGame(std::move(d));
}

inline std::vector<BuiltinObject*> actives(World& w) {
    std::vector<BuiltinObject*> out;
    for (Layer& l : w.L)
        for (BuiltinObject* o : l.a) out.push_back(o);
    return out;
}

// Every block gets its mover and its Tween.
inline void startMovements(World& w, const script::EasingTables& curves) {
    using namespace script;
    const std::vector<BuiltinObject*> all = actives(w);
    static const double square[] = {24, 0, 0, 24, -24, 0, 0, -24};
    constexpr double kLong = 1e6;  // frames: nothing ends while measured
    for (size_t i = 0; i < all.size(); ++i) {
        BuiltinObject& o = *all[i];
        switch (i % 4) {
        case 0: startPath(o, square, 8, 1.5, true); break;
        case 1:
            startOscillation(o, Axis::h, 8, 60, 0);
            startOscillation(o, Axis::v, 5, 90, 30);
            break;
        case 2: {
            const BuiltinObject& t = *all[(i + 1) % all.size()];
            startChase(w, o, {FollowTarget::Kind::instance, t.handle(), t.x, t.y, {}}, 0.5);
            break;
        }
        default: startMoveTo(o, 30, -20, kLong, curves.resolve(double(i % 7))); break;
        }
        const double easing = i % 8 == 7 ? 10 : double(i % 8);  // 10: the document's curve
        const Easing e = curves.resolve(easing);
        switch (i / 4 % 4) {
        case 0: startTween(o, TweenField::al, kLong, 1, -1, e); break;
        case 1:
            startTween(o, TweenField::scx, kLong, 1, 1, e);
            startTween(o, TweenField::scy, kLong, 1, 1, e);
            break;
        case 2: startTween(o, TweenField::ang, kLong, 0, 360, e); break;
        default:
            setSlot(o, kSlotAngle, kMoveRotation);
            startTween(o, TweenField::rot, kLong, 0, 5, e);
            break;
        }
    }
}

inline void endMovements(World& w) {
    for (BuiltinObject* o : actives(w))
        for (int s = 0; s < MovementSlots::kSlots; ++s) script::clearSlot(*o, s);
}

// The document curve the Tweens of easing 10 use.
inline script::EasingTables movementCurves() { return script::EasingTables({data::EasingRecord{0, 0.68, -0.55, 0.27, 1.55}}); }

}  // namespace ztr::bench
