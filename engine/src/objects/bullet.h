// Bullets: the player's shots. A Bullet is a GameObject outside every layer and outside the
// collision grid: it lives in the bullet list (Collisions::bullets, class index 1), runs its own
// triggers and timelines after the player's, is drawn by layer 7 right after the player, and can
// activate save points. What its steps do over the running game is runtime/bullets.h.
//
// Contract (BulletPool):
// - The list keeps creation order. `make` appends a bullet; `remove` takes one out keeping the
//   order of the rest; `clear` empties the list (room entry).
// - A bullet taken out is freed as far as the game can tell: its handle is released at once
//   (an old handle resolves to nothing from then on), and the object is kept for a later
//   `make`, which builds it anew in the same memory. After warm-up, shooting allocates nothing.
// - Objects handed out stay where they are until they are taken out: raw pointers from queries
//   are valid until the bullet phase's sweep, like any instance's until its layer's.
// - A walk (`forLive`) skips destroyed bullets, does not visit bullets added meanwhile, and
//   stops early when the list shrinks under it (a room entered mid-walk).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "objects/game_object.h"

namespace ztr {

class Bullet : public GameObject {
public:
    Bullet(double x, double y) : GameObject(x, y) {}
};

class BulletPool {
public:
    BulletPool() = default;
    BulletPool(const BulletPool&) = delete;
    BulletPool& operator=(const BulletPool&) = delete;
    ~BulletPool();

    // The object the next `make` builds on: a kept one, or null when none is kept (then `make`
    // allocates). The caller may take what it wants to keep (scripts' state) before `make`.
    Bullet* spare() const { return spare_.empty() ? nullptr : spare_.back().get(); }
    // A new bullet at (x, y), as freshly constructed, appended to the list; it joins `table`
    // (its handle) when one is given.
    Bullet& make(double x, double y, HandleTable* table);
    // Takes bullet i out: its handle released, the object kept for reuse.
    void remove(size_t i);
    // Takes every bullet out.
    void clear();

    size_t size() const { return live_.size(); }
    Bullet& operator[](size_t i) const { return *live_[i]; }
    size_t kept() const { return spare_.size(); }

    template <class Fn>
    void forLive(Fn&& fn) const {
        const size_t n = live_.size();
        for (size_t i = 0; i < n && i < live_.size(); ++i)
            if (!live_[i]->_des) fn(*live_[i]);
    }

private:
    void free(Bullet& b);
    std::vector<std::unique_ptr<Bullet>> live_, spare_;
    HandleTable* table_ = nullptr;  // the table the bullets joined
};

}  // namespace ztr
