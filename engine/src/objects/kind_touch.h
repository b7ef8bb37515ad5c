// Kinds the player reads when it touches them: warps (kind 1), slippery floors (kind 5) and sign
// boards (kind 39). Their settings are read once, at load; the player's steps read the record.
#pragma once

#include <memory>
#include <string>

#include "data/value.h"
#include "objects/kinds.h"

namespace ztr {

// A warp: the room (`wr`: 1 the next, 0 this one, else a room id), the transition's parameters
// (`ws`, empty: the default fade), where the player arrives (`wx`, `wy`, each plus the warp's own
// coordinate with `wxt`/`wyt` 1 or the player's with 2; (0, 0) is the room's start) and whether
// the arrival saves (`wsv`).
struct WarpRecord : KindRecord {
    double wr = 1;
    data::PropertyList ws;
    double wx = 0, wy = 0;
    int wxt = 0, wyt = 0;
    bool wsv = false;
};

// A slippery floor: the share of the walking speed gained (`fra`) and lost (`frd`) per frame. A
// floor without them is slippery at a tenth.
struct SlipperyRecord : KindRecord {
    double fra = 0.1, frd = 0.1;
};

// A sign board: the text the board display shows.
struct SignRecord : KindRecord {
    std::string txt;
};

std::shared_ptr<const KindRecord> readWarpRecord(const data::PropertyRecord& add);
std::shared_ptr<const KindRecord> readSlipperyRecord(const data::PropertyRecord& add);
std::shared_ptr<const KindRecord> readSignRecord(const data::PropertyRecord& add);

}  // namespace ztr
