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

// True when `gameFile` is in the sealed form `ztr-runner --build` writes: it begins with the
// prefix 50 4B 03 04, which no JSON text can.
bool isSealedGame(const std::string& gameFile);

// The one-line error for a sealed game folder (or game file) `dir`, naming what to use instead.
std::string sealedFolderError(const std::string& dir);

// The whole file at `path` into `out`; false when it cannot be read (missing, a folder, ...).
bool readFile(const std::string& path, std::string& out);

// Loads DIR/game (and with `pictures` the atlas and the frame table). Returns "" or a
// one-line error.
std::string loadGameFolder(const std::string& dir, bool pictures, GameFolder& out);

}  // namespace ztr::tool
