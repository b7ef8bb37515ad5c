#include "runtime/layer.h"

#include <utility>

namespace ztr {

size_t Layer::push(std::unique_ptr<BuiltinObject> inst) {
    inst->oid = o.size();
    inst->layerUpd = &upd;
    inst->layerPhases = &phaseMask;
    phaseMask |= inst->phases;
    if (handles) handles->join(*inst);
    o.push_back(std::move(inst));
    return o.size() - 1;
}

void Layer::add(BuiltinObject& inst) {
    if (inst.visible()) upd = true;
    a.push_back(&inst);
}

BuiltinObject& Layer::create(std::unique_ptr<BuiltinObject> inst) {
    BuiltinObject& ref = *inst;
    push(std::move(inst));
    ++oCC;
    if (ready) add(ref);
    return ref;
}

void Layer::gc(const ParticleFrame& pf) {
    sweep();
    if (e.empty()) return;
    ParticleFrame f = pf;
    f.screen = screen;
    e.moveAll(f);
    upd = true;
}

void Layer::sweep() {
    if (o.empty()) return;
    size_t t = o.size() - 1;
    bool any = false;
    // Walk from the end so that filling a hole never moves an instance the walk still has to
    // look at out of reach: every destroyed active instance ends up beyond t.
    for (size_t n = a.size(); n-- > 0;) {
        BuiltinObject* inst = a[n];
        if (!inst->_des) continue;
        any = true;
        const size_t slot = inst->oid;
        if (slot < t) {
            std::swap(o[slot], o[t]);
            o[slot]->oid = slot;
            o[t]->oid = t;
        }
        if (t == 0) {
            t = SIZE_MAX;  // everything goes
        } else {
            --t;
        }
    }
    if (!any) return;
    std::erase_if(a, [](BuiltinObject* p) { return p->_des; });
    o.resize(t == SIZE_MAX ? 0 : t + 1);
    upd = true;
}

void Layer::clear(double ptc) {
    e.keepTagged(ptc);
    oCC = 0;
    phaseMask = 0;
    a.clear();
    o.clear();
    ready = false;
}

void Layer::init(bool screenDrawing) {
    a.clear();
    ready = true;
    screen = screenDrawing;
}

}  // namespace ztr
