// Saves: the save state a play continues from, saving and loading it, retry, new game and load
// game, the save of a start's first room, the memory save of memory-only mode, and the save
// slots of the page's save database: the start's slot lookup, writing the current slot, and
// the answers of both.
//
// Contract:
// - The save state (`World::saveState`, runtime/save_state.h) is the record a slot stores: `r`
//   the room's id; `x`, `y` the player's last position (whole pixels, halves upward, when the
//   game's `F` is set); `v` the save variables; the player's kept values the room's save flags
//   ask for; `_r` the recording; `c` 1 in a room of type 1 (the game was cleared); `t` the play
//   time; `d` the deaths; `a` the achievements.
// - Outside memory-only mode every save writes the current slot (`World::saveId`), or a new one
//   without; the step never waits for the write. A new game that overwrites deletes the old slot
//   in the write of the new game's first slot, so a failure in between loses neither. A failed
//   write keeps the state in memory: the next write carries it (a slot that is gone or was never
//   made is made anew).
// - A start's slot lookup takes the slot with the greatest `p` among the game's slots that hold a
//   save state; an unusable one or one whose room cannot be continued gives a notice and a fresh
//   start, the slot kept.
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

// Messages of the slot lookup's notice: "Notice", "Failed to load save data."
inline constexpr int kMsgNotice = 35;
inline constexpr int kMsgSaveLoadFailed = 36;

// The save state as `initPly` reads it, or null when there is none.
inline const SaveState* saveRecord(const World& w) { return w.saveState ? &*w.saveState : nullptr; }

// `svS`: 0 without a save state, 1 with one, 2 with one marked cleared.
int svS(const World& w);
// `CO()`: online in co-op mode (saves stay in memory and go to the room's server).
inline bool CO(const World& w) { return w.coop.on; }
inline constexpr int kMsgCurrentSave = 56;  // "Current save: "

// `full`: a new save state where the player is now. Either way the counters (play time,
// deaths, achievements, the `$` variables) are brought up to date; in memory-only mode the
// memory save becomes a copy.
void save(World& w, bool full);

// The variables, achievements, clock, deaths and recording from the save state, then its room
// at the saved place (a new player; `inGame` set). True when a room was entered.
bool load(World& w);

// Retry: a room of type 4 is entered again (its open recording entry dropped); elsewhere the
// counters are saved and the save state loaded (in co-op through `lR`). True when a room was
// entered; without a save state (outside type 4) nothing happens.
bool retry(World& w);
// Co-op retry: a server save another player made since (or with `force` any known one) becomes
// the save state, with a notice naming who saved it; otherwise the own last save does. The play
// time and deaths stay this play's. Then `load`.
bool lR(World& w, bool force);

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
// continued in; otherwise the memory save is forgotten and the save database is asked. True
// when the answer comes later (`takeSlots` with `World::lookupTicket`); the start waits for it.
bool findSave(World& w);
// The lookup's answer: the game's slots as a JSON list of records, or an error (a notice).
void takeSlots(World& w, std::string_view slotsJson, std::string_view error);
// A write's answer: slot `id` was written as `finalId`, or failed with `error` ("" none).
void slotWritten(World& w, const std::string& id, const std::string& finalId, const std::string& error);
// A slot id: the time in ms in the page's 64-digit alphabet.
std::string slotId(double ms);
// A start's first room: `room`, or with -1 the save state's (room 0 without one). A start that
// does not continue a save saves when its first room has a player.
void enterFirstRoom(World& w, int room);

}  // namespace ztr
