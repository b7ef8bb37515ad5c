// The engine's own sprite and background tables: built-in sprite ids and the record keys of
// their pictures in the document's `_s`, and the built-in background pictures.
#pragma once

#include <array>
#include <string_view>

#include "data/value.h"

namespace ztr::data {

// The `_s` record key of a built-in sprite id, or empty when the id is not built in.
std::string_view builtinSpriteKey(std::string_view spriteId);

// Built-in background pictures; a picture background without an id uses the first.
extern const std::array<std::string_view, 25> kBuiltinBackgrounds;

// The text lines and styles of the game-over banner's built-in record (`gov`): what decides
// which pre-rendered text a room's banner uses.
const PropertyRecord& builtinGameOverText();

}  // namespace ztr::data
