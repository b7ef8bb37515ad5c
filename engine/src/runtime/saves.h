// Saves in memory: the save state a play continues from, saving and loading it, retry, new
// game and load game, the save of a start's first room and the memory save of memory-only mode.
// The save database (slots, the start's slot lookup, the close-request save) takes and gives
// the same record later; `save` and `findSave` say where it joins.
//
// Contract:
// - The save state (`World::saveState`) is the record a slot stores: `r` the room's id; `x`,
//   `y` the player's last position (whole pixels, halves upward, when the game's `F` is set);
//   `v` the save variables; the player's kept values the room's save flags ask for (`jp`, `gd`,
//   `mh`, `nh`, `dk`; documents below version 3 `$j`, `$g`, `$d`); `_r` the recording; `c` 1
//   in a room of type 1 (the game was cleared); `t` the play time; `d` the deaths; `a` the
//   achievements. Records that come from elsewhere may lack keys or hold other types: readers
//   take what they understand.
// - Nothing saves outside a room or in rooms of type 0 and 4; `save(w, false)` refreshes the
//   counters (`t`, `d`, `a`, the `$` variables) of an existing save state only.
// - Loading enters the saved room at the saved place without the current player: the new
//   player takes its values from the save state through the room's save flags (`initPly`).
//   A save state whose room is missing or of type 0 or 4 is never entered.
// - A new game, a load and a retry by action run as transitions (`stM` 1, 2, 4); each is
//   started only when no transition is under way, so a pending one is never taken over.
#pragma once

#include "runtime/world.h"

namespace ztr {

// The retry key "r" as an index of KeyState::kActions.
inline constexpr int kRetryAction = 7;

// Messages of the new-game confirmation: its question, its three buttons.
inline constexpr int kMsgRestartGame = 91;    // "Are you sure you want to restart the game?"
inline constexpr int kMsgNewSave = 92;        // "New Save"
inline constexpr int kMsgOverwriteSave = 93;  // "Overwrite Current Save"
inline constexpr int kMsgCancel = 1;          // "Cancel"

// The save state as `initPly` reads it, or null when there is none.
inline const data::PropertyRecord* saveRecord(const World& w) { return w.saveState ? &*w.saveState : nullptr; }

// `full`: a new save state where the player is now. Either way the counters (play time,
// deaths, achievements, the `$` variables) are brought up to date; in memory-only mode the
// memory save becomes a copy.
void save(World& w, bool full);

// The variables, achievements, clock, deaths and recording from the save state, then its room
// at the saved place (a new player; `inGame` set). True when a room was entered.
bool load(World& w);

// Retry: a room of type 4 is entered again (its open recording entry dropped); elsewhere the
// counters are saved and the save state loaded. True when a room was entered; without a save
// state (outside type 4) nothing happens.
bool retry(World& w);

// A new game with `transition` into the next room (nothing without one). The player freezes;
// with a save state the page asks first (question 91, buttons 92, 93 and 1) and the answer
// comes to `answerNewGame`; while it is open a second ask does nothing. Without one the new
// game starts at once: the save state is dropped and the arrival in the next room saves anew.
void newGame(World& w, const data::PropertyList& transition);
// The confirmation's answer: 0 (a new save) and 1 (overwrite the current one) start the new
// game; anything else (cancel, or the box closed without a choice) unfreezes the player.
// Nothing when no confirmation is open (a start since then forgot it).
void answerNewGame(World& w, int button);

// Continues from the save state with `transition` when its room can be entered: the end of
// the transition loads it.
void loadGame(World& w, const data::PropertyList& transition);

// A start's save state: in memory-only mode a copy of the memory save when its room can be
// continued in; otherwise the memory save is forgotten and the save database is asked (until
// it exists there is no save state).
void findSave(World& w);
// A start's first room: `room`, or with -1 the save state's (room 0 without one). A start that
// does not continue a save saves when its first room has a player.
void enterFirstRoom(World& w, int room);

}  // namespace ztr
