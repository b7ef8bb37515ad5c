// `ztr pack`: builds a plain game folder from readable sources (see docs/authoring.md).
#pragma once

#include <string>

namespace ztr::tool {

// Packs SOURCE_DIR into OUT_DIR (game, texture, uv, sound/, music/, font/, icon). The folder is
// assembled beside OUT_DIR and swapped in only when complete, so a failed pack leaves any
// previous OUT_DIR as it was. Returns "" or a one-line error naming the source at fault.
std::string packGame(const std::string& sourceDir, const std::string& outDir);

}  // namespace ztr::tool
