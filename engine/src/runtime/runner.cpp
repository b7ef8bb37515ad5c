#include "runtime/runner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/dmath.h"
#include "data/sprites.h"
#include "render/gradient.h"
#include "render/sprite_batch.h"

namespace ztr {

namespace {

constexpr double kPi = 3.14159265358979323846;

// "#rgb" or "#rrggbb" as three 0..1 values; anything else is black.
std::array<double, 3> parseColour(const std::string& c) {
    auto hex = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    std::array<double, 3> out{0, 0, 0};
    std::string s = (!c.empty() && c[0] == '#') ? c.substr(1) : c;
    if (s.size() == 3) {
        for (int i = 0; i < 3; ++i) {
            int v = hex(s[size_t(i)]);
            if (v < 0) return {0, 0, 0};
            out[size_t(i)] = (v * 17) / 255.0;
        }
    } else if (s.size() == 6) {
        for (int i = 0; i < 3; ++i) {
            int a = hex(s[size_t(2 * i)]), b = hex(s[size_t(2 * i + 1)]);
            if (a < 0 || b < 0) return {0, 0, 0};
            out[size_t(i)] = (a * 16 + b) / 255.0;
        }
    }
    return out;
}

double transNumber(const data::PropertyList& params, size_t i, double dflt) {
    if (i < params.size() && params[i].isNumber()) return params[i].number();
    return dflt;
}

std::string transColour(const data::PropertyList& params) {
    if (params.size() > 1 && params[1].isString()) return params[1].string();
    return "#000";
}

const data::PropertyList& defaultTransition() {
    static const data::PropertyList params{0.0, "#000"};
    return params;
}

// Pool sprites are made from the data's prepared sprites; frame ids keep their meaning, an
// empty frame becomes the objects' "no picture" id.
std::unique_ptr<PoolSprite> toPool(const data::PreparedSprite& p) {
    auto s = std::make_unique<PoolSprite>();
    SpriteInfo& i = s->info;
    i.i = p.i.value_or(-1);
    i.w = p.w, i.h = p.h, i.tx = p.tx, i.ty = p.ty;
    i.bL = p.bL, i.bT = p.bT, i.boxW = p.boxW, i.boxH = p.boxH;
    i.px = p.px;
    i.j = p.j, i.k = p.k;
    i.m = int(p.m);
    i.frames.reserve(p.frames.size());
    for (int32_t f : p.frames) i.frames.push_back(f == data::kNoPicture ? kNoPicture : f);
    // Masks: one byte per bit over the box (or the whole frame with texture scroll).
    const bool whole = p.j != 0 || p.k != 0;
    for (const auto& bytes : p.mask) {
        PixelMask m;
        const int w = int(whole ? p.w : p.boxW), h = int(whole ? p.h : p.boxH);
        m.resize(w, h);
        m.ox = whole ? 0 : int(p.bL);
        m.oy = whole ? 0 : int(p.bT);
        for (size_t b = 0; b < bytes.size() && b < size_t(w) * size_t(h); ++b) m.set(int(b), bytes[b] != 0);
        i.mask.push_back(std::move(m));
    }
    s->x = p.x, s->y = p.y;
    s->ims = p.ims;
    return s;
}

// The six poses of a player sheet: suffix, first frame, frame count, steps per frame.
struct Pose {
    const char* suffix;
    int first, count;
    double ims;
};
constexpr Pose kPoses[] = {{"_i", 0, 4, 5}, {"_r", 4, 4, 2}, {"_j", 8, 2, 5},
                           {"_f", 10, 2, 5}, {"_t", 12, 2, 2}, {"_b", 14, 2, 5}};

void hashBytes(uint64_t& h, const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        h ^= b[i];
        h *= 0x100000001b3ull;
    }
}
void hashNum(uint64_t& h, double v) {
    if (v == 0) v = 0;  // -0 and 0 hash alike
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    hashBytes(h, &bits, sizeof bits);
}

std::string twoDigits(long v) {
    char b[24];
    std::snprintf(b, sizeof b, "%02ld", v);
    return b;
}

}  // namespace

// ---- transition effects: each draws on the overlay canvas and moves once per step

struct Runner::Effect {
    explicit Effect(std::string c) : colour(std::move(c)) {}
    virtual ~Effect() = default;
    // One step; true when the effect has ended (the overlay is cleared then).
    virtual bool move() = 0;
    virtual void draw(Runner& r) = 0;
    // The arriving half starts (iris and wipe open again).
    virtual void open(Runner&) {}
    std::string colour;
};

struct SpinFx : Runner::Effect {
    SpinFx(std::string c, double spin) : Effect(std::move(c)), speed(spin) {}
    bool move() override {
        f = 1.1 * f + 1;
        a -= speed * kPi / 180;
        return false;
    }
    void draw(Runner& r) override;
    double f = 0, a = 0, speed;
};

struct IrisFx : Runner::Effect {
    explicit IrisFx(std::string c) : Effect(std::move(c)) {}
    bool move() override {
        if (!opening) {
            if (radius > 0) radius = std::max(0.0, radius - (10 + radius / 32));
            return false;
        }
        radius += 10 + radius / 32;
        return radius >= 800;
    }
    void draw(Runner& r) override;
    void open(Runner& r) override;
    double radius = 512;
    bool opening = false;
    bool centred = false;  // has a centre in room coordinates
    double cx = 0, cy = 0;
};

struct TilesFx : Runner::Effect {
    explicit TilesFx(std::string c) : Effect(std::move(c)) {}
    bool move() override {
        if (!opening) {
            if (value < 53) value += 1.5;
            return false;
        }
        if (value > 0) value -= 1.5;
        return value <= 0;
    }
    void draw(Runner& r) override;
    void open(Runner&) override { opening = true; }
    double value = 0;
    bool opening = false;
};

void SpinFx::draw(Runner& r) {
    r.port().overlayRect(colour, 400, 304, a, -4 * f, -3 * f, 8 * f, 6 * f);
}

void IrisFx::draw(Runner& r) {
    PagePort& p = r.port();
    p.overlayFill(colour, 1);
    if (radius <= 0) return;
    if (!centred || !r.view) {
        p.overlayHole(400, 304, radius);
        return;
    }
    // The centre as the camera sees it: offset from the camera, turned by the view angle and
    // scaled by the view's scale.
    const View& v = *r.view;
    const double dx = (cx - v.cameraX) / v.s, dy = (cy - v.cameraY) / v.s;
    double sn, cs;
    dm::sinCosDeg(v.a, sn, cs);
    p.overlayHole(400 + dx * cs - dy * sn, 304 + dx * sn + dy * cs, radius);
}

void IrisFx::open(Runner& r) {
    opening = true;
    if (r.$p) {
        centred = true;
        cx = r.$p->x;
        cy = r.$p->y;
    }
}

void TilesFx::draw(Runner& r) {
    PagePort& p = r.port();
    p.overlayClear();
    std::string sides;
    sides.reserve(25 * 19 * 3);
    for (int row = 0; row < 19; ++row)
        for (int c = 0; c < 25; ++c) {
            const double d = std::abs(c - 12) + std::abs(row - 9);
            const double side = opening ? value + d - 21 : value - d;
            char b[40];
            std::snprintf(b, sizeof b, "%s%.17g", sides.empty() ? "" : ",", std::clamp(side, 0.0, 32.0));
            sides += b;
        }
    p.overlayTiles(colour, sides);
}

// ---- construction and preparation

Runner::Runner(data::PreparedGame game, PagePort& port, SeededRandom& rng, KeyState& keys)
    : game_(std::move(game)), port_(port), rng_(rng), keys_(keys), load_(port) {
    for (int i = 0; i < kLayers; ++i) L.emplace_back(i);
    VAR = game_.doc.VAR;
    trg.assign(10000, 0);
    counter.assign(10000, 0);
    // The invisible sprite: one frame without a picture, box 2 by 2.
    nullSpr_.none = true;
    nullSpr_.info.frames = {kNoPicture};
    nullSpr_.info.w = nullSpr_.info.h = 2;
    nullSpr_.info.boxW = nullSpr_.info.boxH = 2;
    // The shape sprite: frames -1 to -7, 32 by 32, origin at its centre.
    for (int f = -1; f >= -7; --f) shS_.info.frames.push_back(f);
    shS_.x = shS_.y = 16;
    view = std::make_unique<View>(rng_, int(game_.doc.v));
}

Runner::~Runner() = default;

const PoolSprite* Runner::sprite(const std::string& key) const {
    auto it = pool_.find(key);
    return it == pool_.end() ? nullptr : it->second.get();
}

const PoolSprite* Runner::poolSprite(const std::string& key) {
    if (auto it = pool_.find(key); it != pool_.end()) return it->second.get();
    const data::SpriteRecord* rec = game_.doc.sprite(key);
    if (!rec) return nullptr;
    auto s = toPool(data::prepareSprite(*rec, key));
    const PoolSprite* out = s.get();
    pool_.emplace(key, std::move(s));
    return out;
}

const PoolSprite* Runner::roomSprite(const data::RoomRecord& room, std::string_view id) {
    const std::string key = data::spriteKey(game_.doc, room, id);
    if (key.empty()) return &nullSpr_;
    const PoolSprite* s = poolSprite(key);
    return s ? s : &nullSpr_;
}

bool Runner::init(const std::string& dataUrl) {
    load_.begin();
    countGameResources(game_, load_, dataUrl);
    const data::GameDocument& d = game_.doc;
    // Pre-rendered texts get their keys in the order the data walk hands them out: library
    // entries first, then each room's instances and its game-over banner.
    data::TextKeys texts;
    libraryText_.assign(d._o.size(), {});
    for (size_t k = 0; k < d._o.size(); ++k)
        if (d._o[k].ind)
            if (auto style = data::TextKeys::styleOf(*d._o[k].ind, d._o[k].add)) libraryText_[k] = texts.keyFor(*style);
    rooms_.assign(d.R.size(), {});
    for (size_t r = 0; r < d.R.size(); ++r) prepareRoom(r, texts);
    load_.finish();
    prepared_ = true;
    return true;
}

void Runner::prepareRoom(size_t r, data::TextKeys& texts) {
    const data::GameDocument& d = game_.doc;
    const data::RoomRecord& room = d.R[r];
    PreparedRoom& pr = rooms_[r];
    pr.bgMode = room.bg.m;
    if (room.bg.m <= 2) pr.bg = poolSprite(data::backgroundKey(room.bg));
    if (room.bg.m == 3 && room.bg.g) pr.bgRgb = parseColour(*room.bg.g);
    if (room.bg.m >= 4 && room.dbg) {
        pr.bgMode = 1;
        pr.bgPicture = gradientPicture(room.bg.m, room.bg.g.value_or(""));
    }
    pr.musicMode = room.bgm.i == -1 ? 0 : room.bgm.i == -2 ? 1 : 2;
    if (room.type != 0) {
        const std::string sheet = data::spriteKey(d, room, "ply");
        pr.ply = sheet;
        poolSprite(sheet);
    }
    for (const data::RoomInstance& inst : game_.rooms[r]) {
        if (!inst.known()) continue;
        const data::ObjectRecord& o = d._o[size_t(inst.cid)];
        if (!o.ind) continue;
        const int kind = *o.ind;
        if (kind == 0) {
            if (room.type != 0) pr.x = inst.x + 17, pr.y = inst.y + 23;
            continue;
        }
        InstanceRecord rec;
        rec.ind = kind;
        rec.x = inst.x;
        rec.y = inst.y;
        rec.dep = std::clamp(inst.layer, 0, kLayers - 1);
        rec.add = inst.add.merged();
        rec.add.remove("dep");
        if (o.def) rec.add.set("def", *o.def);
        if (const auto* imi = rec.add.find("imi"); imi && imi->isNumber() && imi->number() != 0)
            rec.add.set("ind", imi->number());
        if (auto style = data::TextKeys::styleOf(kind, inst.add)) {
            const PoolSprite* s = poolSprite(texts.keyFor(*style));
            rec.spr = s ? s : &nullSpr_;
        } else if (kind == 54 || kind == 55) {
            rec.spr = &shS_;
            if (kind == 54) {
                if (const auto* shp = rec.add.find("shp")) {
                    if (shp->isNumber()) rec.add.set("ind", -std::abs(shp->number()));
                    else if (shp->isList() && !shp->list().empty() && shp->list()[0].isNumber())
                        rec.add.set("ind", -std::abs(shp->list()[0].number()));
                }
            }
        } else if (kind != 10 && kind != 63) {
            rec.spr = o.spr.isString() ? roomSprite(room, o.spr.string()) : &nullSpr_;
        }
        if (const auto* til = rec.add.find("til"); til && til->isNumber() && til->number() >= 1000)
            rec.add.set("til", til->number() - 1000);
        pr.o[size_t(rec.dep)].push_back(std::move(rec));
    }
    if (room.type != 0) {
        pr.bobj = data::prepareBuiltinSettings(room, d.v);
        // The banner's picture is the pre-rendered text of the room's `gov` lines and styles.
        const PoolSprite* go = poolSprite(texts.keyFor(data::TextKeys::gameOverStyle(*pr.bobj.record("gov"))));
        pr.sprGO = go ? go : &nullSpr_;
    }
}

// The screen-sized picture of a gradient, rendered once per mode and text (the resource count
// has it as one resource per key).
int Runner::gradientPicture(int mode, const std::string& g) {
    const std::string key = gradientKey(mode, g);
    if (auto it = pictureKeys_.find(key); it != pictureKeys_.end()) return it->second;
    auto picture = std::make_shared<Bitmap>();
    if (auto gradient = parseGradient(mode, g)) {
        *picture = renderGradient(*gradient, 800, 608);
    } else {
        // The page could not show it either (its CSS text is not valid): nothing is drawn.
        port_.consoleError("background gradient \"" + g + "\" is not valid; it is not drawn");
        picture->width = 800;
        picture->height = 608;
        picture->rgba.assign(800 * 608 * 4, 0);
    }
    pictures_.push_back(std::move(picture));
    const int index = int(pictures_.size()) - 1;
    pictureKeys_.emplace(key, index);
    return index;
}

// Starts the renderer with the gradient pictures and the sprites' scroll frames. Sprites with
// a texture scroll get their scrolled frames from the renderer's frame table; headless, as
// many placeholder frames as the sprite's own size gives, so that animation wraps alike with
// and without a renderer. False when the renderer cannot start (reported).
bool Runner::initRenderer() {
    // Whole pixels (toward zero), kept in a range whose shifts cannot overflow.
    const auto whole = [](double v) { return std::isfinite(v) ? int(std::clamp(std::trunc(v), -1e9, 1e9)) : 0; };
    std::vector<std::pair<PoolSprite*, std::unique_ptr<SpriteFrames>>> scrolled;
    for (auto& [key, s] : pool_) {
        SpriteInfo& i = s->info;
        if (i.frames.size() != 1 || i.frames[0] == kNoPicture || (whole(i.j) == 0 && whole(i.k) == 0)) continue;
        auto f = std::make_unique<SpriteFrames>();
        f->j = whole(i.j);
        f->k = whole(i.k);
        f->frames = i.frames;
        if (batch_) batch_->addSpr(*f);
        scrolled.emplace_back(s.get(), std::move(f));
    }
    if (batch_) batch_->setPictures(pictures_);
    if (batch_ && !initOrReport(*batch_, port_)) return false;
    for (auto& [s, f] : scrolled) {
        if (batch_) {
            s->info.frames = f->frames;
            continue;
        }
        const size_t n = SpriteBatch::scrollOffsets(whole(s->info.w), whole(s->info.h), f->j, f->k).size();
        s->info.frames.resize(1 + n, s->info.frames[0]);
    }
    return true;
}

void Runner::splitPlayerSheets() {
    for (const PreparedRoom& pr : rooms_) {
        if (pr.ply.empty() || pool_.count(pr.ply + "_i")) continue;
        const PoolSprite* sheet = sprite(pr.ply);
        if (!sheet || sheet->info.i != 0) continue;
        for (const Pose& p : kPoses) {
            auto s = std::make_unique<PoolSprite>(*sheet);
            s->info.w = s->info.h = 32;
            s->info.px = false;
            s->info.mask.clear();
            s->info.frames.clear();
            for (int f = p.first; f < p.first + p.count; ++f) s->info.frames.push_back(sheet->info.frame(f));
            s->ims = p.ims;
            pool_.emplace(pr.ply + p.suffix, std::move(s));
        }
    }
}

bool Runner::ready() {
    splitPlayerSheets();
    // The renderer starts inside (it generates the scroll frames). Message 90 is shown by its
    // own report; the page then calls its failure callback.
    return initRenderer();
}

// ---- life

void Runner::start(int roomIndex, bool memoryOnly, bool record, data::PropertyList replay, int replayIndex) {
    port_.enableSounds(true);
    end();
    run = -1;
    period_ = std::numeric_limits<double>::infinity();
    stM = 0;
    inGame = false;
    memoryOnly_ = memoryOnly;
    replay_ = std::move(replay);
    // A replay never records itself.
    if (record && replay_.empty()) recording_.emplace();
    else recording_.reset();
    L.clear();
    for (int i = 0; i < kLayers; ++i) L.emplace_back(i);
    Col.bullets.clear();
    Col.barrage.clear();
    keys_.kRA();
    view = std::make_unique<View>(rng_, int(game_.doc.v));
    cameraKnown_ = false;
    $p = nullptr;
    effect_.reset();
    overlayClear_ = true;
    flf = flt = fls = 0;
    time_ = 0;
    prevStep_ = std::floor(port_.now());
    dth_ = 0;
    shownSecond_ = -1;
    shownDeaths_ = -1;
    VAR = game_.doc.VAR;
    ACH.clear();
    if (!replay_.empty()) {
        setSpd(20);
        rep(replayIndex < 0 ? 0 : replayIndex);
        return;
    }
    // The save state comes from the memory save or the save database once saves exist; until
    // then every form starts a fresh game.
    if (!memoryOnly_) arrangeCloseSave();
    port_.clearSounds();
    initialEntry_ = true;
    roomTo(roomIndex < 0 ? 0 : roomIndex, 0, 0);
    initialEntry_ = false;
    main();
    setSpd(20);
}

void Runner::end() {
    port_.stepTimer(0);
    framePending_ = false;
    newStep_ = false;
    run = 0;
    port_.pausePanel(false, "", 0);
    port_.hideBoard();
}

void Runner::setSpd(double ms) {
    if (notReplay() || !(ms > 0)) ms = 20;  // other periods only while a replay plays
    if (ms != period_) {
        period_ = ms;
        if (run != 0) {
            port_.stepTimer(period_);
            run = 1;
        }
    }
    updateRate();
}

void Runner::updateRate() {
    const bool synced = _r && room >= 0 && rooms_[size_t(room)].musicMode == 2 && _r->bgm.s;
    port_.musicRate(std::isfinite(period_) && synced ? 20 / period_ : 1);
}

void Runner::pause() {
    if (!_r || (!_r->cP && notReplay())) return;
    constexpr int kShift = 16;
    if (run != 0) {
        port_.stepTimer(0);
        run = 0;
        shiftAtPause_ = std::array<bool, 3>{keys_.kD[kShift], keys_.kU[kShift], keys_.kO[kShift]};
        port_.pausePanel(true, inGame ? clockText() : "00:00:00", inGame ? dth_ : 0);
        pauseMusic_ = port_.musicState() == 1 && !port_.musicFadedDown();
        if (pauseMusic_) {
            port_.musicFadeOut(0, 0.5, true);
            port_.clearSounds();
        }
    } else {
        if (shiftAtPause_) {
            const auto [pressed, released, held] = *shiftAtPause_;
            if (held && !pressed) keys_.kD[kShift] = false;
            if (!held && !released) keys_.kU[kShift] = false;
            shiftAtPause_.reset();
        }
        run = 1;
        port_.stepTimer(period_);
        port_.pausePanel(false, "", 0);
        prevStep_ = std::floor(port_.now());
        if (pauseMusic_) port_.musicFadeIn();
    }
}

std::string Runner::clockText() const {
    const long s = long(time_ / 1000);
    return twoDigits(s / 3600) + ":" + twoDigits(s / 60 % 60) + ":" + twoDigits(s % 60);
}

void Runner::writeTitle() {
    if (!inGame) {
        port_.setTitle(game_.doc.N);
        return;
    }
    port_.setTitle(game_.doc.N + " \u3000 Time: " + clockText() + "\u3000Death: " + std::to_string(dth_));
}

void Runner::flash(const std::string& colour, double from, double to, double steps) {
    flColour = colour;
    flf = from;
    flt = to;
    fls = steps > 0 ? (to - from) / steps : to - from;
}

void Runner::gAc(const data::PropertyValue& id, const std::string& sound) {
    if (!notReplay()) return;
    if (std::find(ACH.begin(), ACH.end(), id) != ACH.end()) return;
    const data::Achievement* a = game_.doc.achievement(id);
    if (!a) return;
    ACH.push_back(id);
    port_.achievementNotice(a->c, a->n, a->d);
    if (!sound.empty()) port_.playSound(sound, 1, 100);
}

void Runner::showBoard(const std::string& text) {
    styleBoard();
    port_.showBoard(text);
}

void Runner::closeBoard() { port_.closeBoard(); }

Runner::GuiPanel& Runner::guP() {
    for (GuiPanel& p : panels_)
        if (!p.owner) return p;
    GuiPanel& p = panels_.emplace_back();
    p.id = int(panels_.size()) - 1;
    port_.addGuiPanel(p.id);
    return p;
}

void Runner::addDth() {
    ++dth_;
    shownDeaths_ = dth_;
    writeTitle();
}

const data::PropertyValue* Runner::gVR(std::string_view name) const {
    if (const auto* v = VAR.find("$" + std::string(name))) return v;
    return VAR.find(name);
}

void Runner::sVR(std::string_view name, data::PropertyValue value) {
    const std::string persistent = "$" + std::string(name);
    if (VAR.find(persistent)) VAR.set(persistent, std::move(value));
    else if (VAR.find(name)) VAR.set(name, std::move(value));
}

void Runner::sRV(std::string_view name, data::PropertyValue value) {
    if (RV.find(name)) RV.set(name, std::move(value));
}

// ---- the step

void Runner::main() {
    if (run == 0) return;  // ended or paused: no step runs
    try {
        if (trace) trace->clear();
        const int type = _r ? _r->type : 0;
        // Input gate: no key counts while a transition runs or a page dialog or menu is open.
        phase("gate");
        if (trans_.countdown >= 0 || keys_.blocked) keys_.kPA();
        // Controls and transitions.
        phase("controls");
        if (trans_.countdown < 0 && !effect_) {
            if (type != 0 && keys_.P("f2")) {
                if ($p) $p->frozen = true;
                flash("#000", 0, 1, 40);
                trans_.countdown = 50;
                trans_.target = 0;
                trans_.x = trans_.y = 0;
                trans_.params = defaultTransition();
                stM = 3;
                musicFadeCheck(0);
            }
            // The retry key and the co-op shortcut load the save: wired with saves.
        }
        if (trans_.countdown == 0) performTransition();
        else if (trans_.countdown > 0) {
            --trans_.countdown;
            if (trans_.musicFade) port_.musicVolume(trans_.countdown / double(trans_.musicFade) * musicVolume());
        }
        phase("replay");  // replay input or recording: wired with replays
        phase("followers.clear");
        phase("step0");
        for (Layer& l : L) l.iter([](Instance& o) { o.step0(); });
        phase("timer");
        for (Layer& l : L) l.iter([](Instance& o) { o.timer(); });
        phase("player.step");
        phase("step1");
        for (Layer& l : L) l.iter([](Instance& o) { o.step1(); });
        phase("movers");
        phase("move");
        for (Layer& l : L) l.iter([](Instance& o) { o.move(); });
        phase("groups");
        phase("colli");
        for (Layer& l : L) l.iter([](Instance& o) { o.colli(); });
        phase("pushout");
        phase("barrage");
        phase("player.move");
        phase("step2");
        for (Layer& l : L) l.iter([](Instance& o) { o.step2(); });
        phase("ev");
        ev.fill(false);
        phase("player.colli");
        phase("bullets.colli");
        phase("view");
        areaChanged_ = view->update();
        if ($p) plyX = $p->x, plyY = $p->y;
        phase("followers");
        phase("gc");
        for (Layer& l : L) l.gc();
        phase("activate");
        if (areaChanged_) activate(false);
        phase("switches");
        for (auto& t : trg) {
            if (t == 1) t = 2;
            else if (t == 3) t = 0;
        }
        phase("background");
        if (_r) {
            const auto& bg = _r->bg;
            const int bgLayer = _r->dbg ? *_r->dbg : kScreenLayer;
            const int mode = rooms_[size_t(room)].bgMode;
            if (mode == 0 && (bg.h.value_or(0) != 0 || bg.v.value_or(0) != 0)) {
                bgX += bg.h.value_or(0);
                bgY += bg.v.value_or(0);
                L[size_t(bgLayer)].upd = true;
            } else if (mode == 0) {
                if (view->L < bgCover_[0] || view->T < bgCover_[1] || view->R > bgCover_[2] || view->B > bgCover_[3])
                    L[size_t(bgLayer)].upd = true;
            } else if (mode == 1 && bg.a.value_or(0) != 0) {
                bgA += *bg.a;
                L[size_t(bgLayer)].upd = true;
            }
        }
        phase("tint");
        if (flD != 0) {
            if (std::abs(flT - flA) <= std::abs(flD)) flA = flT, flD = 0;
            else flA += flD;
            L[kScreenLayer].upd = true;
        }
        phase("flash");
        if (fls != 0) {
            if (std::abs(flt - flf) <= std::abs(fls)) flf = flt, fls = 0;
            else flf += fls;
        }
        phase("effect");
        if (effect_ && effect_->move()) {
            effect_.reset();
            overlayClear_ = true;
        }
        phase("music");
        if (_r && room >= 0 && rooms_[size_t(room)].musicMode == 2 && _r->bgm.s) {
            const int state = port_.musicState();
            if (state == 1) {
                if (std::abs(port_.musicTime() - syncClock_) > 0.1) port_.setMusicTime(syncClock_);
                syncClock_ += 0.02;
                const double len = port_.musicLength();
                if (std::isfinite(len) && syncClock_ > len && _r->bgm.l) syncClock_ -= len;
            } else if (state == 0) {
                syncClock_ = 0;
            }
        }
        phase("input.end");
        keys_.kCA();
        phase("clock");
        const double nowMs = std::floor(port_.now());
        if (type == 2) time_ += notReplay() ? nowMs - prevStep_ : 20;
        const long sec = long(time_ / 1000);
        if (sec != shownSecond_ || dth_ != shownDeaths_) {
            shownSecond_ = sec;
            shownDeaths_ = dth_;
            writeTitle();
        }
        prevStep_ = nowMs;
        phase("online");  // position broadcast: wired with online play
        phase("draw");
        newStep_ = true;
        if (!framePending_) draw();
    } catch (const FatalScriptError&) {
        // The Runner has ended and the page shows the dialog.
    }
}

// ---- drawing

void Runner::draw() {
    framePending_ = false;
    if (newStep_) {
        if (overlayClear_) {
            port_.overlayClear();
            overlayClear_ = false;
        }
        if (effect_) effect_->draw(*this);
        bool hold = false;
        if (flf > 0) {
            port_.overlayFill(flColour, flf);
            overlayClear_ = true;
            hold = flf >= 1;
        }
        if (!hold) {
            bool camera = false;
            if (batch_) {
                if (!cameraKnown_ || view->cameraX != lastCX_ || view->cameraY != lastCY_) {
                    batch_->setCameraCentre(view->cameraX, view->cameraY);
                    camera = true;
                }
                if (!cameraKnown_ || view->a != lastA_ || view->s != lastS_) {
                    batch_->setCameraTransform(1 / view->s, 1 / view->s, -view->a);
                    camera = true;
                }
            }
            cameraKnown_ = true;
            lastCX_ = view->cameraX, lastCY_ = view->cameraY, lastA_ = view->a, lastS_ = view->s;
            bool rebuilt = false;
            bool any = upd;
            for (const Layer& l : L) any = any || l.upd;
            if (any) {
                if (batch_) batch_->beginFrame();
                for (Layer& l : L) drawLayer(l);
                upd = false;
                rebuilt = true;
            }
            if (rebuilt || camera) {
                if (batch_) batch_->render();
                ++renders_;
            }
            newStep_ = false;
        }
    }
    if (run != 0) {
        framePending_ = true;
        port_.requestFrame();
    }
}

void Runner::drawLayer(Layer& layer) {
    layer.upd = false;
    if (!batch_) return;
    SpriteBatch& b = *batch_;
    const bool bgHere = _r && _r->dbg && *_r->dbg == layer.i;
    if (!layer.screen) {
        if (bgHere) drawBackground(&layer, false);
        if (layer.i == kPlayerLayer && $p && !$p->_des) $p->render(b);
        for (Instance* o : layer.a) o->render(b);
        return;
    }
    if (bgHere) drawBackground(&layer, false);
    b.GUI = true;
    if (layer.i == kScreenLayer && flA > 0) b.drawShape(-1, 0, 0, 0, 0, 800, 608, 0, flA, flC[0], flC[1], flC[2]);
    for (Instance* o : layer.a) o->render(b);
    b.GUI = false;
    if (layer.i == kScreenLayer && _r && !_r->dbg) drawBackground(nullptr, true);
}

void Runner::drawBackground(Layer* layer, bool closing) {
    SpriteBatch& b = *batch_;
    const auto& bg = _r->bg;
    const bool beneath = !layer || layer->i != 0;
    const PreparedRoom& pr = rooms_[size_t(room)];
    if (pr.bgMode <= 2) {
        // A picture: a sprite frame, or a rendered gradient (mode 1 at scale 1).
        const PoolSprite* s = pr.bg;
        const bool rendered = pr.bgPicture >= 0 && size_t(pr.bgPicture) < pictures_.size();
        if (!rendered && (!s || s->info.frames.empty() || s->info.frames[0] == kNoPicture)) return;
        const int f = rendered ? pr.bgPicture : s->info.frames[0];
        const double sx = rendered ? 1 : bg.sx.value_or(1), sy = rendered ? 1 : bg.sy.value_or(1);
        const double pw = rendered ? pictures_[size_t(f)]->width : s->info.w;
        const double ph = rendered ? pictures_[size_t(f)]->height : s->info.h;
        const double tx = rendered ? 0 : s->info.tx, ty = rendered ? 0 : s->info.ty;
        const double tw = pw * sx, th = ph * sy;
        if (tw <= 0 || th <= 0) return;
        if (beneath) b.setBlend(3);
        if (pr.bgMode == 0) {
            const View& v = *view;
            const double x0 = std::floor((v.L - bgX) / tw) * tw + bgX;
            const double y0 = std::floor((v.T - bgY) / th) * th + bgY;
            double xe = x0, ye = y0;
            for (double y = y0; y < v.B; y += th) {
                for (double x = x0; x < v.R; x += tw) {
                    b.drawSprite(f, x, y, s->info.tx, s->info.ty, sx, sy);
                    xe = x + tw;
                }
                ye = y + th;
            }
            bgCover_[0] = x0, bgCover_[1] = y0, bgCover_[2] = xe, bgCover_[3] = ye;
        } else if (pr.bgMode == 1) {
            const bool GUI = b.GUI;
            b.GUI = true;
            const bool turned = std::fmod(bgA, 180) != 0;
            const double L0 = turned ? -103 : 0, T0 = turned ? -199 : 0;
            const double R0 = turned ? 903 : 800, B0 = turned ? 807 : 608;
            double x0 = 400 - std::floor(tw / 2), y0 = 304 - std::floor(th / 2);
            while (x0 > L0) x0 -= tw;
            while (y0 > T0) y0 -= th;
            for (double y = y0; y < B0; y += th)
                for (double x = x0; x < R0; x += tw) {
                    const double ox = (x - 400) / sx + tx, oy = (y - 304) / sy + ty;
                    if (rendered) b.drawPicture(f, 400, 304, ox, oy, sx, sy, bgA);
                    else b.drawSprite(f, 400, 304, ox, oy, sx, sy, bgA);
                }
            b.GUI = GUI;
        } else {
            b.drawSprite(f, 0, 0, s->info.tx, s->info.ty, _r->w / s->info.w, _r->h / s->info.h);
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

// ---- rooms

double Runner::musicVolume() const {
    if (!_r) return 100;
    const data::MusicRecord* t = game_.doc.track(_r->bgm.i);
    return t ? t->v : 100;
}

void Runner::musicFadeCheck(int target) {
    if (target < 0 || size_t(target) >= rooms_.size() || trans_.countdown <= 0) return;
    const data::RoomRecord& to = game_.doc.R[size_t(target)];
    const int mode = rooms_[size_t(target)].musicMode;
    bool fade = mode != 0 && !to.bgm.a;
    if (mode == 2) {
        const data::MusicRecord* a = game_.doc.track(to.bgm.i);
        const data::MusicRecord* b = _r ? game_.doc.track(_r->bgm.i) : nullptr;
        if (!a || !b || a->d != b->d) fade = true;
    }
    if (fade) trans_.musicFade = trans_.countdown;
}

void Runner::enterMusic(size_t index) {
    const data::RoomRecord& to = game_.doc.R[index];
    const int mode = rooms_[index].musicMode;
    if (mode != 2) return;
    const data::MusicRecord* track = game_.doc.track(to.bgm.i);
    const std::string* addr = track ? load_.musicAddress(track->d) : nullptr;
    if (!addr || *addr == "0") {
        port_.musicStop();
        return;
    }
    const data::MusicRecord* cur = (_r && room >= 0 && rooms_[size_t(room)].musicMode == 2) ? game_.doc.track(_r->bgm.i) : nullptr;
    bool play = false;
    if (cur && cur->d == track->d) {
        port_.musicLoop(to.bgm.l);
        play = to.bgm.a && to.bgm.l && port_.musicState() == 0;
    } else {
        port_.musicUrl(*addr);
        port_.musicLoop(to.bgm.l);
        play = to.bgm.a;
    }
    if (play) {
        port_.musicPlay();
        port_.musicVolume(track->v);
    }
}

void Runner::roomTo(int index, double x, double y) {
    const data::GameDocument& d = game_.doc;
    if (index < 0 || size_t(index) >= d.R.size() || !prepared_) return;
    const data::RoomRecord& to = d.R[size_t(index)];
    const PreparedRoom& pr = rooms_[size_t(index)];
    if (to.type == 0) {
        VAR = d.VAR;
        ACH.clear();
    }
    if (pr.musicMode != 0 && !to.bgm.a) port_.musicStop();
    if (index != room) {
        enterMusic(size_t(index));
        if (to.bg.m >= 3 && !to.dbg) port_.pageBackground(to.bg.m, to.bg.g.value_or(""));
        else port_.pageBackground(-1, "");
        // Scroll and turn carry over to the same background only (a gradient picture turns too).
        const bool same = _r && _r->bg.m == to.bg.m && _r->bg.id == to.bg.id;
        if (!same) bgX = bgY = bgA = 0;
        room = index;
        _r = &to;
        updateRate();
    }
    port_.musicFadeIn();
    port_.hideBoard();
    // The text objects that held GUI panels are gone with the room.
    if (!panels_.empty()) {
        for (GuiPanel& p : panels_) p.owner = nullptr;
        port_.clearGuiPanels();
    }
    plyX = plyY = 0;
    flA = flD = 0;
    trans_.countdown = -1;
    trans_.musicFade = 0;
    Col.bullets.clear();
    Col.barrage.clear();
    Col.init(cm.count(), to.w, to.h);
    ev.fill(false);
    std::fill(trg.begin(), trg.end(), 0);
    std::fill(counter.begin(), counter.end(), 0);
    trans_.x = x, trans_.y = y;
    dec(size_t(index));
    syncClock_ = port_.musicTime();
    if (to.type == 0) inGame = false;
    else if (to.type == 1 || to.type == 2) inGame = true;
    writeTitle();
}

void Runner::dec(size_t index) {
    const data::RoomRecord& r = game_.doc.R[index];
    const PreparedRoom& pr = rooms_[index];
    RV = r.RV;
    // The player: exactly at the spawn override, else at the room's start shifted by gravity
    // (older documents shift it here; from version 4 the new player shifts it by its own
    // gravity; version 3 keeps it), else none. A replay entry's player comes with replays.
    std::unique_ptr<PlayerFigure> player;
    double px = trans_.x, py = trans_.y;
    const bool atStart = px == 0 && py == 0;
    if (atStart) px = pr.x, py = pr.y;
    if (r.type != 0 && (px != 0 || py != 0)) {
        if (atStart && game_.doc.version().builderShiftsStart())
            shiftStart(olderGravity(pr.bobj.ply, nullptr), px, py);
        const PoolSprite* idle = sprite(pr.ply + "_i");
        if (!idle) idle = sprite(pr.ply);
        player = std::make_unique<PlayerFigure>(0, px, py, kPlayerLayer);
        if (idle) {
            player->spr = &idle->info;
            player->sprX = idle->x;
            player->sprY = idle->y;
        }
        initPly(*player);
        if (atStart && game_.doc.version().playerShiftsStart()) shiftStart(player->gd, player->x, player->y);
        player->xp = player->x;
        player->yp = player->y;
    }
    // Saving on first entry and opening a replay entry come with saves and replays.
    for (Layer& l : L) {
        l.clear();
        for (const InstanceRecord& rec : pr.o[size_t(l.i)]) {
            auto o = std::make_unique<Instance>(rec.ind, rec.x, rec.y, rec.dep);
            o->add = rec.add;
            o->ov = l.i == kScreenLayer;
            if (rec.spr && !rec.spr->none) {
                o->spr = &rec.spr->info;
                o->sprX = rec.spr->x;
                o->sprY = rec.spr->y;
                o->_w = rec.spr->info.boxW;
                o->_h = rec.spr->info.boxH;
                o->boxL = o->sprX - rec.spr->info.bL;
                o->boxT = o->sprY - rec.spr->info.bT;
            }
            auto num = [&](const char* key, double& out) {
                if (const auto* v = rec.add.find(key); v && v->isNumber()) out = v->number();
            };
            num("ind", o->ind);
            num("scx", o->scx);
            num("scy", o->scy);
            double ang = o->ang;
            num("ang", ang);
            o->setAng(ang);
            num("al", o->al);
            o->setSize(o->_w * o->scx, o->_h * o->scy);
            o->computeBox();
            l.push(std::move(o));
        }
    }
    // Wall blocks around a closed room: hidden solids of kind 3 in the player's layer.
    if (r.oR && *r.oR == 2) {
        const double w = r.w, h = r.h;
        const double walls[4][4] = {{0, -32, w, 32}, {-32, -32, 32, h + 64}, {0, h, w, 32}, {w, -32, 32, h + 64}};
        for (const auto& wl : walls) {
            auto o = std::make_unique<Instance>(3, wl[0], wl[1], kPlayerLayer);
            o->add.set("ct", 2.0);
            o->_w = nullSpr_.info.boxW;
            o->_h = nullSpr_.info.boxH;
            o->scx = wl[2] / o->_w;
            o->scy = wl[3] / o->_h;
            o->setSize(wl[2], wl[3]);
            o->computeBox();
            L[kPlayerLayer].push(std::move(o));
        }
    }
    player_.reset();
    player_ = std::move(player);
    $p = player_.get();
    ViewRoom vr;
    vr.w = r.w, vr.h = r.h, vr.vM = r.vM;
    vr.vW = r.vW.value_or(800), vr.vH = r.vH.value_or(608);
    vr.vS = r.vS.value_or(1), vr.vMW = r.vMW.value_or(0), vr.vMH = r.vMH.value_or(0);
    vr.vSm = r.vSm;
    view->init(vr, $p);
    std::array<size_t, kLayers> counts{};
    for (int i = 0; i < kLayers; ++i) counts[size_t(i)] = L[size_t(i)].o.size();
    for (int i = 0; i < kLayers; ++i)
        for (size_t n = 0; n < counts[size_t(i)]; ++n) L[size_t(i)].o[n]->init();
    view->update(true);
    activate(true);
}

void Runner::initPly(PlayerFigure& p, const PlayerState* stored) {
    const PreparedRoom& pr = rooms_[size_t(room)];
    const data::PlayerSettings& i = pr.bobj.ply;
    // No save state exists until saves are wired: every player starts as in a fresh game.
    const data::PropertyRecord* save = nullptr;
    PlayerStart st;
    if (!game_.doc.version().olderPlayerKeys()) {
        std::optional<PreviousPlayer> previous;
        if (stored) previous = PreviousPlayer{*stored, false};
        else if ($p) previous = PreviousPlayer{$p->state(), true};
        st = loadPlayerState(i, _r->type, previous ? &*previous : nullptr, save);
    } else {
        st = loadOlderPlayerState(i, save);
    }
    p.jp = st.jp, p.gd = st.gd, p.mh = st.mh, p.nh = st.nh, p.dk = st.dk;
    p.og = st.og, p.cs = st.cs, p.ad = st.ad;
    p.hpt = i.hpt;
    p.fric = i.fr.value_or(0.5);
    p.settings = &i;
}

void Runner::activate(bool full) {
    const Box area{view->AL, view->AT, view->AR, view->AB};
    for (Layer& l : L) {
        if (full) l.init(l.i == kScreenLayer || (l.i == 10 && _r && _r->gui));
        else if (l.i == kScreenLayer) continue;
        else l.a.clear();
        for (auto& p : l.o) {
            Instance& o = *p;
            if (o._des) continue;
            if (!full) o.computeBox();
            if (o.ov || boxesOverlap(o.B[0], o.B[1], o.B[2], o.B[3], area)) l.add(o);
        }
    }
    upd = true;
}

// ---- warps and transitions

void Runner::warp(double target, const data::PropertyList& paramsIn, double x, double y, bool save) {
    if (trans_.countdown >= 0) return;
    int index = -1;
    if (target == 1) index = room + 1;
    else if (target == 0) index = room;
    else
        for (size_t i = 0; i < game_.doc.R.size(); ++i)
            if (game_.doc.R[i].id == target) {
                index = int(i);
                break;
            }
    // A room id that names no room is ignored (the player is not frozen by it).
    if (index < 0 || size_t(index) >= game_.doc.R.size()) return;
    if ($p) $p->frozen = true;
    const data::PropertyList& params = paramsIn.empty() ? defaultTransition() : paramsIn;
    trans_.target = index;
    trans_.params = params;
    trans_.x = x, trans_.y = y;
    trans_.save = save;
    const int type = int(transNumber(params, 0, 0));
    const std::string colour = transColour(params);
    switch (type) {
    case 1:
        trans_.countdown = 0;
        break;
    case 2:
        effect_ = std::make_unique<SpinFx>(colour, transNumber(params, 2, 0));
        trans_.countdown = 35;
        break;
    case 3: {
        auto iris = std::make_unique<IrisFx>(colour);
        if ($p) {
            iris->centred = true;
            iris->cx = $p->x, iris->cy = $p->y;
            const double dx = ($p->x - view->cameraX) / view->s, dy = ($p->y - view->cameraY) / view->s;
            iris->radius = std::floor(1.42 * std::max({400 + dx, 400 + dy, 400 - dx, 400 - dy}));
        }
        int steps = 0;
        for (double r = iris->radius; r > 0; ++steps) r = std::max(0.0, r - (10 + r / 32));
        trans_.countdown = steps + 8;
        effect_ = std::move(iris);
        break;
    }
    case 4:
        effect_ = std::make_unique<TilesFx>(colour);
        trans_.countdown = 40;
        break;
    case 5: {
        const double n = transNumber(params, 1, 0);
        trans_.countdown = n == 0 ? 25 : int(n);
        break;
    }
    default: {
        const double out = transNumber(params, 2, 0);
        trans_.countdown = int(out == 0 ? 25 : out) + 5;
        if (params.size() > 3 && params[3].isNumber() && params[3].number() != 0) trans_.fadeIn = int(params[3].number());
        flash(colour, 0, 1, trans_.countdown - 5);
    }
    }
    musicFadeCheck(index);
}

void Runner::performTransition() {
    const data::PropertyList params = trans_.params.empty() ? defaultTransition() : trans_.params;
    const int target = trans_.target;
    switch (stM) {
    case 3:  // restart (F2): the save's counters are refreshed once saves exist
        player_.reset();
        $p = nullptr;
        port_.clearSounds();
        stM = 0;
        [[fallthrough]];
    case 0:
        roomTo(target, trans_.x, trans_.y);
        break;
    case 1:
        stM = 0;
        inGame = true;
        time_ = 0;
        dth_ = 0;
        roomTo(room + 1);
        break;
    default:  // loading the game and retrying come with saves; until then the room is entered
        stM = 0;
        roomTo(target, trans_.x, trans_.y);
        break;
    }
    trans_.save = false;
    const int type = int(transNumber(params, 0, 0));
    if (type == 1 || type == 5) return;
    if ((type == 3 || type == 4) && effect_) {
        effect_->open(*this);
        return;
    }
    effect_.reset();
    overlayClear_ = true;
    flash(transColour(params), 1, 0, trans_.fadeIn);
    trans_.fadeIn = 25;
}

// ---- fatal script errors

void Runner::mE(const Instance* o, int kind, double a, double b) {
    end();
    port_.fatalLoop(kind, o ? o->x : 0, o ? o->y : 0, a, b);
    throw FatalScriptError("max loop exceeded");
}

void Runner::eEE(const std::string& text, const Instance* o) {
    end();
    port_.fatalExpression(text, o ? o->x : 0, o ? o->y : 0);
    throw FatalScriptError("expression execution error");
}

void Runner::tE(const std::string& thrown, const std::string& text) {
    end();
    port_.fatalAlert(text);
    throw FatalScriptError(thrown);
}

// ---- state hash: what a run computed, the same natively and in the page

uint64_t Runner::stateHash() const {
    uint64_t h = 0xcbf29ce484222325ull;
    hashNum(h, room);
    hashNum(h, double(rng_.seed));
    hashNum(h, trans_.countdown);
    hashNum(h, flf);
    for (const Layer& l : L) {
        hashNum(h, double(l.o.size()));
        hashNum(h, double(l.a.size()));
        for (const Instance* o : l.a) {
            hashNum(h, o->kind);
            hashNum(h, o->x);
            hashNum(h, o->y);
            hashNum(h, o->ind);
        }
    }
    if ($p) {
        hashNum(h, $p->x);
        hashNum(h, $p->y);
    }
    hashNum(h, view->cameraX);
    hashNum(h, view->cameraY);
    return h;
}

}  // namespace ztr
