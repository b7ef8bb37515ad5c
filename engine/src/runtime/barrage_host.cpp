/*
 * Connects the bullet pool to the World: moveBarrage gathers room, view, collision and handle data
 * into one frame record, moves the pool with it and then drops destroyed bullets, while
 * joinBarrage guards entry to the same pool.
 */
#include "runtime/barrage_host.h"

#include <optional>

#include "runtime/world.h"

namespace ztr {

namespace {

// A bullet's afterimage: a particle appended to layer 7.
class LayerShadows : public BarrageShadows {
public:
    explicit LayerShadows(Layer& l) : l_(l) {}
    void afterimage(const Drawable& bullet, const std::array<double, 4>& shadow) override {
        l_.e.push(bullet.x, bullet.y, bullet.spr, l_.i).sF(bullet, shadow);
        l_.upd = true;
    }

private:
    Layer& l_;
};

}  // namespace

void moveBarrage(World& w) {
    BarragePool& pool = w.Col.barrage;
    if (pool.size() == 0) return;
    BarrageFrame f;
    // Without a room or view the frame record keeps its own defaults.
    if (w._r) f.roomW = w._r->w, f.roomH = w._r->h;
    if (w.view) f.viewL = w.view->L, f.viewT = w.view->T, f.viewR = w.view->R, f.viewB = w.view->B;
    f.col = &w.Col;
    f.handles = &w.handles;
    // Declared outside the if because the frame record holds a pointer to it throughout the move.
    std::optional<LayerShadows> shadows;
    if (w.L.size() > size_t(kPlayerLayer)) f.shadows = &shadows.emplace(w.L[kPlayerLayer]);
    pool.move(f);
    pool.removeDestroyed();
    if (w.L.size() > size_t(kPlayerLayer)) w.L[kPlayerLayer].upd = true;
}

BarrageHandle joinBarrage(World& w, BarrageBullet b) {
    if (w.Col.barrage.full()) tE(w, "max barrage count exceeded", "错误提示：弹幕数量达到上限");
    return w.Col.barrage.join(std::move(b));
}

}  // namespace ztr
