// Preparation: what the game's rooms and sprites become once, at load, so that entering a room
// and running a step read typed records only: the sprite pool, each room's instance records with
// their fields read out, backgrounds, music and the gradient pictures.
#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/builtin_settings.h"
#include "data/game.h"
#include "data/text.h"
#include "objects/builtin_object.h"
#include "objects/group.h"
#include "port/page_port.h"
#include "render/gpu.h"
#include "runtime/layer.h"
#include "runtime/resource_load.h"
#include "script/tween.h"

namespace ztr {

class SpriteBatch;
class CollisionClasses;
namespace script {
class Program;
}

// An instance record of a prepared room: what every entry into the room builds an instance from.
struct InstanceRecord {
    int kind = 0;
    double x = 0, y = 0;
    int dep = 0;                  // the layer
    const PoolSprite* spr = nullptr;  // null for kinds 10 and 63
    // The record's numeric fields the entry applies, read once here (absent: the instance
    // keeps its own default).
    std::optional<double> ind, scx, scy, ang, al;
    std::optional<double> ims;  // own steps per frame; absent: the sprite's
    int cm = 0;  // collision type: 0 never in the collision grid
    bool mayLeave = false;  // `or`: never treated as outside the room
    bool hidden = false;    // `hd`
    int align = 0;          // `a`: origin alignment, 0 the sprite's own origin
    std::optional<int> bm;  // blend mode; absent: the sprite's own
    std::string rgb;        // tint as a colour text ("#f80"); anything else leaves the tint
    // The instance's values, shared by every instance made from this record.
    std::shared_ptr<const data::PropertyRecord> add;
    // Its prepared scripts (an index into Prepared::scripts), -1 when it has none.
    int behaviour = -1;
    // Settings of the built-in kinds that actions may change later (GameObject's fields).
    double til = 0;          // tile code (1000 and more lose 1000)
    bool lso = true;         // laser beam on (lasers read `lso`; absent: off)
    bool lst = false;        // laser beam passes solids
    double len = 0;          // beam or rope length
    double csp = 0, csa = 0; // conveyor belt speed and grip
    double ag = 0, as = 0;   // gravity zone strength, speed zone speed
    int pfs = 0;             // platform landing mode
    // The kind's own settings (objects/kinds.h), null for kinds without any.
    std::shared_ptr<const KindRecord> kindRec;
    // Player figures (kind 62): the pose sprite they show (the sprite's key and the suffix of
    // `pli`) and the room's idle pose in its place; resolved once the sheets are split.
    std::string pose, idlePose;
    // Groups (objects/group.h): the group a controller makes, and the group this instance
    // belongs to with its member number; -1 for none.
    int group = -1;
    int gi = -1, gn = -1;
};

// A room as preparation completes it; never changed afterwards.
struct PreparedRoom {
    std::array<std::vector<InstanceRecord>, kLayers> o;
    std::vector<GroupRecord> groups;  // in the order their controllers were placed
    double x = 0, y = 0;              // the player's start; (0, 0): none
    const PoolSprite* bg = nullptr;   // picture backgrounds (modes 0 to 2)
    // The background mode as drawn: a gradient drawn in a layer becomes mode 1 showing its
    // picture (`bgPicture`, an index into the pictures) at scale 1.
    int bgMode = 0;
    int bgPicture = -1;
    std::array<double, 3> bgRgb{0, 0, 0};  // mode 3 drawn in a layer
    int musicMode = 0;                // 0 keep, 1 silence, 2 track
    std::string ply;                  // the player sheet's id ("ply") when the room has a player
    // Game rooms (type other than 0): the built-in kinds' settings and the game-over text.
    data::BuiltinSettings bobj;
    const PoolSprite* sprGO = nullptr;
    // The game-over banner as a death creates it: kind 0 at (400, 304) on layer 11, the `gov`
    // settings (with the fade-in timeline unless they have their own) and the banner's picture.
    InstanceRecord banner;
    // The player's shots as the shooting step makes them: the room's bullet sprite (`blt`), the
    // `blt` settings and their scripts; the place and layer are the shot's.
    InstanceRecord bullet;
    // The player's scripts from the room's player settings (`tml`, `trg`, `ev`, `mov`), -1 when
    // they have none.
    int plyBehaviour = -1;
    // What the room's actions may create (its `_i`), by library index, sorted: each entry as the
    // room would place it (the room's sprite, the entry's behaviour) at (0, 0).
    std::vector<std::pair<int, InstanceRecord>> made;
    const InstanceRecord* madeRecord(int libraryIndex) const {
        auto it = std::lower_bound(made.begin(), made.end(), libraryIndex,
                                   [](const auto& e, int i) { return e.first < i; });
        return it != made.end() && it->first == libraryIndex ? &it->second : nullptr;
    }
};

// Everything preparation made from one game. Filled by `prepare` and `completePreparation`;
// read-only while the game runs.
struct Prepared {
    Prepared();
    ~Prepared();
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    std::map<std::string, std::unique_ptr<PoolSprite>, std::less<>> pool;  // resPool, by sprite key
    PoolSprite nullSpr;  // the invisible sprite: one frame without a picture, box 2 by 2
    PoolSprite shS;      // the shape sprite: frames -1 to -7, 32 by 32, origin at its centre
    std::vector<PreparedRoom> rooms;
    std::vector<std::shared_ptr<const Bitmap>> pictures;  // gradient pictures, one per key
    std::map<std::string, int> pictureKeys;
    bool done = false;  // rooms are prepared
    // Every script of the game's records, prepared once (script/program.h).
    std::unique_ptr<script::Program> scripts;
    // Each library entry's behaviour (an index into the scripts), -1 without lists.
    std::vector<int> objectBehaviours;
    // The document's easing curves as tables; Tweens point into them.
    script::EasingTables easings;
    // What preparation of the rooms could not use, "PLACE: message" (group memberships that
    // name no group or point, or would make a group contain itself); the scripts' own problems
    // are the Program's.
    std::vector<std::string> problems;

    // The pooled sprite of `key`, or null.
    const PoolSprite* sprite(std::string_view key) const;
};

// Prepares sprites, rooms and their scripts and counts the game's resources on the page's
// loading bar (music addressed below dataUrl). Collision keys the scripts name get their class
// numbers in `classes`.
void prepare(Prepared& p, const data::PreparedGame& game, ResourceLoad& load, PagePort& port,
             const std::string& dataUrl, CollisionClasses& classes);

// Completion once every counted resource is in: the player sheets are split and the renderer
// (when there is one) starts with the pictures and the sprites' scroll frames. False when the
// renderer cannot start (message 90 was shown).
bool completePreparation(Prepared& p, SpriteBatch* batch, PagePort& port);

}  // namespace ztr
