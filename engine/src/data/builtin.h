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

// The built-in kinds whose settings every game room carries (player, bullets, game-over banner,
// death, message board), in preparation order.
inline constexpr std::array<std::string_view, 5> kBuiltinKinds = {"ply", "blt", "gov", "dth", "bui"};

// The default settings record of a built-in kind; null for any other name. The kinds' event,
// trigger, timeline and style lists come with scripting: until then the records hold only
// their plain values.
const PropertyRecord* builtinDefaults(std::string_view kind);

}  // namespace ztr::data
