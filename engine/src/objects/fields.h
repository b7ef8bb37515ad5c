// Definition keys that land on the base classes' typed fields. A definition record is copied
// field by field onto a new object once, at creation; nothing reads keys during a step.
#pragma once

#include <string_view>

#include "objects/collider.h"

namespace ztr {

// Writes a number-valued definition key onto the field of the same name (a plain write, no
// setter, as a copy of the record would). Returns false for keys the base classes do not
// hold; subclasses and the scripting layer handle those.
bool assignField(Collider& o, std::string_view key, double value);

}  // namespace ztr
