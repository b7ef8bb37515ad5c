#include "objects/builtin_object.h"

namespace ztr {

void drawNumber(const BuiltinObject&, SpriteBatch&) {}

}  // namespace ztr
