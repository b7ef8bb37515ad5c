// Every object a room places or an action creates: a GameObject of a numbered kind (`obj`).
// The kind (objects/kinds.h) decides its activation, move step and draw and whether it has a
// side record of its own; everything else (collision type, properties, scripts) is data.
#pragma once

#include <cstddef>
#include <memory>

#include "data/value.h"
#include "objects/game_object.h"
#include "objects/kinds.h"

namespace ztr {

class BuiltinObject : public GameObject {
public:
    BuiltinObject(int obj, double x, double y, int dep);
    ~BuiltinObject() override;

    int obj;                   // the kind number (`ind` of the library entry)
    int dep;                   // the layer it lives in
    size_t oid = 0;            // its index in the layer's instance list
    bool ov = false;           // always active (every instance of layer 11)
    int cm = 0;                // collision type (`cm`): 0 never in the collision grid
    bool colMov = false;       // collision-moving (behaviour flag 2, or from its group)
    KindActivation activation;
    KindDraw draw;
    // Tiles: the tile code (`til`) and the frame it selects, -1 while it draws its image index.
    double til = 0;
    int tile = -1;
    // Group membership: the group's number and the member's, -1 outside a group.
    int _gi = -1, _gn = -1;
    // Its kind's own state (kinds.h), null for kinds without one; its kind's settings, owned by
    // the prepared game (null for kinds without any).
    std::unique_ptr<KindState> ks;
    const KindRecord* kindRec = nullptr;
    // The instance's own values, shared with the prepared room until the first write
    // (`add.set` copies then); see data::SharedRecord.
    data::SharedRecord add;

    BuiltinObject* asBuiltin() override { return this; }
    // The kind's draw (`draw`).
    void render(SpriteBatch& batch) const override;
    // Chooses the tile frame (`setTile`): for a tile set of more than one frame, the frame the
    // code selects by the set's size; otherwise back to the image index. Either way the index
    // is brought within the frame count.
    void setTile();

    template <class S>
    S& state() const {
        return static_cast<S&>(*ks);
    }
};

}  // namespace ztr
