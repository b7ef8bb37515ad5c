// Layers and instances: the twelve depth layers of a running room with their instance lists
// (`o`, where an instance's `oid` is its index) and active lists (`a`, what takes part in a
// step and is drawn).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "objects/builtin_object.h"
#include "objects/particle.h"

namespace ztr {

class Layer {
public:
    // Instances pushed here join `handles` (none: they get no handle).
    explicit Layer(int n, HandleTable* handles = nullptr) : i(n), handles(handles) {}

    int i;                                    // the layer's number, 0 to 11
    HandleTable* handles;                     // the running game's table
    std::vector<std::unique_ptr<BuiltinObject>> o;  // every instance (`oid` is the index)
    std::vector<BuiltinObject*> a;                  // the active list: stepped and drawn
    int oCC = 0;                               // instances created during the current walk
    bool ready = false;                        // room built: new instances join `a` at once
    bool upd = false;                          // needs redrawing
    uint8_t phaseMask = 0;                     // phases any of its instances has work in
    bool screen = false;  // draws in screen coordinates (layer 11; layer 10 when the room has `gui`)
    ParticleList e;       // its particles, in drawing order

    // Appends to `o` and gives the instance its handle; returns the new index (its `oid`).
    size_t push(std::unique_ptr<BuiltinObject> inst);
    // Joins the active list; a visible instance marks the layer for redraw.
    void add(BuiltinObject& inst);
    // A new instance: pushed, and active at once while the layer is ready.
    BuiltinObject& create(std::unique_ptr<BuiltinObject> inst);
    // Walks the active list by position, reading its length anew (instances added during the
    // walk are visited), skipping destroyed ones.
    template <class Fn>
    void iter(Fn&& fn) {
        oCC = 0;
        for (size_t n = 0; n < a.size(); ++n)
            if (!a[n]->_des) fn(*a[n]);
    }
    // Removes destroyed active instances: each hole in `o` takes the last entry (and its oid).
    // Then its particles move one frame against the view and solids of `pf` (its own drawing
    // mode decides screen or view), and the layer redraws when it has any.
    void gc(const ParticleFrame& pf = {});
    // Empties the layer for a room being built; particles tagged `ptc` (not 0) stay.
    void clear(double ptc = 0);
    // Active list emptied, ready set, drawing mode chosen.
    void init(bool screenDrawing);
    bool iG() const { return screen; }

private:
    void sweep();  // gc's instance part
};

inline constexpr int kLayers = 12;
inline constexpr int kPlayerLayer = 7;
inline constexpr int kScreenLayer = 11;

}  // namespace ztr
