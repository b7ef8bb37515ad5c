// A plain game folder (`game`, `texture`, `uv`) loaded as the runner loads the staged files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/game.h"
#include "render/gpu.h"

namespace ztr::tool {

struct GameFolder {
    data::PreparedGame game;
    std::shared_ptr<Bitmap> atlas;
    std::vector<uint16_t> uv;
};

// Loads DIR/game (and with `pictures` the atlas and the frame table). Returns "" or a
// one-line error.
std::string loadGameFolder(const std::string& dir, bool pictures, GameFolder& out);

}  // namespace ztr::tool
