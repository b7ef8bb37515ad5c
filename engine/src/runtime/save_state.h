// The save state: the record a save slot keeps as its `d`, typed. Saves make it, loading and a
// new player read it, and it crosses to the page's save database as JSON text.
//
// Contract:
// - Fields as slots store them: `r` the room's id, `x`, `y` the player's position, `v` the save
//   variables, the player's kept values (`jp`, `gd`, `mh`, `nh`, `dk`; documents below version 3
//   `$j`, `$g`, `$d`), `_r` the recording, `c` the cleared mark, `t` the play time in ms, `d` the
//   deaths, `a` the achievements, `u` the co-op saver. Each optional field is absent when the
//   record lacks it; readers take an absent `t`, `d` as 0, `a` as [] and `v` as {}.
// - Keys the reader does not know are kept in their order and written back after the known ones.
// - Reading (`readSaveState`): a null or absent slot `d` is no save state (`absent`); a record is
//   unusable (a reason, no state) when it is not an object, when `r`, `x`, `y` are not finite
//   numbers or when `v` is present and not an object (its variables would be lost). An optional
//   field of another type is dropped and named in `dropped` (the caller logs it).
// - Writing (`writeSaveState`): canonical JSON: no spaces, the known keys in the order above, then
//   the unknown ones; numbers as the page writes them except that -0 stays "-0"; the same bytes
//   natively and in wasm. A canonical text read and written again is the same text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/value.h"
#include "objects/player_state.h"

namespace ztr {

struct SaveState {
    double r = 0;
    double x = 0, y = 0;
    std::optional<data::PropertyRecord> v;
    // Documents of version 3 and above: `jp`, `gd`, `mh`, `nh`, `dk`.
    PlayerState kept;
    // Documents below version 3: `$j`, `$g`, `$d` in `jp`, `gd`, `dk` (the others unused).
    PlayerState older;
    std::optional<data::PropertyList> _r;
    std::optional<double> c;
    std::optional<double> t, d;
    std::optional<data::PropertyList> a;
    std::optional<std::string> u;
    data::PropertyRecord unknown;

    bool cleared() const { return c && *c != 0; }
    double time() const { return t.value_or(0); }
    double deaths() const { return d.value_or(0); }

    // Field for field (numbers as doubles, so -0 equals 0).
    friend bool operator==(const SaveState& a, const SaveState& b);
};

// Co-op saves: online play in co-op mode keeps memory-only saves with the room's players. `on`
// while online in co-op; the latest server save and this player's own last save (neither with
// `t` or `d`); a newer server save by another player waiting for the next retry, and that
// player's name; this page load's user id (`u` of own saves).
struct CoopSaves {
    bool on = false;
    std::optional<SaveState> server, own;
    bool waiting = false;
    std::string saver;
    std::string user;
};

struct SaveRead {
    std::optional<SaveState> state;
    bool absent = false;                // no save state in the slot (null or missing `d`)
    std::string reason;                 // why the record is unusable ("" when usable or absent)
    std::vector<std::string> dropped;   // optional fields of the wrong type, one line each
};

// A slot's `d`: null for an absent one.
SaveRead readSaveState(const data::PropertyValue* d);
// The same from JSON text (a text that is not JSON is unusable).
SaveRead readSaveState(std::string_view json);

std::string writeSaveState(const SaveState& s);
void appendSaveState(std::string& out, const SaveState& s);

// Canonical JSON of any value, as `writeSaveState` writes numbers (-0 stays "-0").
void appendCanonicalJson(std::string& out, const data::PropertyValue& v);

}  // namespace ztr
