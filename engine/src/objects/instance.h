// Instances of a running room and the prepared sprites they draw with.
#pragma once

#include <cstddef>
#include <memory>

#include "data/value.h"
#include "objects/game_object.h"
#include "objects/handle.h"

namespace ztr {

// One instance of a room: a GameObject placed in a layer, with its kind number and its own
// values. Kind-specific behaviour (built-in kinds) comes from subclasses made by later stages.
class Instance : public GameObject {
public:
    Instance(int kind, double x, double y, int dep);
    ~Instance() override;

    int kind;                  // the object kind number (`ind` of the library entry)
    int dep;                   // the layer it lives in
    size_t oid = 0;            // its index in the layer's instance list
    bool ov = false;           // always active (every instance of layer 11)
    // The instance's own values, shared with the prepared room until the first write
    // (`add.set` copies then); see data::SharedRecord.
    data::SharedRecord add;

    // Its handle in the running game's table; empty until it joins a layer, and after it is
    // freed.
    Handle handle() const { return handle_; }
    // The one way an instance is destroyed, once: its table's `destroying` first (the game's
    // destruction triggers, which may destroy it again: that re-enters them, and their depth
    // guard ends a loop of it), then the destroyed flag, then it leaves the collision grid. Its
    // layer's sweep frees it later. An instance already flagged is left alone.
    void destroy();
    // Leaving the room destroys.
    void leaveRoom(CollisionGrid& grid) override;

private:
    friend class HandleTable;
    HandleTable* table_ = nullptr;
    Handle handle_;
};

}  // namespace ztr
