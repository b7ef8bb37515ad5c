#include "objects/barrage.h"

#include <algorithm>
#include <cstring>
#include <cmath>

#include "base/dmath.h"
#include "base/numbers.h"
#include "objects/collision.h"
#include "objects/game_object.h"
#include "render/sprite_batch.h"

namespace ztr {

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A number that is set: not 0 and not NaN.
bool on(double v) { return v == v && v != 0; }

bool finiteBox(const Box& b) {
    return std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2]) && std::isfinite(b[3]);
}

// Feature bits: which of the full steps a bullet needs. 0 takes the straight path.
enum : uint16_t {
    kLook = 1,     // fades, afterimages, animation, colour transition
    kSpeed = 2,    // accelerations, timed speed change
    kBounce = 4,
    kParent = 8,
    kTurn = 16,    // aAD, rot
    kScale = 32,   // scale tweens
    kWrap = 64,
    kOther = 128,  // turn of the direction, a NaN direction (its setter then writes), margin
    kShadow = 512, // afterimages (also kLook)
    kFull = 255 | 512,  // any of the above: the full steps
    kTurned = 256, // the straight path also shifts the four corners the box is not rounded from
};

// The corner indexes not in BV, in order: the k-th of them.
uint8_t rest(const std::array<uint8_t, 4>& bv, size_t k) {
    uint8_t j = 0;
    for (uint8_t v = 0; v < 8; ++v)
        if (v != bv[0] && v != bv[1] && v != bv[2] && v != bv[3] && j++ == k) return v;
    return 0;
}

// An unturned box's corners pair up (0 and 4, 2 and 6, 1 and 3, 5 and 7), one of each pair
// among the bounding ones; Bm keeps equal pairs equal.
constexpr uint8_t kPartner[8] = {4, 3, 6, 1, 0, 7, 2, 5};

}  // namespace

// What a bullet keeps apart from the hot columns, by handle slot.
struct BarragePool::Cold {
    // First, in about 330 bytes (which the move fetches ahead): what the full steps read of
    // most bullets that take them. Then what only some read, each behind a feature bit.
    double spd = 0;
    LazyDirection dir;
    double acc = 0, hacc = 0, vacc = 0;
    double w = 0, h = 0;
    double _w = 0, _h = 0, boxL = 0, boxT = 0;
    std::array<double, 4> Vr{};  // the corners not in BV, in index order
    std::array<uint8_t, 4> BV{0, 1, 6, 7};
    bool px = false;
    bool turned = false;         // Vr is kept (the corners do not pair up)
    bool wH = false, wV = false;
    bool bc = false, afiK = false, afoD = false;
    double rot = 0, dspd = 0, spdT = 0, spdD = 0;
    double afi = 0, aspd = 0, aAD = 0, dM = 0;
    std::optional<double> alT;
    double hslT = 0, rgbT = 0;
    double bcC = 0;
    Handle c;
    std::optional<int> bm;
    double ims = 0, shc = 0;
    double wC = 0, wL = 0, wR = 0, wT = 0, wB = 0;
    // Behind feature bits (kShadow, kScale) or a running colour transition.
    std::optional<std::array<double, 4>> shadow;
    std::array<double, 3> hsl{0, 0, 0}, hslD{0, 0, 0}, rgbD{0, 0, 0};
    std::optional<script::Tween> scxT, scyT;
    // Never read by a frame.
    double xs = 0, ys = 0;
    MarkedList mK;
    Handle owner;
    uint32_t emt = 0;
    double grp = 0;
};

BarragePool::Cold& BarragePool::cold(uint32_t i) { return cold_[slot_[i]]; }
const BarragePool::Cold& BarragePool::cold(uint32_t i) const { return cold_[slot_[i]]; }

BarragePool::BarragePool() : hit_(std::make_unique<Collider>(0, 0)) {}
BarragePool::~BarragePool() = default;

BarrageBullet BarragePool::make(double x, double y, const PoolSprite* s, double frame) {
    BarrageBullet b;
    b.x = x;
    b.y = y;
    b.ind = frame;
    b.sprite = s;
    if (s) {
        const SpriteInfo& i = s->info;
        b.px = i.px;
        b._w = i.boxW;
        b._h = i.boxH;
        b.boxL = std::floor(i.w / 2) - i.bL;
        b.boxT = std::floor(i.h / 2) - i.bT;
    }
    return b;
}

void BarragePool::reserve() {
    if (x_.capacity() >= kEntries) return;
    for (auto* v : {&x_, &y_, &h_, &v_, &xp_, &yp_, &ang_, &scx_, &scy_, &ind_, &al_}) v->reserve(kEntries);
    C_.reserve(kEntries);
    rgb_.reserve(kEntries);
    spr_.reserve(kEntries);
    cbm_.reserve(kEntries);
    blend_.reserve(kEntries);
    kill_.reserve(kEntries);
    des_.reserve(kEntries);
    feat_.reserve(kEntries);
    slot_.reserve(kEntries);
    cold_.reserve(kCapacity);
    gen_.reserve(kCapacity);
    pos_.reserve(kCapacity);
    free_.reserve(kCapacity);
}

BarrageHandle BarragePool::join(BarrageBullet b) {
    if (full()) return {};
    reserve();
    if (n_ == kEntries) compact();  // the list is not full, so holes are there to close
    // w and h from the scale, then the box, through Collider's own computation.
    Collider c(b.x, b.y);
    c.scx = b.scx;
    c.scy = b.scy;
    c.setAng(b.ang);
    c.setSize(b._w * b.scx, b._h * b.scy);
    c.boxL = b.boxL;
    c.boxT = b.boxT;
    c.spr = b.sprite ? &b.sprite->info : nullptr;
    c.computeBox();
    b.w = c.w;
    b.h = c.h;
    b.V = c.V;
    b.B = c.B;
    b.BV = c.BV;
    b.xs = b.xp = b.x;
    b.ys = b.yp = b.y;

    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = uint32_t(cold_.size());
        cold_.emplace_back();
        gen_.push_back(0);
        pos_.push_back(0);
    }
    if (++gen_[slot] == 0) gen_[slot] = 1;  // 0 is the empty handle's
    const uint32_t i = n_++;
    pos_[slot] = i;
    x_.push_back(0);
    y_.push_back(0);
    h_.push_back(0);
    v_.push_back(0);
    xp_.push_back(0);
    yp_.push_back(0);
    C_.emplace_back();
    ang_.push_back(0);
    scx_.push_back(1);
    scy_.push_back(1);
    ind_.push_back(0);
    al_.push_back(1);
    rgb_.emplace_back();
    spr_.push_back(nullptr);
    cbm_.push_back(0);
    blend_.push_back(0);
    kill_.push_back(1);
    des_.push_back(0);
    feat_.push_back(0);
    slot_.push_back(slot);
    setRow(i, b);
    return {slot, gen_[slot]};
}

void BarragePool::clear() {
    for (uint32_t i = 0; i < n_; ++i)
        if (des_[i] != kHole) release(i);
    n_ = holes_ = 0;
    for (auto* v : {&x_, &y_, &h_, &v_, &xp_, &yp_, &ang_, &scx_, &scy_, &ind_, &al_}) v->clear();
    C_.clear();
    rgb_.clear();
    spr_.clear();
    cbm_.clear();
    blend_.clear();
    kill_.clear();
    des_.clear();
    feat_.clear();
    slot_.clear();
}

// The bullet at i leaves: its slot's generation moves on (old handles go stale) and the slot
// is free for the next bullet. Its cold record keeps nothing alive.
void BarragePool::release(uint32_t i) {
    const uint32_t s = slot_[i];
    if (++gen_[s] == 0) gen_[s] = 1;
    cold_[s].mK.clear();
    free_.push_back(s);
}

int64_t BarragePool::at(BarrageHandle h) const {
    if (h.empty() || h.slot >= gen_.size() || gen_[h.slot] != h.gen) return -1;
    return pos_[h.slot];
}

BarrageHandle BarragePool::handle(uint32_t i) const {
    if (des_[i] == kHole) return {};
    return {slot_[i], gen_[slot_[i]]};
}

BarrageBullet BarragePool::row(uint32_t i) const {
    const Cold& k = cold(i);
    BarrageBullet b;
    b.x = x_[i], b.y = y_[i], b.h_ = h_[i], b.v_ = v_[i];
    b.spd = k.spd;
    b.dir = k.dir;
    b.acc = k.acc, b.hacc = k.hacc, b.vacc = k.vacc;
    b.xs = k.xs, b.ys = k.ys, b.xp = xp_[i], b.yp = yp_[i];
    b.sprite = spr_[i];
    b.ind = ind_[i], b.al = al_[i], b.ang = ang_[i], b.scx = scx_[i], b.scy = scy_[i];
    b.rgb = rgb_[i];
    b.cbm = cbm_[i];
    b.bm = k.bm;
    b.hsl = k.hsl, b.hslD = k.hslD, b.rgbD = k.rgbD, b.hslT = k.hslT, b.rgbT = k.rgbT;
    b.w = k.w, b.h = k.h, b.px = k.px;
    b._w = k._w, b._h = k._h, b.boxL = k.boxL, b.boxT = k.boxT;
    b.V = corners(i), b.B = box(i), b.BV = k.BV;
    b.kill = kill_[i] != 0;
    b.destroyed = des_[i] != 0;
    b.rot = k.rot, b.dspd = k.dspd, b.spdT = k.spdT, b.spdD = k.spdD;
    b.wH = k.wH, b.wV = k.wV, b.wC = k.wC, b.wL = k.wL, b.wR = k.wR, b.wT = k.wT, b.wB = k.wB;
    b.dM = k.dM;
    b.bc = k.bc, b.bcC = k.bcC;
    b.c = k.c;
    b.aAD = k.aAD;
    b.scxT = k.scxT, b.scyT = k.scyT;
    b.afi = k.afi, b.alT = k.alT, b.afiK = k.afiK, b.aspd = k.aspd, b.afoD = k.afoD;
    b.shadow = k.shadow, b.shc = k.shc, b.ims = k.ims;
    b.mK = k.mK;
    b.owner = k.owner, b.emt = k.emt, b.grp = k.grp;
    return b;
}

void BarragePool::setRow(uint32_t i, const BarrageBullet& b) {
    Cold& k = cold(i);
    x_[i] = b.x, y_[i] = b.y, h_[i] = b.h_, v_[i] = b.v_;
    k.spd = b.spd;
    k.dir = b.dir;
    k.acc = b.acc, k.hacc = b.hacc, k.vacc = b.vacc;
    k.xs = b.xs, k.ys = b.ys, xp_[i] = b.xp, yp_[i] = b.yp;
    spr_[i] = b.sprite;
    ind_[i] = b.ind, al_[i] = b.al, ang_[i] = b.ang, scx_[i] = b.scx, scy_[i] = b.scy;
    rgb_[i] = b.rgb;
    cbm_[i] = b.cbm;
    k.bm = b.bm;
    k.hsl = b.hsl, k.hslD = b.hslD, k.rgbD = b.rgbD, k.hslT = b.hslT, k.rgbT = b.rgbT;
    k.w = b.w, k.h = b.h, k.px = b.px;
    k._w = b._w, k._h = b._h, k.boxL = b.boxL, k.boxT = b.boxT;
    setCorners(i, b.V, b.BV);
    kill_[i] = b.kill;
    if (des_[i] != kHole) des_[i] = b.destroyed;
    k.rot = b.rot, k.dspd = b.dspd, k.spdT = b.spdT, k.spdD = b.spdD;
    k.wH = b.wH, k.wV = b.wV, k.wC = b.wC, k.wL = b.wL, k.wR = b.wR, k.wT = b.wT, k.wB = b.wB;
    k.dM = b.dM;
    k.bc = b.bc, k.bcC = b.bcC;
    k.c = b.c;
    k.aAD = b.aAD;
    k.scxT = b.scxT, k.scyT = b.scyT;
    k.afi = b.afi, k.alT = b.alT, k.afiK = b.afiK, k.aspd = b.aspd, k.afoD = b.afoD;
    k.shadow = b.shadow, k.shc = b.shc, k.ims = b.ims;
    k.mK = b.mK;
    k.owner = b.owner, k.emt = b.emt, k.grp = b.grp;
    refresh(i);
}

void BarragePool::refresh(uint32_t i) {
    const Cold& k = cold(i);
    uint16_t f = 0;
    if (on(k.afi) || on(k.aspd) || k.hslT > 0 || k.rgbT > 0 || k.shadow || on(k.ims)) f |= kLook;
    if (k.spdT > 0 || k.acc != 0 || k.hacc != 0 || k.vacc != 0) f |= kSpeed;
    if (k.bc && k.bcC > 0) f |= kBounce;
    if (!k.c.empty()) f |= kParent;
    if (on(k.aAD) || k.rot != 0) f |= kTurn;
    if (k.scxT || k.scyT) f |= kScale;
    if (k.shadow) f |= kShadow;
    if (k.wH || k.wV) f |= kWrap;
    if (k.dspd != 0 || k.dM != 0) f |= kOther;
    // A NaN direction matters to a bullet that would otherwise go straight (its setter then
    // writes the velocity); read only then, since reading may work the direction out.
    if (f == 0) {
        const double d = k.dir;
        if (d != d) f |= kOther;
    }
    if (k.turned) f |= kTurned;
    feat_[i] = f;
    const PoolSprite* s = spr_[i];
    blend_[i] = k.bm.value_or(s ? s->info.m : 0);
}

std::array<double, 8> BarragePool::corners(uint32_t i) const {
    const Cold& k = cold(i);
    std::array<double, 8> V{};
    for (size_t b = 0; b < 4; ++b) V[k.BV[b]] = C_[i][b];
    for (size_t r = 0; r < 4; ++r) {
        const uint8_t j = rest(k.BV, r);
        V[j] = k.turned ? k.Vr[r] : V[kPartner[j]];
    }
    return V;
}

void BarragePool::setCorners(uint32_t i, const std::array<double, 8>& V, const std::array<uint8_t, 4>& BV) {
    Cold& k = cold(i);
    k.BV = BV;
    for (size_t b = 0; b < 4; ++b) C_[i][b] = V[BV[b]];
    bool paired = true;
    for (size_t r = 0; r < 4; ++r) {
        const uint8_t j = rest(BV, r);
        k.Vr[r] = V[j];
        const uint8_t p = kPartner[j];
        paired = paired && (p == BV[0] || p == BV[1] || p == BV[2] || p == BV[3]) &&
                 sameBits(V[j], V[p]);
    }
    k.turned = !paired;
}

void BarragePool::loadShape(uint32_t i, Collider& c) const {
    const Cold& k = cold(i);
    c.x = x_[i];
    c.y = y_[i];
    c.spr = spr_[i] ? &spr_[i]->info : nullptr;
    c.ind = ind_[i];
    c.scx = scx_[i];
    c.scy = scy_[i];
    c.setAng(ang_[i]);
    c.setSize(k.w, k.h);
    c.setPx(k.px);
    c.boxL = k.boxL;
    c.boxT = k.boxT;
    c._w = k._w;
    c._h = k._h;
    c.V = corners(i);
    c.B = box(i);
    c.BV = k.BV;
    c.calc = true;
    c.kill = kill_[i] != 0;
    c._des = des_[i] != 0;
}

void BarragePool::load(uint32_t i, Collider& c) const {
    loadShape(i, c);
    const Cold& k = cold(i);
    c.h_ = h_[i];
    c.v_ = v_[i];
    c.spd = k.spd;
    c.dir = k.dir;
    c.acc = k.acc;
    c.hacc = k.hacc;
    c.vacc = k.vacc;
    c.xp = xp_[i];
    c.yp = yp_[i];
    // A bullet keeps no previous box: push-out that reads an answer's sees the box it has.
    c.Bp = c.B;
    c.al = al_[i];
    c.rgb = rgb_[i];
    c.cbm = cbm_[i];
    c.bm = k.bm;
    c.dSpr = blend_[i] != 0 ? Drawable::DrawFn::Blend : Drawable::DrawFn::Plain;
    c.sprX = spr_[i] ? std::floor(spr_[i]->info.w / 2) : 0;
    c.sprY = spr_[i] ? std::floor(spr_[i]->info.h / 2) : 0;
    c.hslT = k.hslT;
    c.rgbT = k.rgbT;
    // The transition's colours only while one runs (they lie in a line of their own).
    if (k.hslT > 0 || k.rgbT > 0) {
        c.hsl = k.hsl;
        c.hslD = k.hslD;
        c.rgbD = k.rgbD;
    } else {
        c.hsl = c.hslD = c.rgbD = {0, 0, 0};
    }
}

void BarragePool::store(const Collider& c, uint32_t i) {
    Cold& k = cold(i);
    x_[i] = c.x;
    y_[i] = c.y;
    h_[i] = c.h_;
    v_[i] = c.v_;
    k.spd = c.spd;
    k.dir = c.dir;
    k.acc = c.acc;
    k.hacc = c.hacc;
    k.vacc = c.vacc;
    xp_[i] = c.xp;
    yp_[i] = c.yp;
    ind_[i] = c.ind;
    al_[i] = c.al;
    ang_[i] = c.ang;
    scx_[i] = c.scx;
    scy_[i] = c.scy;
    rgb_[i] = c.rgb;
    cbm_[i] = c.cbm;
    k.bm = c.bm;
    // Loaded only while a transition ran (load), so written back only then.
    if (k.hslT > 0 || k.rgbT > 0) {
        k.hsl = c.hsl;
        k.hslD = c.hslD;
        k.rgbD = c.rgbD;
    }
    k.hslT = c.hslT;
    k.rgbT = c.rgbT;
    k.w = c.w;
    k.h = c.h;
    k.px = c.px;
    setCorners(i, c.V, c.BV);
    kill_[i] = c.kill;
    if (des_[i] != kHole) des_[i] = c._des;
    refresh(i);
}

void BarragePool::sSp(uint32_t i, const PoolSprite* s, double frame) {
    ind_[i] = frame;
    if (s == spr_[i]) return;
    Cold& k = cold(i);
    const BarrageBullet m = make(x_[i], y_[i], s, frame);
    spr_[i] = s;
    k.px = m.px;
    k._w = m._w;
    k._h = m._h;
    k.boxL = m.boxL;
    k.boxT = m.boxT;
    Collider c(0, 0);
    loadShape(i, c);
    c.setSize(k._w * scx_[i], k._h * scy_[i]);
    c.computeBox();
    k.w = c.w;
    k.h = c.h;
    setCorners(i, c.V, c.BV);
    refresh(i);
}

void BarragePool::mR(uint32_t i, double cx, double cy, double turn) {
    Cold& k = cold(i);
    k.acc = k.hacc = k.vacc = 0;
    k.spdT = k.spdD = 0;
    const double ox = x_[i] - cx, oy = y_[i] - cy;
    if (ox != 0 || oy != 0) {
        k.dspd = turn;
        const double rho = dm::sqrt(ox * ox + oy * oy);
        double q = std::fmod(-dm::atanDeg(oy / ox) + (ox < 0 ? 270 : 90), 360.0);
        q += turn / 2;
        if (turn < 0) {
            turn = -turn;
            q += 180;
        }
        Collider c(0, 0);
        load(i, c);
        c.setSd(2 * dm::sinDeg(turn / 2) * rho, q);
        store(c, i);
    }
    refresh(i);
}

void BarragePool::mZ(uint32_t i, double cx, double cy, double k2) {
    Cold& k = cold(i);
    k.acc = k.hacc = k.vacc = 0;
    k.dspd = 0;
    k.spdT = k.spdD = 0;
    Collider c(0, 0);
    load(i, c);
    c.setHV((x_[i] - cx) * k2, (y_[i] - cy) * k2);
    store(c, i);
}

void BarragePool::tSP(uint32_t i, double frames, double step) {
    Cold& k = cold(i);
    k.acc = k.hacc = k.vacc = 0;
    k.dspd = 0;
    k.spdT = frames;
    k.spdD = step;
    refresh(i);
}

// ---- a frame

void BarragePool::move(const BarrageFrame& f) {
    const double vL = f.viewL, vT = f.viewT, vR = f.viewR, vB = f.viewB;
    Collider full(0, 0);  // the full steps run on it, one bullet at a time
    constexpr uint32_t kAhead = 8;
    for (uint32_t i = 0; i < n_; ++i) {
        // The cold record of a bullet a few places on, while this one is worked on.
        if (i + kAhead < n_ && feat_[i + kAhead] != 0) {
            const char* r = reinterpret_cast<const char*>(&cold_[slot_[i + kAhead]]);
            for (size_t at = 0; at < 6 * 64; at += 64) __builtin_prefetch(r + at);
        }
        if (des_[i] != 0) continue;
        if (feat_[i] & kFull) {
            load(i, full);
            step(i, full, f);
            store(full, i);
            continue;
        }
        const double x = x_[i], y = y_[i];
        xp_[i] = x;
        yp_[i] = y;
        const double dx = h_[i], dy = v_[i];
        std::array<double, 4>& c = C_[i];
        if (dx != 0 || dy != 0) {
            // Collider::Bm: every corner shifts; the box is these rounded.
            x_[i] = x + dx;
            y_[i] = y + dy;
            c[0] += dx, c[1] += dy, c[2] += dx, c[3] += dy;
            if (feat_[i] & kTurned) {
                std::array<double, 4>& r = cold(i).Vr;
                for (size_t k = 0; k < 4; ++k) r[k] += rest(cold(i).BV, k) & 1 ? dy : dx;
            }
        }
        const double L = roundHalfUp(c[0]), T = roundHalfUp(c[1]), R = roundHalfUp(c[2]), Bt = roundHalfUp(c[3]);
        if (!(std::isfinite(L) && std::isfinite(T) && std::isfinite(R) && std::isfinite(Bt)) || T > vB || Bt < vT ||
            L > vR || R < vL)
            des_[i] = 1;
    }
}

void BarragePool::step(uint32_t i, Collider& c, const BarrageFrame& f) {
    Cold& k = cold(i);
    // Fade-in start.
    if (on(k.afi) && !k.alT) {
        k.alT = c.al;
        c.al = 0;
        if (k.afiK) c.kill = false;
    }
    // Afterimage: the counter counts every frame with `shadow`.
    const uint16_t feat = feat_[i];
    if ((feat & kShadow) && k.shadow) {
        const std::array<double, 4>& s = *k.shadow;
        const double n = k.shc;
        k.shc += 1;
        if (std::fmod(n, s[0]) == 0 && on(c.scx) && on(c.scy) && on(c.al) && f.shadows) f.shadows->afterimage(c, s);
    }
    // Animation, for pictures (not shapes).
    if (on(k.ims) && c.spr && !c.spr->frames.empty() && c.spr->frames[0] >= 0) {
        const double count = double(c.spr->frames.size());
        c.ind += 1 / k.ims;
        if (c.ind >= count) c.ind -= count;
        else if (c.ind < 0) c.ind += count;
    }
    // Speed.
    if (k.spdT > 0) {
        c.setSpd(c.spd + k.spdD * std::min(k.spdT, 1.0));
        k.spdT -= 1;
    } else {
        c.applyAcc();
    }
    c.xp = c.x;
    c.yp = c.y;
    // Bounce: each axis whose move alone meets a solid turns round; the diagonal only when
    // neither does. One bounce counted per frame.
    if (k.bc && k.bcC > 0 && f.col) {
        const bool hx = c.mxy(*f.col, c.h_, 0, CollisionClasses::kSolid) != nullptr;
        const bool hy = c.mxy(*f.col, 0, c.v_, CollisionClasses::kSolid) != nullptr;
        bool turned = hx || hy;
        if (hx) c.setH(-c.h_);
        if (hy) c.setV(-c.v_);
        if (!turned && c.mxy(*f.col, c.h_, c.v_, CollisionClasses::kSolid)) {
            c.setHV(-c.h_, -c.v_);
            turned = true;
        }
        if (turned) k.bcC -= 1;
    }
    double dx = c.h_, dy = c.v_;
    if (!k.c.empty() && f.handles)
        if (const GameObject* p = f.handles->live(k.c)) {
            dx += p->x - p->xp;
            dy += p->y - p->yp;
        }
    bool recompute = false;
    if (on(k.aAD)) {
        const double a = std::fmod(double(c.dir) + k.dspd + k.aAD + 359, 360.0);
        if (!(a == c.ang)) {
            c.setAng(a);
            recompute = true;
        }
    } else if (k.rot != 0) {
        c.setAng(c.ang + k.rot);
        recompute = true;
    }
    if ((feat & kScale) && k.scxT) {
        if (k.scxT->advance()) c.scx = k.scxT->F();
        else c.scx = k.scxT->end(), k.scxT.reset();
        c.setSize(c._w * c.scx, c.h);
        recompute = true;
    }
    if ((feat & kScale) && k.scyT) {
        if (k.scyT->advance()) c.scy = k.scyT->F();
        else c.scy = k.scyT->end(), k.scyT.reset();
        c.setSize(c.w, c._h * c.scy);
        recompute = true;
    }
    // Wrapping: the step that would leave the range comes back in by the range's size.
    auto wrap = [&](double next, double& d, double lo, double hi) {
        if (next < lo) d += hi - lo;
        else if (next >= hi) d -= hi - lo;
    };
    if (k.wH) {
        if (k.wC == 0) wrap(c.x + dx, dx, k.wL, f.roomW + k.wR);
        else if (k.wC == 1) wrap(c.x + dx, dx, f.viewL + k.wL, f.viewR + k.wR);
        else wrap(c.x + dx, dx, k.wL, k.wR);
    }
    if (k.wV) {
        if (k.wC == 0) wrap(c.y + dy, dy, k.wT, f.roomH + k.wB);
        else if (k.wC == 1) wrap(c.y + dy, dy, f.viewT + k.wT, f.viewB + k.wB);
        else wrap(c.y + dy, dy, k.wT, k.wB);
    }
    if (recompute) {
        c.x += dx;
        c.y += dy;
        c.computeBox();
    } else if (dx != 0 || dy != 0) {
        c.Bm(dx, dy);
    }
    // Leaving the view on an axis that does not wrap.
    const Box& b = c.B;
    if (!finiteBox(b) || (!k.wV && (b[1] > f.viewB + k.dM || b[3] < f.viewT - k.dM)) ||
        (!k.wH && (b[0] > f.viewR + k.dM || b[2] < f.viewL - k.dM))) {
        c._des = true;
        return;
    }
    c.setDir(c.dir + k.dspd);
    if (on(k.afi)) {
        c.al += k.afi;
        const double target = k.alT.value_or(0);
        if (c.al >= target) {
            c.al = target;
            k.afi = 0;
            k.alT.reset();
            if (k.afiK) c.kill = true;
        }
    } else if (on(k.aspd)) {
        c.al -= k.aspd;
        if (c.al <= 0) {
            if (k.afoD) c._des = true;
            else k.aspd = 0;
        }
    }
    c.colourStep();
}

// ---- removal

uint32_t BarragePool::removeDestroyed() {
    uint32_t gone = 0;
    for (uint32_t i = 0; i < n_; ++i)
        if (des_[i] == 1) {
            release(i);
            des_[i] = kHole;
            ++gone;
        }
    holes_ += gone;
    // Holes are closed once they are an eighth of the entries: the walks skip them until then,
    // and the columns move once for many removals instead of once a frame.
    if (holes_ != 0 && holes_ * 8 >= n_) compact();
    return gone;
}

void BarragePool::compact() {
    // Runs of kept entries move down together, column by column.
    uint32_t j = 0, i = 0;
    auto shift = [&](uint32_t from, uint32_t to, uint32_t at) {
        auto move = [&](auto& col) { std::copy(col.begin() + from, col.begin() + to, col.begin() + at); };
        move(x_), move(y_), move(h_), move(v_), move(xp_), move(yp_);
        move(C_);
        move(ang_), move(scx_), move(scy_), move(ind_), move(al_), move(rgb_);
        move(spr_), move(cbm_), move(blend_), move(kill_), move(des_), move(feat_), move(slot_);
        for (uint32_t k = at; k < at + (to - from); ++k) pos_[slot_[k]] = k;
    };
    while (i < n_) {
        while (i < n_ && des_[i] == kHole) ++i;
        const uint32_t from = i;
        while (i < n_ && des_[i] != kHole) ++i;
        if (from != j && i > from) shift(from, i, j);
        j += i - from;
    }
    n_ = j;
    holes_ = 0;
    for (auto* v : {&x_, &y_, &h_, &v_, &xp_, &yp_, &ang_, &scx_, &scy_, &ind_, &al_}) v->resize(j);
    C_.resize(j);
    rgb_.resize(j);
    spr_.resize(j);
    cbm_.resize(j);
    blend_.resize(j);
    kill_.resize(j);
    des_.resize(j);
    feat_.resize(j);
    slot_.resize(j);
}

// ---- queries

Collider* BarragePool::first(const Collider& q, double dx, double dy, const Box& b) {
    Collider probe(0, 0);
    for (uint32_t i = 0; i < n_; ++i) {
        if (des_[i] != 0 || kill_[i] == 0 || !boxesOverlap(b[0], b[1], b[2], b[3], box(i))) continue;
        loadShape(i, probe);
        if (q._meet(dx, dy, b[0], b[1], b[2], b[3], probe)) {
            load(i, *hit_);
            return hit_.get();
        }
    }
    return nullptr;
}

void BarragePool::all(const Collider& q, double dx, double dy, const Box& b, std::vector<Collider*>& out) {
    Collider probe(0, 0);
    size_t used = 0;
    for (uint32_t i = 0; i < n_; ++i) {
        if (des_[i] != 0 || kill_[i] == 0 || !boxesOverlap(b[0], b[1], b[2], b[3], box(i))) continue;
        loadShape(i, probe);
        if (!q._meet(dx, dy, b[0], b[1], b[2], b[3], probe)) continue;
        if (used == hits_.size()) hits_.push_back(std::make_unique<Collider>(0, 0));
        load(i, *hits_[used]);
        out.push_back(hits_[used++].get());
    }
}

// ---- drawing

void BarragePool::draw(SpriteBatch& batch, double L, double T, double R, double B) const {
    for (uint32_t i = 0; i < n_; ++i) {
        if (des_[i] != 0 || !spr_[i]) continue;
        const SpriteInfo& s = spr_[i]->info;
        const double x = x_[i], y = y_[i], sx = scx_[i], sy = scy_[i];
        // A bound of the picture around its centre under any turn: whole sides, the drawing
        // offset and a shape's 32-pixel box included.
        const double r = (std::max({s.w, s.h, 32.0}) + std::fabs(s.tx) + std::fabs(s.ty)) *
                         std::max(std::fabs(sx), std::fabs(sy));
        if (!(x + r >= L && x - r <= R && y + r >= T && y - r <= B)) continue;
        const double ind = ind_[i];
        // Drawable::frame: the truncated index, 0 where it has no int value.
        const int f = ind > -2147483649.0 && ind < 2147483648.0 ? static_cast<int>(ind) : 0;
        const int32_t id = s.frame(f);
        if (id == kNoPicture) continue;
        const double ox = std::floor(s.w / 2), oy = std::floor(s.h / 2);
        const std::array<double, 3>& c = rgb_[i];
        const int blend = blend_[i];
        if (blend != 0) batch.setBlend(blend);
        if (id < 0)
            batch.drawShape(id, x, y, -ox / 32, -oy / 32, 32 * sx, 32 * sy, ang_[i], al_[i], c[0], c[1], c[2]);
        else
            batch.drawSprite(id, x, y, s.tx - ox, s.ty - oy, sx, sy, ang_[i], al_[i], c[0], c[1], c[2], cbm_[i]);
        if (blend != 0) batch.setBlend(0);
    }
}

}  // namespace ztr
