#include "runtime/create.h"

#include <algorithm>
#include <cmath>

#include "objects/kind_bar.h"
#include "objects/kind_number.h"
#include "objects/kind_shape.h"
#include "runtime/text_box.h"
#include "script/movement.h"
#include "script/phases.h"
#include "script/run.h"

namespace ztr {

namespace {

// The kind's preparation (`pI`) of an object with a sprite box, before the common
// initialisation.
void prepareKind(BuiltinObject& o, const InstanceRecord& rec) {
    switch (o.obj) {
        case 11:  // laser: as long as its beam while on
            o._h = o.lso ? o.len : 0;
            break;
        case 22:  // rope
            o._h = o.len;
            break;
        case 62:  // player figure: a frame of its pose
            if (o.spr && !o.spr->frames.empty()) o.ind = std::fmod(o.ind, double(o.spr->frames.size()));
            break;
        case 54:  // shape: its parameters
            if (const auto* r = dynamic_cast<const ShapeRecord*>(rec.kindRec.get())) o.lw = r->lw;
            o.setTile();
            break;
        case 55: {  // value bar: nothing shown yet
            auto r = std::dynamic_pointer_cast<const BarRecord>(rec.kindRec);
            o.ks = std::make_unique<BarState>(r ? std::move(r) : std::make_shared<const BarRecord>());
            break;
        }
        case 64: {  // number display: no text yet
            auto r = std::dynamic_pointer_cast<const NumberRecord>(rec.kindRec);
            o.ks = std::make_unique<NumberState>(r ? std::move(r) : std::make_shared<const NumberRecord>());
            break;
        }
        default:
            o.setTile();
            break;
    }
}

// Preparation of the kinds without a sprite box (group controllers, text boxes): their box is
// their rounded position as a point; their own scale is their scale.
void prepareBoxless(World& w, BuiltinObject& o, const InstanceRecord& rec) {
    o.align = rec.align;
    if (o.obj == 63) prepareTextBox(w, o, *static_cast<const TextBoxRecord*>(rec.kindRec.get()));
    if (o.obj == 10) {  // group controller: the group its placement made (none when created by an action)
        auto g = std::make_unique<GroupState>();
        g->group = rec.group;
        g->settings = rec.kindRec;
        o.ks = std::move(g);
    }
    o._scx = o.scx;
    o._scy = o.scy;
    o.calc = false;
    o.cB();
}

// An object whose sprite (or own speed) animates loops its frames, unless its first default
// behaviour is the animation that stops at frame 0.
void loopsWhenAnimated(BuiltinObject& o) {
    if (o.ims.value_or(o.sprIms) == 0) return;
    const DefaultList& d = o.DEF;
    if (d.n > 0 && d.i[0] == script::kDefAnimationToZero) return;
    for (uint8_t k = 0; k < d.n; ++k)
        if (d.i[k] == script::kDefLoopAnimation) return;
    script::addDefault(o, script::kDefLoopAnimation);
}

}  // namespace

std::unique_ptr<BuiltinObject> buildInstance(World& w, const InstanceRecord& rec, double x, double y, int layer) {
    auto o = std::make_unique<BuiltinObject>(rec.kind, x, y, layer);
    o->add = data::SharedRecord(rec.add);
    o->ov = layer == kScreenLayer;
    if (rec.ind) o->ind = *rec.ind;
    if (rec.scx) o->scx = *rec.scx;
    if (rec.scy) o->scy = *rec.scy;
    o->setAng(rec.ang.value_or(o->ang));
    if (rec.al) o->al = *rec.al;
    o->ims = rec.ims;
    o->or_ = rec.mayLeave;
    o->hd = rec.hidden;
    o->bm = rec.bm;
    o->til = rec.til;
    o->lso = rec.lso;
    o->lst = rec.lst;
    o->len = rec.len;
    o->csp = rec.csp;
    o->csa = rec.csa;
    o->ag = rec.ag;
    o->as = rec.as;
    o->pfs = rec.pfs;
    o->kindRec = rec.kindRec.get();
    if (kindRow(rec.kind).boxless) {
        prepareBoxless(w, *o, rec);
    } else {
        o->setSprite(rec.spr);
        prepareKind(*o, rec);
        o->initCommon(rec.align, rec.spr, rec.rgb);
    }
    if (rec.behaviour >= 0) script::setUpScripts(w, *o, uint32_t(rec.behaviour));
    if (!kindRow(rec.kind).boxless) loopsWhenAnimated(*o);
    return o;
}

void registerInstance(World& w, BuiltinObject& o, const InstanceRecord& rec) {
    o.cm = rec.cm;
    if (rec.cm == 0 || kindRow(rec.kind).boxless) return;
    o.cmL = w.cm.listFor(rec.cm, rec.kind);
    if (w.cm.registers(rec.cm, rec.kind)) w.Col._.add(o);
}

namespace {

// Counts one creation nested in another for as long as it is under way.
struct Nested {
    uint32_t& depth;
    explicit Nested(uint32_t& d) : depth(d) { ++depth; }
    ~Nested() { --depth; }
};

}  // namespace

BuiltinObject& createInstance(World& w, const InstanceRecord& rec, double x, double y, int layer, const BuiltinObject& by,
                              int link) {
    if (w.creationNesting >= kCreationNesting) mE(w, &by, 2);
    Nested nested(w.creationNesting);
    layer = std::clamp(layer, 0, kLayers - 1);
    std::unique_ptr<BuiltinObject> built = buildInstance(w, rec, x, y, layer);
    if (link == 2 && built->scripts) {
        built->scripts->mK.clear();
        built->scripts->mK.push(by.handle());
    }
    script::runCreationList(w, *built);
    Layer& l = w.L[size_t(layer)];
    BuiltinObject& o = l.create(std::move(built));
    if (link == 1 && by.scripts) by.scripts->mK.push(o.handle());
    if (l.oCC > kCreationsPerPass) mE(w, &o, 2);
    if (!o._des) registerInstance(w, o, rec);
    script::runCreationHook(w, o);
    return o;
}

}  // namespace ztr
