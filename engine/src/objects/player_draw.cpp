// The player's figure and its two bars.
#include <algorithm>
#include <cmath>

#include "base/colour.h"
#include "objects/player.h"
#include "render/sprite_batch.h"

namespace ztr {

namespace {

// A bar 32 pixels above the origin in the player frame: the fill f of the inside, then the
// border.
void bar(SpriteBatch& b, const Player& p, double f, const color::Triple& fill, double w, double h, double opacity,
         const color::Triple& border, double bw) {
    // Gravity 270 gives no turn; gravity 90 gives -180, so the bar goes round with the figure.
    const double angle = p.gd - 270;
    if (f > 0) {
        // Offsets are divided by the drawn size, which keeps the left edge in place as f shrinks
        // the width: w 64, bw 1 and f 0.5 give fw 31 and an offset of -31 / 31 = -1, still 31
        // pixels left of the origin. A zero size must therefore be skipped.
        const double fw = f * (w - 2 * bw), fh = h - 2 * bw;
        if (fw != 0 && fh != 0)
            b.drawShape(-1, p.x, p.y, (-w / 2 + bw) / fw, (-32 - fh / 2) / fh, fw, fh, angle, opacity, fill[0], fill[1],
                        fill[2]);
    }
    if (bw != 0 && w != 0 && h != 0)
        b.drawShape(-2, p.x, p.y, -0.5, (-32 - h / 2) / h, w, h, angle, opacity, border[0], border[1], border[2], bw);
}

// A hue pair wins over the plain colours. Without it a blend needs both full and empty; full alone
// is used unmixed, and empty alone is ignored, leaving the grey level `white`.
color::Triple mixed(double f, const std::optional<color::Triple>& full, const std::optional<color::Triple>& empty,
                    const std::optional<std::array<color::Triple, 2>>& hue, double white) {
    color::Triple out{white, white, white};
    if (hue) color::hT(out, (*hue)[0], (*hue)[1], f, true);
    else if (full && empty) color::hT(out, *full, *empty, f, false);
    else if (full) out = *full;
    return out;
}

}  // namespace

void Player::dPl(SpriteBatch& b, const PoseSprites& poses, const data::PlayerSettings* look, double x, double y,
                 double gd, Pose pose, double index, double opacity, bool dot, double scx, double scy,
                 const std::array<double, 3>& tint, int blend, int cbm) {
    if (blend != 0) b.setBlend(blend);
    if (dot) {
        const color::Triple base = look && look->dkc ? *look->dkc : color::Triple{1, 0, 0};
        const double r = base[0] * tint[0], g = base[1] * tint[1], bl = base[2] * tint[2];
        const double px = std::round(x), py = std::round(y);
        if (scx != 0 && scy != 0)
            b.drawShape(-1, px, py, -0.5, -0.5, 2 * scx, 2 * scy, gd - 270, opacity, r, g, bl);
        const std::array<double, 2> dks = look && look->dks ? *look->dks : std::array<double, 2>{0, 64};
        // The first number picks the second shape: 0 gives -4, 1 gives -2, and from 2 up nothing
        // is added to the dot.
        if (dks[0] < 2 && dks[1] != 0)
            b.drawShape(int(2 * dks[0] - 4), px, py, -0.5, -0.5, dks[1], dks[1], 0, opacity, r, g, bl);
    } else if (const PoolSprite* s = poses[size_t(pose)] ? poses[size_t(pose)] : poses[0]) {
        const int frames = int(s->info.frames.size());
        if (frames > 0) {
            const double i = std::trunc(index);
            // Checked as a double before the cast: with 4 frames, index 3.9 shows frame 3, while 4
            // falls back to frame 0.
            const int f = i >= 0 && i < frames ? int(i) : 0;
            const int32_t id = s->info.frame(f);
            // Under gravity 90 the half turn would also reverse the facing, so the horizontal
            // scale is negated to keep it.
            if (id != kNoPicture)
                b.drawSprite(id, x, y, s->info.tx - s->x, s->info.ty - s->y, gd == 90 ? -scx : scx, scy, gd - 270,
                             opacity, tint[0], tint[1], tint[2], cbm);
        }
    }
    if (blend != 0) b.setBlend(0);
}

void Player::render(SpriteBatch& b) const {
    if (hd) return;
    // Zero opacity drops only the figure; the bars below have their own opacity, whereas `hd`
    // hides everything.
    if (al != 0) dPl(b, poses, settings, x, y, gd, pose, ind, al, dk != 0, scx, scy, rgb, bm.value_or(0), cbm);
    if (!settings) return;
    const data::PlayerSettings& s = *settings;
    if (gaugeShown) {
        const double oal = s.oal.value_or(0.7);
        if (oal != 0 && og != -1) {
            const double f = og == 0 ? 0 : ng / og;
            bar(b, *this, f, mixed(f, s.ocf, s.oce, s.ocH, 1), s.ogw.value_or(64), s.ogh.value_or(8), oal,
                s.obc.value_or(color::Triple{1, 1, 1}), s.obw.value_or(1));
        }
    } else if (inv > 0 && mh != 0) {
        const double hal = s.hal.value_or(0.7);
        if (hal != 0) {
            const double f = nh / mh;
            // Full strength until a third of `hpt` is left, then a linear fade: `hpt` 50 and `inv`
            // 10 give 0.6, times 0.7 makes 0.42.
            const double opacity = std::min(1.0, double(inv) / hpt * 3) * hal;
            bar(b, *this, f, mixed(f, s.hcf, s.hce, s.hcH, 1), s.hpw.value_or(64), s.hph.value_or(8), opacity,
                s.hbc.value_or(color::Triple{1, 1, 1}), s.hbw.value_or(1));
        }
    }
}

}  // namespace ztr
