#include "runtime/create.h"

#include <algorithm>

#include "script/phases.h"

namespace ztr {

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
    o->setSprite(rec.spr);
    o->initCommon(rec.align, rec.spr, rec.rgb);
    if (rec.behaviour >= 0) script::setUpScripts(w, *o, uint32_t(rec.behaviour));
    return o;
}

void registerInstance(World& w, BuiltinObject& o, const InstanceRecord& rec) {
    o.cm = rec.cm;
    if (rec.cm == 0 || rec.kind == 10 || rec.kind == 63) return;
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

BuiltinObject& createInstance(World& w, const InstanceRecord& rec, double x, double y, int layer, const BuiltinObject& by) {
    if (w.creationNesting >= kCreationNesting) mE(w, &by, 2);
    Nested nested(w.creationNesting);
    layer = std::clamp(layer, 0, kLayers - 1);
    std::unique_ptr<BuiltinObject> built = buildInstance(w, rec, x, y, layer);
    script::runCreationList(w, *built);
    Layer& l = w.L[size_t(layer)];
    BuiltinObject& o = l.create(std::move(built));
    if (l.oCC > kCreationsPerPass) mE(w, &o, 2);
    if (!o._des) registerInstance(w, o, rec);
    script::runCreationHook(w, o);
    return o;
}

}  // namespace ztr
