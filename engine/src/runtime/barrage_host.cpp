#include "runtime/barrage_host.h"

#include "runtime/world.h"

namespace ztr {

void moveBarrage(World& w) {
    BarragePool& pool = w.Col.barrage;
    if (pool.size() == 0) return;
    BarrageFrame f;
    if (w._r) f.roomW = w._r->w, f.roomH = w._r->h;
    if (w.view) f.viewL = w.view->L, f.viewT = w.view->T, f.viewR = w.view->R, f.viewB = w.view->B;
    f.col = &w.Col;
    f.handles = &w.handles;
    // Afterimages become particles once particles exist; until then they are only counted.
    pool.move(f);
    pool.removeDestroyed();
    if (w.L.size() > size_t(kPlayerLayer)) w.L[kPlayerLayer].upd = true;
}

BarrageHandle joinBarrage(World& w, BarrageBullet b) {
    if (w.Col.barrage.full()) tE(w, "max barrage count exceeded", "错误提示：弹幕数量达到上限");
    return w.Col.barrage.join(std::move(b));
}

}  // namespace ztr
