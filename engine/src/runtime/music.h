// The rooms' music: what a room entry plays, fades before a room change, the playback rate
// that follows the step period, and keeping synced music on the step clock.
#pragma once

#include <cstddef>

#include "runtime/world.h"

namespace ztr {

// The current room's track volume (100 without one).
double musicVolume(const World& w);
// Before a transition to room `target`: whether the music fades down over the countdown.
void musicFadeCheck(World& w, int target);
// Entering room `index`: its track starts, continues or stops.
void enterMusic(World& w, size_t index);
// Synced music plays at the step's pace: 20 ms over the step period.
void updateRate(World& w);
// The step's music phase: synced music is kept on the step clock.
void syncMusic(World& w);

}  // namespace ztr
