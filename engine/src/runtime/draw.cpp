/*
 * Turns the World into a retained frame. Unless a full flash holds it, frame() goes from the
 * overlay (wipe, effect, flash) to the camera, then draws the layers again when w.upd or a layer's
 * upd asks for it. During the step, scrollBackground and stepTint set such marks, while stepFlash
 * just moves the level that frame() reads. w.bgCover goes the other way: the tiled background
 * writes it while drawing, and scrollBackground reads it to see when the view has left the tiles.
 */
#include "runtime/draw.h"

#include <cmath>

#include "render/sprite_batch.h"
#include "runtime/transitions.h"

namespace ztr {

bool Drawer::frame(World& w) {
    PagePort& port = w.port;
    if (w.overlayClear) {
        port.overlayClear();
        w.overlayClear = false;
    }
    if (w.effect) w.effect->draw(w);
    if (w.flf > 0) {
        port.overlayFill(w.flColour, w.flf);
        // The next frame has to wipe this fill before it draws its own, and once more after flf is
        // back at 0.
        w.overlayClear = true;
        // The upd marks and the remembered camera are still untouched here, so the first frame
        // after a full flash sees what changed meanwhile.
        if (w.flf >= 1) return false;
    }
    const View& v = *w.view;
    bool camera = false;
    if (batch_) {
        if (!cameraKnown_ || v.cameraX != lastCX_ || v.cameraY != lastCY_) {
            batch_->setCameraCentre(v.cameraX, v.cameraY);
            camera = true;
        }
        if (!cameraKnown_ || v.a != lastA_ || v.s != lastS_) {
            // The renderer gets the inverse of the view: v.s = 2 becomes a scale of 0.5. v.s must
            // not be 0.
            batch_->setCameraTransform(1 / v.s, 1 / v.s, -v.a);
            camera = true;
        }
    }
    cameraKnown_ = true;
    lastCX_ = v.cameraX, lastCY_ = v.cameraY, lastA_ = v.a, lastS_ = v.s;
    bool rebuilt = false;
    bool any = w.upd;
    // One marked layer is enough to draw them all again; a moved camera alone renders the batch as
    // it was last built.
    for (const Layer& l : w.L) any = any || l.upd;
    if (any) {
        if (batch_) batch_->beginFrame();
        for (Layer& l : w.L) drawLayer(w, l);
        w.upd = false;
        rebuilt = true;
    }
    if (rebuilt || camera) {
        if (batch_) batch_->render();
        ++renders_;
    }
    return true;
}

void Drawer::drawLayer(World& w, Layer& layer) {
    layer.upd = false;
    if (!batch_) return;
    SpriteBatch& b = *batch_;
    const bool bgHere = w._r && w._r->dbg && *w._r->dbg == layer.i;
    if (!layer.screen) {
        if (bgHere) drawBackground(w, &layer, false);
        if (layer.i == kPlayerLayer) {
            if (w.$p && !w.$p->_des) w.$p->render(b);
            w.Col.bullets.forLive([&b](const Bullet& o) { o.render(b); });
        }
        layer.e.draw(b);
        if (layer.i == kPlayerLayer) {
            const View& v = *w.view;
            w.Col.barrage.draw(b, v.L, v.T, v.R, v.B);
        }
        for (BuiltinObject* o : layer.a) o->render(b);
        return;
    }
    if (bgHere) drawBackground(w, &layer, false);
    b.GUI = true;
    layer.e.draw(b);
    if (layer.i == kScreenLayer && w.flA > 0) b.drawShape(-1, 0, 0, 0, 0, 800, 608, 0, w.flA, w.flC[0], w.flC[1], w.flC[2]);
    for (BuiltinObject* o : layer.a) o->render(b);
    b.GUI = false;
    if (layer.i == kScreenLayer && w._r && !w._r->dbg) drawBackground(w, nullptr, true);
}

void Drawer::drawBackground(World& w, Layer* layer, bool closing) {
    SpriteBatch& b = *batch_;
    const auto& bg = w._r->bg;
    const bool beneath = !layer || layer->i != 0;
    const PreparedRoom& pr = w.preparedRoom();
    if (pr.bgMode <= 2) {
        // A picture: a sprite frame, or a rendered gradient (mode 1 at scale 1).
        const PoolSprite* s = pr.bg;
        const bool rendered = pr.bgPicture >= 0 && size_t(pr.bgPicture) < w.prep.pictures.size();
        if (!rendered && (!s || s->info.frames.empty() || s->info.frames[0] == kNoPicture)) return;
        const int f = rendered ? pr.bgPicture : s->info.frames[0];
        const double sx = rendered ? 1 : bg.sx.value_or(1), sy = rendered ? 1 : bg.sy.value_or(1);
        const double pw = rendered ? w.prep.pictures[size_t(f)]->width : s->info.w;
        const double ph = rendered ? w.prep.pictures[size_t(f)]->height : s->info.h;
        const double tx = rendered ? 0 : s->info.tx, ty = rendered ? 0 : s->info.ty;
        const double tw = pw * sx, th = ph * sy;
        // A tile of no size would never advance the loops below.
        if (tw <= 0 || th <= 0) return;
        if (beneath) b.setBlend(3);
        if (pr.bgMode == 0) {
            const View& v = *w.view;
            // Snaps back to the tile edge at or before the view's edge. With v.L = 130, bgX = 10
            // and tw = 100, floor(1.2) * 100 + 10 gives 110.
            const double x0 = std::floor((v.L - w.bgX) / tw) * tw + w.bgX;
            const double y0 = std::floor((v.T - w.bgY) / th) * th + w.bgY;
            double xe = x0, ye = y0;
            for (double y = y0; y < v.B; y += th) {
                for (double x = x0; x < v.R; x += tw) {
                    b.drawSprite(f, x, y, s->info.tx, s->info.ty, sx, sy);
                    xe = x + tw;
                }
                ye = y + th;
            }
            w.bgCover[0] = x0, w.bgCover[1] = y0, w.bgCover[2] = xe, w.bgCover[3] = ye;
        } else if (pr.bgMode == 1) {
            const bool GUI = b.GUI;
            b.GUI = true;
            // A half turn maps the screen onto itself, so 800 by 608 is enough. At other angles
            // the tiles must fill the circle around the centre: half the screen's diagonal is
            // about 502.4, taken as 503, so x runs from 400 - 503 = -103 to 903.
            const bool turned = std::fmod(w.bgA, 180) != 0;
            const double L0 = turned ? -103 : 0, T0 = turned ? -199 : 0;
            const double R0 = turned ? 903 : 800, B0 = turned ? 807 : 608;
            double x0 = 400 - std::floor(tw / 2), y0 = 304 - std::floor(th / 2);
            while (x0 > L0) x0 -= tw;
            while (y0 > T0) y0 -= th;
            for (double y = y0; y < B0; y += th)
                for (double x = x0; x < R0; x += tw) {
                    // Tiles share the position (400, 304) and differ in their offset, so they turn
                    // about the screen's centre as one sheet. The offset is in unscaled picture
                    // units: x = 250 with sx = 2 gives -75, plus tx.
                    const double ox = (x - 400) / sx + tx, oy = (y - 304) / sy + ty;
                    if (rendered) b.drawPicture(f, 400, 304, ox, oy, sx, sy, w.bgA);
                    else b.drawSprite(f, 400, 304, ox, oy, sx, sy, w.bgA);
                }
            b.GUI = GUI;
        } else {
            b.drawSprite(f, 0, 0, s->info.tx, s->info.ty, w._r->w / s->info.w, w._r->h / s->info.h);
        }
        if (beneath) b.setBlend(0);
    } else if (bg.m == 3 && !closing) {
        if (beneath) b.setBlend(3);
        const bool GUI = b.GUI;
        b.GUI = true;
        b.drawShape(-1, 0, 0, 0, 0, 800, 608, 0, 1, pr.bgRgb[0], pr.bgRgb[1], pr.bgRgb[2]);
        b.GUI = GUI;
        if (beneath) b.setBlend(0);
    }
    // Without `dbg`, colours and gradients are the page background element's.
}

void scrollBackground(World& w) {
    if (!w._r) return;
    const auto& bg = w._r->bg;
    const int bgLayer = w._r->dbg ? *w._r->dbg : kScreenLayer;
    const int mode = w.preparedRoom().bgMode;
    const View& v = *w.view;
    if (mode == 0 && (bg.h.value_or(0) != 0 || bg.v.value_or(0) != 0)) {
        w.bgX += bg.h.value_or(0);
        w.bgY += bg.v.value_or(0);
        w.L[size_t(bgLayer)].upd = true;
    } else if (mode == 0) {
        // A still background needs new tiles once the view passes the area drawn last: tiles
        // reaching to x = 1010 serve until v.R is above that.
        if (v.L < w.bgCover[0] || v.T < w.bgCover[1] || v.R > w.bgCover[2] || v.B > w.bgCover[3])
            w.L[size_t(bgLayer)].upd = true;
    } else if (mode == 1 && bg.a.value_or(0) != 0) {
        w.bgA += *bg.a;
        w.L[size_t(bgLayer)].upd = true;
    }
}

void stepTint(World& w) {
    if (w.flD == 0) return;
    // Lands exactly on the target instead of stepping past it: from 0.9 toward 1 by 0.25, the 0.1
    // left is less than a step, so flA becomes 1 and the tint stops. The sign of flD must lead
    // toward flT, as just the distance is compared.
    if (std::abs(w.flT - w.flA) <= std::abs(w.flD)) w.flA = w.flT, w.flD = 0;
    else w.flA += w.flD;
    w.L[kScreenLayer].upd = true;
}

void stepFlash(World& w) {
    if (w.fls == 0) return;
    // As for the tint, but no layer is marked, because frame() fills the overlay from flf by
    // itself.
    if (std::abs(w.flt - w.flf) <= std::abs(w.fls)) w.flf = w.flt, w.fls = 0;
    else w.flf += w.fls;
}

}  // namespace ztr
