// The one gate of the game's key questions (the Runner's `P`, `R`, `C`): key conditions ask
// here, and so will the player. Answers come from the keyboard's flags; a replay's recorded
// input will answer here instead when replays are wired. During a replay only the actions a
// replay records can answer, so "r", "f2" and "p" are never true then.
#pragma once

#include <string_view>

namespace ztr {

struct World;

// By action name (KeyState::kActions): went down this step; went up this step; held, or went
// down this step. An unknown name is false.
bool keyP(const World& w, std::string_view action);
bool keyR(const World& w, std::string_view action);
bool keyC(const World& w, std::string_view action);
// The same by index in KeyState::kActions (no name look-up: what a step asks).
bool keyP(const World& w, int action);
bool keyR(const World& w, int action);
bool keyC(const World& w, int action);

}  // namespace ztr
