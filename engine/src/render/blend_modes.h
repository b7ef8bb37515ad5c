// The game's own blend modes (document key `_v.b`) as the sprite batch takes them: the one
// conversion the page's Runner, `ztr render` and the render test page share.
#pragma once

#include <map>

#include "data/document.h"
#include "render/gpu.h"

namespace ztr {

// One blend record as a mode: the factors and equations as stored; with a constant colour `cc`
// ("#rgb" / "#rrggbb", "#" optional, each channel's digits read as std::strtol reads them, any
// other length black) its channels / 255 and alpha `ac`.
BlendModeDef blendMode(const data::BlendRecord& record);

// Every blend record of the document keyed by its mode number (record `i` + 10).
std::map<int, BlendModeDef> blendModes(const data::GameDocument& doc);

}  // namespace ztr
