// Save points (kind 2): what activating one does (`sG`). The player activates them (its save
// key while touching one, or touching one that saves by itself).
#pragma once

namespace ztr {

struct World;
class BuiltinObject;

// Only a save point at frame 0 saves: it turns to frame 1 and is redrawn, the game is saved and
// the player's save flag cleared; then its event 0 runs, or, without events, it steps through
// its frames at one every 100 steps (back at frame 0 it is ready again). True when it saved.
bool activateSavePoint(World& w, BuiltinObject& o);

}  // namespace ztr
