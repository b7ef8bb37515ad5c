#include "objects/builtin_object.h"

namespace ztr {

BuiltinObject::BuiltinObject(int kind, double x, double y, int dep) : GameObject(x, y), kind(kind), dep(dep) {}
BuiltinObject::~BuiltinObject() = default;

}  // namespace ztr
