// A game room's settings of the built-in kinds (`bobj`): the default records with the room's
// overrides, prepared once when the game is prepared. The player's settings are also read into
// typed fields, so that nothing looks keys up while the game runs.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "base/colour.h"
#include "data/document.h"
#include "data/value.h"

namespace ztr::data {

// The player's settings (`bobj.ply`). A key a room removed (override null) or gave a value of
// the wrong type reads as absent; flags read as the page's truth of their value.
struct PlayerSettings {
    // jumps (-1: unlimited), gravity direction, dot look, maximum health, oxygen, continuous
    // shooting, fine stepping
    std::optional<double> jp, gd, dk, mh, og, cs, ad;
    // reset flags: a room entered with a player resets these to the settings' values
    bool rj = false, rg = false, rh = false, rn = false, rd = false;
    // save flags: the save state stores and restores these
    bool sj = false, sg = false, sm = false, sn = false, sd = false;
    std::optional<double> hpt;                 // invulnerable steps after a hit
    std::optional<std::array<double, 2>> dks;  // dot outline: shape selector and size
    std::optional<color::Triple> dkc;          // dot colour
    // health bar: size, opacity, colours full and empty, mixing way, border
    std::optional<double> hpw, hph, hal, hbw;
    std::optional<color::Triple> hcf, hce, hbc;
    double hct = 0;
    // oxygen bar: the same
    std::optional<double> ogw, ogh, oal, obw;
    std::optional<color::Triple> ocf, oce, obc;
    double oct = 0;
    // The bars' full and empty colours in hue form, when their way is not 0 (and both are set).
    std::optional<std::array<color::Triple, 2>> hcH, ocH;
    std::optional<double> fr;  // friction of pushes
    // Documents below version 3 name the player's values by older keys; their save flags are
    // removed in rooms of type 4.
    std::optional<double> jump, gravDir, conShoot, adMove, life;
    bool sJump = false, sGravDir = false, sDk = false;
};

// The settings of the five built-in kinds as one room uses them.
struct BuiltinSettings {
    // The merged records, by kind, in the order of kBuiltinKinds. In `ply` the colours are
    // lists of three channels and the older save flags are gone where the room removes them.
    std::array<PropertyRecord, 5> records;
    PlayerSettings ply;

    // The merged record of a kind ("ply", "blt", "gov", "dth", "bui"); null for other names.
    const PropertyRecord* record(std::string_view kind) const;
};

// The settings of a game room (type other than 0) of a document of format `version`: the
// defaults with the room's `bobj` overrides (null removes a key; overrides of other kinds are
// ignored), the player's colours as channels, hue pairs where a bar mixes around the hue, and
// for documents below version 3 in rooms of type 4 no older save flags.
BuiltinSettings prepareBuiltinSettings(const RoomRecord& room, double version);

// The page's truth of a value: false for null, false, 0, NaN and empty text.
bool truthy(const PropertyValue* v);

}  // namespace ztr::data
