/*
 * Builds an instance from its kind, position and layer number.
 */
#include "objects/instance.h"

namespace ztr {

Instance::Instance(int kind, double x, double y, int dep) : GameObject(x, y), kind(kind), dep(dep) {}
Instance::~Instance() = default;

}  // namespace ztr
