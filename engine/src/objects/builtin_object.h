// Instances of a running room and the prepared sprites they draw with.
#pragma once

#include <cstddef>
#include <memory>

#include "data/value.h"
#include "objects/game_object.h"

namespace ztr {

// One instance of a room: a GameObject placed in a layer, with its kind number and its own
// values. Kind-specific behaviour (built-in kinds) comes from subclasses made by later stages.
class BuiltinObject : public GameObject {
public:
    BuiltinObject(int kind, double x, double y, int dep);
    ~BuiltinObject() override;

    int kind;                  // the object kind number (`ind` of the library entry)
    int dep;                   // the layer it lives in
    size_t oid = 0;            // its index in the layer's instance list
    bool ov = false;           // always active (every instance of layer 11)
    int cm = 0;                // collision type (`cm`): 0 never in the collision grid
    // The instance's own values, shared with the prepared room until the first write
    // (`add.set` copies then); see data::SharedRecord.
    data::SharedRecord add;
};

}  // namespace ztr
