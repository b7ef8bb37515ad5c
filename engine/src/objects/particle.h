// Particles: pictures without collision or scripts (sparks, afterimages, copies of destroyed
// objects) that a layer moves after its sweep and draws in its own order.
//
// Contract:
// - A particle lives in one layer's ParticleList. The list keeps its particles in slots that
//   are reused (a finished particle is built anew in place for the next one) and an order
//   array of slots: the drawing order. Once the list has reached its peak, making, moving and
//   removing particles allocate nothing.
// - move() is one frame of one particle. The list's pass (moveAll) walks the order array and
//   writes the next one: a particle that finishes is left out of it, and an afterimage made by
//   a particle goes into it just before its maker (drawn behind it, not moved in that pass).
// - References to particles are valid until the next pass or clear; nothing outside a pass
//   holds one across frames.
// - Particles never draw from the seeded generator and take no part in the state hash.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "objects/drawable.h"

namespace ztr {

class Collisions;
class GameObject;
class ParticleList;
class SpriteBatch;

// What a frame of particle movement reads of the room.
struct ParticleFrame {
    bool screen = false;                                // the layer draws in screen coordinates
    double viewL = 0, viewT = 0, viewR = 800, viewB = 608;
    Collisions* col = nullptr;                          // solids for `sld` (none: no stop)
};

class Particle : public Drawable {
public:
    // At (x, y) showing sprite s (origin at the image's centre), in layer `dep`.
    Particle(double x, double y, const SpriteInfo* s, int dep = 7);

    int dep;
    double _sM;                 // radius bound at scale 1
    double rot = 0;             // spin per frame, degrees
    double dspd = 0;            // turn of the direction per frame, degrees
    double aspd = 0;            // fade-out per frame (0: none)
    double afi = 0;             // fade-in per frame (0: none)
    std::optional<double> alT;  // the fade-in's target opacity, taken at its first frame
    double xspd = 0, yspd = 0;  // scale change per frame, along the sign of the first scale
    double scxA = 1, scyA = 1;  // those signs
    double dM = 0;              // extra margin before it leaves the view
    // Afterimages: every n frames, opacity factor, fade-out per frame, scale change per frame.
    std::optional<std::array<double, 4>> shadow;
    double shc = 0;             // frames with `shadow` set so far
    bool sld = false;           // stops on the first solid its position reaches
    double ims = 0;             // frames per image (0: not animated)
    double ptc = 0;             // survives entering a room of this tag (0: never)
    int tile = -1;              // a tile frame it draws instead of its image index (-1: none)

    // One frame (steps in particle.cpp). True when it finished: the pass drops it. `node` is
    // its slot in `list`, which an afterimage is made in front of.
    bool move(ParticleList& list, uint32_t node, const ParticleFrame& f);
    // Becomes an afterimage of `source` with afterimage settings `s`.
    void sF(const Drawable& source, const std::array<double, 4>& s);
    // A particle that looks like `o`, in `list` (the object's layer's), or none: not for an
    // object without a picture or hidden, unless forced. `shapes` is the shape set, which a
    // player in dot mode is drawn from.
    static Particle* from(ParticleList& list, const GameObject& o, const SpriteInfo* shapes, bool force = false);

    // Drawn through its draw function; nothing when scaled to nothing.
    void render(SpriteBatch& batch) const;
};

class ParticleList {
public:
    ParticleList() = default;
    ParticleList(const ParticleList&) = delete;
    ParticleList& operator=(const ParticleList&) = delete;
    ParticleList(ParticleList&&) = default;
    ParticleList& operator=(ParticleList&&) = default;

    // Appends a new particle (drawn last).
    Particle& push(double x, double y, const SpriteInfo* s, int dep);
    // A new particle in front of the one in slot `node`; during a pass (an afterimage) it is
    // not moved by that pass. Outside a pass it looks `node` up in the order.
    Particle& insertBefore(uint32_t node, double x, double y, const SpriteInfo* s, int dep);

    // One frame of every particle, in order. True when there were any (the layer redraws).
    bool moveAll(const ParticleFrame& f);
    // Empties the list, keeping the particles tagged `tag` when it is not 0.
    void keepTagged(double tag);
    void clear() { keepTagged(0); }

    bool empty() const { return order_.empty(); }
    size_t size() const { return order_.size(); }
    // The i-th particle in drawing order.
    Particle& at(size_t i) { return *slots_[order_[i]]; }
    const Particle& at(size_t i) const { return *slots_[order_[i]]; }
    // Slots made so far (live and free): what the list has reached.
    size_t capacity() const { return slots_.size(); }

    void draw(SpriteBatch& batch) const {
        for (uint32_t s : order_) slots_[s]->render(batch);
    }

private:
    uint32_t take(double x, double y, const SpriteInfo* s, int dep);

    std::vector<std::unique_ptr<Particle>> slots_;
    std::vector<uint32_t> free_;
    std::vector<uint32_t> order_, next_;  // drawing order; the pass writes the next one
    bool passing_ = false;
};

}  // namespace ztr
