#include "objects/instance.h"

#include "objects/collision.h"

namespace ztr {

Instance::Instance(int kind, double x, double y, int dep) : GameObject(x, y), kind(kind), dep(dep) {}
Instance::~Instance() {
    if (table_) table_->release(*this);
}

void Instance::destroy() {
    if (_des) return;
    if (table_) table_->destroying(*this);
    if (_des) return;  // its destruction triggers destroyed it already
    _des = true;
    if (regGrid) regGrid->rm(*this);
}

void Instance::leaveRoom(CollisionGrid&) { destroy(); }

}  // namespace ztr
