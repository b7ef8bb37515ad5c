#include "objects/particle.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "objects/builtin_object.h"
#include "objects/collision.h"
#include "objects/player.h"

namespace ztr {

namespace {

// Set and not 0 (NaN is off), as a script's truth test reads a number.
bool on(double v) { return v == v && v != 0; }

}  // namespace

Particle::Particle(double x0, double y0, const SpriteInfo* s, int layer) : Drawable(x0, y0), dep(layer) {
    spr = s;
    if (s) {
        sprX = std::floor(s->w / 2);
        sprY = std::floor(s->h / 2);
        if (s->m != 0) dSpr = DrawFn::Blend;
    }
    _sM = 1.414214 * std::max(sprX, sprY);
}

bool Particle::move(ParticleList& list, uint32_t node, const ParticleFrame& f) {
    // Fade-in start.
    if (on(afi) && !alT) {
        alT = al;
        al = 0;
    }
    // Afterimage: the counter counts the frames with `shadow`.
    if (shadow) {
        const std::array<double, 4> s = *shadow;
        const double n = shc;
        shc += 1;
        if (std::fmod(n, s[0]) == 0 && on(scx) && on(scy) && on(al)) {
            // insertBefore may take a new slot: `this` stays where it is (slots own their particles).
            Particle& a = list.insertBefore(node, x, y, spr, dep);
            a.sF(*this, s);
            a.lw = lw;
            a.ptc = ptc;
        }
    }
    // Animation, for pictures (not shapes).
    if (on(ims) && spr && !spr->frames.empty() && spr->frames[0] >= 0) {
        const double count = double(spr->frames.size());
        ind = std::fmod(ind + 1 / ims, count);
        if (ind < 0) ind += count;
    }
    applyAcc();
    x += h_;
    y += v_;
    // Opacity.
    if (on(afi)) {
        al += afi;
        if (al >= *alT) {
            al = *alT;
            afi = 0;
        }
    } else if (on(aspd)) {
        al -= aspd;
        if (al <= 0) return true;
    }
    // Scale, along the signs of the first scale: shrinking reaches 0 from either side.
    scx += xspd * scxA;
    scy += yspd * scyA;
    if (scx * scxA <= 0 || scy * scyA <= 0) return true;
    // Leaving the screen or the view; a NaN anywhere counts as gone rather than living on.
    const double r = _sM * std::max(scx * scxA, scy * scyA) + dM;
    if (f.screen) {
        if (!(x >= -r && y >= -r && x <= 800 + r && y <= 608 + r)) return true;
    } else {
        if (!(x >= f.viewL - r && x <= f.viewR + r && y >= f.viewT - r && y <= f.viewB + r)) return true;
        if (sld && f.col && f.col->_.mP(x, y, CollisionClasses::kSolid)) {
            sld = false;
            setSpd(0);
            hacc = vacc = acc = 0;
        }
    }
    setAng(ang + rot);
    setDir(dir + dspd);
    colourStep();
    return false;
}

void Particle::sF(const Drawable& source, const std::array<double, 4>& s) {
    ind = source.ind;
    scx = source.scx;
    scy = source.scy;
    setAng(source.ang);
    al = source.al * s[1];
    aspd = s[2];
    xspd = yspd = s[3];
    bm = source.bm;
    cbm = source.cbm;
    dSpr = source.dSpr;
    if (const auto* p = dynamic_cast<const Particle*>(&source)) tile = p->tile;
    rgb = source.rgb;
    // Shrinking goes toward 0 from the side the copied scale is on: an afterimage of a mirrored
    // picture fades like any other instead of finishing at its first frame.
    scxA = scx < 0 ? -1 : 1;
    scyA = scy < 0 ? -1 : 1;
}

Particle* Particle::from(ParticleList& list, const GameObject& o, const SpriteInfo* shapes, bool force) {
    const auto* player = dynamic_cast<const Player*>(&o);
    const BuiltinObject* b = player ? nullptr : dynamic_cast<const BuiltinObject*>(&o);
    // Lasers, ropes, bars and number displays are drawn from their kind's state, which a
    // particle does not carry: no copy of them until a particle can keep such a draw.
    if (b && b->draw != KindDraw::usual) return nullptr;
    if (!force && (!o.visible() || o.hd)) return nullptr;
    const SpriteInfo* s = o.spr;
    double ox = o.sprX, oy = o.sprY;
    if (player) {
        // Its picture is the pose's frame; the origin is the pose sprite's.
        const size_t k = size_t(player->pose);
        if (const PoolSprite* ps = player->poses[k] ? player->poses[k] : player->poses[0]) {
            s = &ps->info;
            ox = ps->x, oy = ps->y;
        }
    }
    const int dep = b ? b->dep : 7;
    Particle& p = list.push(o.x, o.y, s, dep);
    const double cx = p.sprX, cy = p.sprY;
    p.ind = std::trunc(o.ind);
    p.scx = o.scx;
    p.scy = o.scy;
    p.sprX = ox;
    p.sprY = oy;
    p.rgb = o.rgb;
    p.bm = o.bm;
    p.cbm = o.cbm;
    if (player) {
        p.setAng(std::fmod(player->gd + 90, 360.0));
        if (player->dk != 0) {
            const auto& look = player->settings;
            p.rgb = look && look->dkc ? *look->dkc : std::array<double, 3>{1, 0, 0};
            p.scx /= 16;
            p.scy /= 16;
            p.spr = shapes;
            p.ind = 0;
            p.sprX = p.sprY = 16;
            p._sM = 22.63;
        } else if (p.ang == 180) {
            // Upside down is a vertical mirror.
            p.scy = -p.scy;
            p.setAng(0);
        }
        p.dSpr = o.bm.value_or(0) != 0 ? DrawFn::Blend : DrawFn::Plain;
    } else {
        p.setAng(o.ang);
        p.dSpr = s && o.bm.value_or(s->m) != 0 ? DrawFn::Blend : DrawFn::Plain;
        if (b) p.tile = b->tile;
        p.lw = o.lw;
        moveOxy(p, cx, cy);
    }
    // The signs come from the final scale, so a copy of a mirrored object shrinks toward 0 too.
    p.scxA = p.scx < 0 ? -1 : 1;
    p.scyA = p.scy < 0 ? -1 : 1;
    return &p;
}

void Particle::render(SpriteBatch& batch) const {
    if (!spr || scx == 0 || scy == 0) return;
    const int f = tile >= 0 ? tile : frame();
    if (dSpr == DrawFn::Blend) drawBlend(batch, *spr, f);
    else drawPlain(batch, *spr, f);
}

uint32_t ParticleList::take(double x, double y, const SpriteInfo* s, int dep) {
    if (!free_.empty()) {
        const uint32_t slot = free_.back();
        free_.pop_back();
        Particle* p = slots_[slot].get();
        p->~Particle();
        new (p) Particle(x, y, s, dep);
        return slot;
    }
    slots_.push_back(std::make_unique<Particle>(x, y, s, dep));
    // Room for every slot in both orders, so pushes and passes never grow them.
    order_.reserve(slots_.capacity());
    next_.reserve(slots_.capacity());
    free_.reserve(slots_.capacity());
    return uint32_t(slots_.size() - 1);
}

Particle& ParticleList::push(double x, double y, const SpriteInfo* s, int dep) {
    const uint32_t slot = take(x, y, s, dep);
    order_.push_back(slot);
    return *slots_[slot];
}

Particle& ParticleList::insertBefore(uint32_t node, double x, double y, const SpriteInfo* s, int dep) {
    const uint32_t slot = take(x, y, s, dep);
    if (passing_) {
        // The pass writes `node` into the next order right after this.
        next_.push_back(slot);
    } else {
        const auto at = std::find(order_.begin(), order_.end(), node);
        order_.insert(at, slot);
    }
    return *slots_[slot];
}

bool ParticleList::moveAll(const ParticleFrame& f) {
    if (order_.empty()) return false;
    passing_ = true;
    next_.clear();
    for (size_t i = 0; i < order_.size(); ++i) {
        const uint32_t slot = order_[i];
        if (slots_[slot]->move(*this, slot, f)) free_.push_back(slot);
        else next_.push_back(slot);
    }
    order_.swap(next_);
    passing_ = false;
    return true;
}

void ParticleList::keepTagged(double tag) {
    size_t n = 0;
    for (uint32_t slot : order_) {
        if (tag != 0 && slots_[slot]->ptc == tag) order_[n++] = slot;
        else free_.push_back(slot);
    }
    order_.resize(n);
}

}  // namespace ztr
