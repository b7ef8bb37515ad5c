#include "objects/instance.h"

#include "script/run.h"

namespace ztr {

// Out of line, where ScriptState is complete.
Instance::Instance(int kind, double x, double y, int dep) : Collider(x, y), kind(kind), dep(dep), xs(x), ys(y) {}
Instance::~Instance() = default;

}  // namespace ztr
