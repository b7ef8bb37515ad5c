#include "objects/builtin_object.h"

namespace ztr {

void drawBar(const BuiltinObject&, SpriteBatch&) {}

}  // namespace ztr
