#include "runtime/prepare.h"

#include <algorithm>
#include <cmath>

#include "base/colour.h"
#include "data/builtin_settings.h"
#include "data/sprites.h"
#include "objects/kind_number.h"
#include "render/gradient.h"
#include "render/sprite_batch.h"
#include "script/program.h"

namespace ztr {

namespace {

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
    s->tile = p.tile;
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
    if (p.ci) s->glyphs = readGlyphSheet(*p.ci, p.cw ? &*p.cw : nullptr);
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

// One preparation run: the game, the prepared result and the page.
class Preparer {
public:
    Preparer(Prepared& p, const data::PreparedGame& game, PagePort& port, CollisionClasses& classes, ResourceLoad& load)
        : p_(p), game_(game), port_(port), classes_(classes), load_(load) {}

    void rooms() {
        const data::GameDocument& d = game_.doc;
        // Pre-rendered texts get their keys in the order the data walk hands them out: library
        // entries first, then each room's instances and its game-over banner.
        data::TextKeys texts;
        for (const data::ObjectRecord& o : d._o)
            if (o.ind)
                if (auto style = data::TextKeys::styleOf(*o.ind, o.add)) texts.keyFor(*style);
        // Every library entry's lists, once, before any room's instances share them.
        p_.objectBehaviours.assign(d._o.size(), -1);
        for (size_t i = 0; i < d._o.size(); ++i)
            if (d._o[i].ind && scripted(d._o[i].add))
                p_.objectBehaviours[i] = int(p_.scripts->prepare(d._o[i].add, "_o[" + std::to_string(i) + "]", &classes_));
        p_.rooms.assign(d.R.size(), {});
        for (size_t r = 0; r < d.R.size(); ++r) room(r, texts);
    }

private:
    const PoolSprite* poolSprite(const std::string& key) {
        if (auto it = p_.pool.find(key); it != p_.pool.end()) return it->second.get();
        const data::SpriteRecord* rec = game_.doc.sprite(key);
        if (!rec) return nullptr;
        auto s = toPool(data::prepareSprite(*rec, key));
        const PoolSprite* out = s.get();
        p_.pool.emplace(key, std::move(s));
        return out;
    }

    const PoolSprite* roomSprite(const data::RoomRecord& room, std::string_view id) {
        const std::string key = data::spriteKey(game_.doc, room, id);
        if (key.empty()) return &p_.nullSpr;
        const PoolSprite* s = poolSprite(key);
        return s ? s : &p_.nullSpr;
    }

    // The screen-sized picture of a gradient, rendered once per mode and text (the resource
    // count has it as one resource per key).
    int gradientPicture(int mode, const std::string& g) {
        const std::string key = gradientKey(mode, g);
        if (auto it = p_.pictureKeys.find(key); it != p_.pictureKeys.end()) return it->second;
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
        p_.pictures.push_back(std::move(picture));
        const int index = int(p_.pictures.size()) - 1;
        p_.pictureKeys.emplace(key, index);
        return index;
    }

    void room(size_t r, data::TextKeys& texts) {
        const data::GameDocument& d = game_.doc;
        const data::RoomRecord& room = d.R[r];
        PreparedRoom& pr = p_.rooms[r];
        pr.bgMode = room.bg.m;
        if (room.bg.m <= 2) pr.bg = poolSprite(data::backgroundKey(room.bg));
        // The page takes the colour with or without its "#"; anything else is black.
        if (room.bg.m == 3 && room.bg.g)
            pr.bgRgb = color::parse(*room.bg.g, {color::Hash::optional}).value_or(color::Triple{0, 0, 0});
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
        std::vector<Placed> placed;
        for (size_t n = 0; n < game_.rooms[r].size(); ++n) {
            const data::RoomInstance& inst = game_.rooms[r][n];
            if (!inst.known()) continue;
            const data::ObjectRecord& o = d._o[size_t(inst.cid)];
            if (!o.ind) continue;
            const int kind = *o.ind;
            if (kind == 0) {
                if (room.type != 0) pr.x = inst.x + 17, pr.y = inst.y + 23;
                continue;
            }
            InstanceRecord rec = instance(room, inst, o, kind, texts);
            const std::string where = "R[" + std::to_string(r) + "] instance " + std::to_string(n);
            if (scripted(*rec.add)) rec.behaviour = int(p_.scripts->prepare(*rec.add, where, &classes_));
            if (kind == 10) {
                rec.group = int(pr.groups.size());
                pr.groups.push_back(makeGroupRecord(*rec.add, p_.problems, where));
            }
            placed.push_back({rec.dep, pr.o[size_t(rec.dep)].size(), n});
            pr.o[size_t(rec.dep)].push_back(std::move(rec));
        }
        memberships(r, pr, placed);
        made(room, pr, texts);
        preloadSprites(room, pr);
        if (room.type != 0) {
            pr.bobj = data::prepareBuiltinSettings(room, d.v);
            // The banner's picture is the pre-rendered text of the room's `gov` lines and styles.
            const PoolSprite* go = poolSprite(texts.keyFor(data::TextKeys::gameOverStyle(*pr.bobj.record("gov"))));
            pr.sprGO = go ? go : &p_.nullSpr;
            banner(room, r, pr, texts);
            bullet(room, r, pr, texts);
            if (const data::PropertyRecord* ply = pr.bobj.record("ply"); ply && scripted(*ply))
                pr.plyBehaviour = int(p_.scripts->prepare(*ply, "R[" + std::to_string(r) + "] ply", &classes_));
        }
    }

    // Where a placed instance's record went (layer, index) and its place in the room's data.
    struct Placed {
        int layer;
        size_t index;
        size_t n;
    };

    // Every placed instance naming a group by `gpi`, in the room's order, joins the first group
    // whose id begins it (a free group takes its offset from the controller as its point). A
    // membership that finds no group or point, or that would make a group contain itself, is
    // dropped (the instance stays out of every group) and reported.
    void memberships(size_t r, PreparedRoom& pr, const std::vector<Placed>& placed) {
        std::vector<const InstanceRecord*> controllers(pr.groups.size(), nullptr);
        for (const Placed& at : placed) {
            const InstanceRecord& rec = pr.o[size_t(at.layer)][at.index];
            if (rec.group >= 0) controllers[size_t(rec.group)] = &rec;
        }
        for (const Placed& at : placed) {
            InstanceRecord& rec = pr.o[size_t(at.layer)][at.index];
            const data::PropertyValue* gpi = rec.add->find("gpi");
            if (!gpi) continue;
            int g = -1, m = -1;
            std::string why;
            bool ok = matchMember(pr.groups, gpi, g, m, why);
            if (ok && pr.groups[size_t(g)].mode != 0) {
                const auto& points = pr.groups[size_t(g)].points;
                if (size_t(m) >= points.size() || !points[size_t(m)]) {
                    why = "its group has no point " + std::to_string(m);
                    ok = false;
                }
            }
            // Joining closes a loop when the group joined is this controller's own group or
            // lies inside it (the chain of groups containing g reaches this one).
            for (int up = g; ok && rec.group >= 0 && up >= 0; up = controllers[size_t(up)] ? controllers[size_t(up)]->gi : -1)
                if (up == rec.group) {
                    why = "the group would contain itself";
                    ok = false;
                }
            if (!ok) {
                p_.problems.push_back("R[" + std::to_string(r) + "] instance " + std::to_string(at.n) + " gpi: " + why +
                                      "; it stays out of every group");
                continue;
            }
            rec.gi = g;
            rec.gn = m;
            GroupRecord& group = pr.groups[size_t(g)];
            if (group.mode == 0) {
                if (group.points.size() <= size_t(m)) group.points.resize(size_t(m) + 1);
                const InstanceRecord& c = *controllers[size_t(g)];
                group.points[size_t(m)] = std::array<double, 2>{rec.x - c.x, rec.y - c.y};
            }
        }
    }

    InstanceRecord instance(const data::RoomRecord& room, const data::RoomInstance& inst, const data::ObjectRecord& o,
                            int kind, data::TextKeys& texts) {
        return record(room, o, kind, inst.x, inst.y, inst.layer, inst.add.merged(), data::TextKeys::styleOf(kind, inst.add),
                      texts);
    }

    void banner(const data::RoomRecord& room, size_t r, PreparedRoom& pr, data::TextKeys& texts) {
        data::PropertyRecord gov = *pr.bobj.record("gov");
        if (!gov.find("tml")) {
            // Wait 20 frames, then fade in over 30.
            using L = data::PropertyList;
            gov.set("tml", data::oneEntry(L{1.0, L{L{0.01, 0.0, 20.0}, L{1.05, L{0.0, 1.0}, 30.0}}}));
        }
        gov.set("cm", 0.0);
        const data::ObjectRecord none;
        pr.banner = record(room, none, 0, 400, 304, 11, std::move(gov), std::nullopt, texts);
        pr.banner.spr = pr.sprGO;
        const std::string where = "R[" + std::to_string(r) + "] gov";
        if (scripted(*pr.banner.add)) pr.banner.behaviour = int(p_.scripts->prepare(*pr.banner.add, where, &classes_));
    }

    void bullet(const data::RoomRecord& room, size_t r, PreparedRoom& pr, data::TextKeys& texts) {
        const data::ObjectRecord none;
        pr.bullet = record(room, none, 0, 0, 0, kPlayerLayer, *pr.bobj.record("blt"), std::nullopt, texts);
        pr.bullet.spr = roomSprite(room, "blt");
        const std::string where = "R[" + std::to_string(r) + "] blt";
        if (scripted(*pr.bullet.add)) pr.bullet.behaviour = int(p_.scripts->prepare(*pr.bullet.add, where, &classes_));
    }

    // What a room's actions may create (its `_i`): each library entry as the room would place it
    // (the room's sprite), at (0, 0) in the entry's own layer.
    void made(const data::RoomRecord& room, PreparedRoom& pr, data::TextKeys& texts) {
        const data::GameDocument& d = game_.doc;
        for (int i : room._i) {
            if (i < 0 || size_t(i) >= d._o.size() || !d._o[size_t(i)].ind) continue;
            if (pr.madeRecord(i)) continue;
            const data::ObjectRecord& o = d._o[size_t(i)];
            const int kind = *o.ind;
            const data::PropertyValue* dep = o.add.find("dep");
            const int layer = dep && dep->isNumber() ? int(dep->number()) : 0;
            InstanceRecord rec =
                record(room, o, kind, 0, 0, layer, o.add, data::TextKeys::styleOf(kind, o.add), texts);
            rec.behaviour = p_.objectBehaviours[size_t(i)];
            pr.made.emplace_back(i, std::move(rec));
        }
        std::sort(pr.made.begin(), pr.made.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    // The sprites the lists of the room's instances and creatable entries name, in the room's
    // colours: counted and prepared with the room.
    void preloadSprites(const data::RoomRecord& room, const PreparedRoom& pr) {
        const auto take = [&](const InstanceRecord& rec) {
            if (rec.behaviour < 0) return;
            for (const std::string& id : p_.scripts->behaviour(uint32_t(rec.behaviour)).sprites) {
                const std::string key = data::spriteKey(game_.doc, room, id);
                if (key.empty()) continue;
                load_.sprite(key, game_.doc.sprite(key) != nullptr);
                poolSprite(key);
            }
        };
        for (const auto& layer : pr.o)
            for (const InstanceRecord& rec : layer) take(rec);
        for (const auto& entry : pr.made) take(entry.second);
    }

    InstanceRecord record(const data::RoomRecord& room, const data::ObjectRecord& o, int kind, double x, double y,
                          int layer, data::PropertyRecord add, const std::optional<std::string>& style,
                          data::TextKeys& texts) {
        InstanceRecord rec;
        rec.kind = kind;
        rec.x = x;
        rec.y = y;
        rec.dep = std::clamp(layer, 0, kLayers - 1);
        add.remove("dep");
        if (o.def) add.set("def", *o.def);
        if (const auto* imi = add.find("imi"); imi && imi->isNumber() && imi->number() != 0)
            add.set("ind", imi->number());
        if (style) {
            const PoolSprite* s = poolSprite(texts.keyFor(*style));
            rec.spr = s ? s : &p_.nullSpr;
        } else if (kind == 54 || kind == 55) {
            rec.spr = &p_.shS;
            // A shape's `shp` is its frame index in the shape set (its line widths: kind_shape.h).
            if (kind == 54) {
                if (const auto* shp = add.find("shp")) {
                    if (shp->isNumber()) add.set("ind", shp->number());
                    else if (shp->isList() && !shp->list().empty() && shp->list()[0].isNumber())
                        add.set("ind", shp->list()[0].number());
                }
            }
        } else if (kind != 10 && kind != 63) {
            rec.spr = o.spr.isString() ? roomSprite(room, o.spr.string()) : &p_.nullSpr;
            if (kind == 62) posedFigure(room, o, add, rec);
        }
        if (const auto* til = add.find("til"); til && til->isNumber() && til->number() >= 1000)
            add.set("til", til->number() - 1000);
        auto num = [&](const char* key) -> std::optional<double> {
            if (const auto* v = add.find(key); v && v->isNumber()) return v->number();
            return std::nullopt;
        };
        kindFields(rec, add, kind, num, *p_.scripts);
        rec.ind = num("ind");
        rec.scx = num("scx");
        rec.scy = num("scy");
        rec.ang = num("ang");
        rec.al = num("al");
        rec.ims = num("ims");
        rec.cm = truncInt(num("cm").value_or(0));
        rec.mayLeave = data::truthy(add.find("or"));
        rec.hidden = data::truthy(add.find("hd"));
        rec.align = truncInt(num("a").value_or(0));
        if (auto bm = num("bm")) rec.bm = truncInt(*bm);
        if (const auto* rgb = add.find("rgb"); rgb && rgb->isString()) rec.rgb = rgb->string();
        rec.add = std::make_shared<const data::PropertyRecord>(std::move(add));
        return rec;
    }

    // A player figure's pose: its sprite's key with the suffix of `pli` (0 idle, 1 running,
    // 2 jumping, 3 falling, 4 sliding, 5 climbing; others idle), the room's idle pose in case
    // the sheet has no such pose.
    void posedFigure(const data::RoomRecord& room, const data::ObjectRecord& o, const data::PropertyRecord& add,
                     InstanceRecord& rec) {
        static constexpr const char* kSuffix[] = {"_i", "_r", "_j", "_f", "_t", "_b"};
        double pli = 0;
        if (const auto* v = add.find("pli"); v && v->isNumber()) pli = v->number();
        const int i = pli >= 0 && pli <= 5 ? int(pli) : 0;
        if (o.spr.isString()) rec.pose = data::spriteKey(game_.doc, room, o.spr.string()) + kSuffix[i];
        if (room.type != 0) rec.idlePose = data::spriteKey(game_.doc, room, "ply") + "_i";
    }

    // The kinds' settings that GameObject carries, with the kinds' defaults where absent.
    template <class Num>
    static void kindFields(InstanceRecord& rec, const data::PropertyRecord& add, int kind, Num& num,
                           script::Program& scripts) {
        rec.til = num("til").value_or(0);
        if (kind == 11) rec.lso = data::truthy(add.find("lso"));
        rec.lst = data::truthy(add.find("lst"));
        rec.len = num("len").value_or(0);
        rec.csp = num("csp").value_or(0);
        rec.csa = num("csa").value_or(0);
        rec.ag = num("ag").value_or(kind == 30 ? 0.2 : kind == 31 ? 0.7 : 0);
        rec.as = num("as").value_or(kind == 32 ? 6 : kind == 33 ? 1 : 0);
        rec.pfs = truncInt(num("pfs").value_or(0));
        rec.kindRec = readKindRecord(kind, add, scripts);
    }

    // Whether a record has anything for the scripts to prepare.
    static bool scripted(const data::PropertyRecord& r) {
        for (const char* key : {"mov", "tml", "ev", "trg", "cop", "def"})
            if (r.find(key)) return true;
        return false;
    }

    Prepared& p_;
    const data::PreparedGame& game_;
    PagePort& port_;
    CollisionClasses& classes_;
    ResourceLoad& load_;
};

}  // namespace

Prepared::~Prepared() = default;

Prepared::Prepared() : scripts(std::make_unique<script::Program>()) {
    nullSpr.none = true;
    nullSpr.info.frames = {kNoPicture};
    nullSpr.info.w = nullSpr.info.h = 2;
    nullSpr.info.boxW = nullSpr.info.boxH = 2;
    for (int f = -1; f >= -7; --f) shS.info.frames.push_back(f);
    shS.x = shS.y = 16;
}

const PoolSprite* Prepared::sprite(std::string_view key) const {
    auto it = pool.find(key);
    return it == pool.end() ? nullptr : it->second.get();
}

void prepare(Prepared& p, const data::PreparedGame& game, ResourceLoad& load, PagePort& port, const std::string& dataUrl,
             CollisionClasses& classes) {
    load.begin();
    countGameResources(game, load, dataUrl);
    Preparer(p, game, port, classes, load).rooms();
    // Sounds and fonts the lists name, once for the game.
    for (const std::string& id : p.scripts->preload().sounds) load.sound(id, game.doc.soundFile(id));
    for (int font : p.scripts->preload().fonts)
        if (font >= 1) load.font(font);
    p.easings = script::EasingTables(game.doc.easings);
    load.finish();
    p.done = true;
}

namespace {

void splitPlayerSheets(Prepared& p) {
    for (const PreparedRoom& pr : p.rooms) {
        if (pr.ply.empty() || p.pool.count(pr.ply + "_i")) continue;
        const PoolSprite* sheet = p.sprite(pr.ply);
        if (!sheet || sheet->info.i != 0) continue;
        for (const Pose& pose : kPoses) {
            auto s = std::make_unique<PoolSprite>(*sheet);
            s->info.w = s->info.h = 32;
            s->info.px = false;
            s->info.mask.clear();
            s->info.frames.clear();
            for (int f = pose.first; f < pose.first + pose.count; ++f) s->info.frames.push_back(sheet->info.frame(f));
            s->ims = pose.ims;
            p.pool.emplace(pr.ply + pose.suffix, std::move(s));
        }
    }
}

// Starts the renderer with the gradient pictures and the sprites' scroll frames. Sprites with
// a texture scroll get their scrolled frames from the renderer's frame table; headless, as
// many placeholder frames as the sprite's own size gives, so that animation wraps alike with
// and without a renderer. False when the renderer cannot start (reported).
bool initRenderer(Prepared& p, SpriteBatch* batch, PagePort& port) {
    // Whole pixels (toward zero), kept in a range whose shifts cannot overflow.
    const auto whole = [](double v) { return std::isfinite(v) ? int(std::clamp(std::trunc(v), -1e9, 1e9)) : 0; };
    std::vector<std::pair<PoolSprite*, std::unique_ptr<SpriteFrames>>> scrolled;
    for (auto& [key, s] : p.pool) {
        SpriteInfo& i = s->info;
        if (i.frames.size() != 1 || i.frames[0] == kNoPicture || (whole(i.j) == 0 && whole(i.k) == 0)) continue;
        auto f = std::make_unique<SpriteFrames>();
        f->j = whole(i.j);
        f->k = whole(i.k);
        f->frames = i.frames;
        if (batch) batch->addSpr(*f);
        scrolled.emplace_back(s.get(), std::move(f));
    }
    if (batch) batch->setPictures(p.pictures);
    if (batch && !initOrReport(*batch, port)) return false;
    for (auto& [s, f] : scrolled) {
        if (batch) {
            s->info.frames = f->frames;
            continue;
        }
        const size_t n = SpriteBatch::scrollOffsets(whole(s->info.w), whole(s->info.h), f->j, f->k).size();
        s->info.frames.resize(1 + n, s->info.frames[0]);
    }
    return true;
}

}  // namespace

bool completePreparation(Prepared& p, SpriteBatch* batch, PagePort& port) {
    splitPlayerSheets(p);
    // Player figures show their pose, or the idle pose where the sheet has none.
    const auto pose = [&p](InstanceRecord& rec) {
        if (rec.kind != 62) return;
        if (const PoolSprite* s = p.sprite(rec.pose)) rec.spr = s;
        else if (const PoolSprite* idle = p.sprite(rec.idlePose)) rec.spr = idle;
    };
    for (PreparedRoom& pr : p.rooms) {
        for (auto& layer : pr.o)
            for (InstanceRecord& rec : layer) pose(rec);
        for (auto& [index, rec] : pr.made) pose(rec);
    }
    // The renderer starts inside (it generates the scroll frames). Message 90 is shown by its
    // own report; the page then calls its failure callback.
    return initRenderer(p, batch, port);
}

}  // namespace ztr
