// The state a new player starts with: what it carries from the previous room's player (or a
// replay entry), what the room's settings reset, and what the save state restores.
#pragma once

#include <optional>

#include "data/builtin_settings.h"
#include "data/value.h"

namespace ztr {

// The values a player carries between rooms and that saves and replay entries store. Absent
// where the room's settings have no value for a key (a room may remove one).
struct PlayerState {
    std::optional<double> jp, gd, mh, nh, dk;
};

// What a new player gets: the carried values plus oxygen, continuous shooting and stepping.
struct PlayerStart : PlayerState {
    std::optional<double> og, cs, ad;
};

// The previous player a new one is made while the room entry still holds: the previous room's
// player (`inRoom`, its room's reset flags apply) or a replay entry's stored state (used as it
// is).
struct PreviousPlayer {
    PlayerState state;
    bool inRoom = true;
};

// Documents of version 3 and above. `i` the room's player settings, `roomType` its type, `saved`
// the save state's kept values (its `jp`, `gd`, `mh`, `nh`, `dk`; null without a save state).
PlayerStart loadPlayerState(const data::PlayerSettings& i, int roomType, const PreviousPlayer* previous,
                            const PlayerState* saved);

// Documents below version 3: nothing is carried; the older keys and the save's `$j`, `$g`, `$d`
// (`saved`'s `jp`, `gd`, `dk`) give the values. A key missing from the settings falls back to
// its current-format default.
PlayerStart loadOlderPlayerState(const data::PlayerSettings& i, const PlayerState* saved);

// The gravity an older document's room start is shifted by: the saved `$g` when the settings
// store gravity (`sGravDir`) and the save holds it, else the settings' gravity.
std::optional<double> olderGravity(const data::PlayerSettings& i, const PlayerState* saved);

// Shifts a room's player start for gravity `gd`: 90 up 14; 0 right 6 and up 8; 180 left 8
// and up 6; any other direction (270, down) leaves it.
void shiftStart(std::optional<double> gd, double& x, double& y);

}  // namespace ztr
