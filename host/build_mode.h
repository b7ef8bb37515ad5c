// Build mode: `ztr-runner --build` seals the plain game files beside the executable in place.
#pragma once

#include <filesystem>

#include "container.h"
#include "staging.h"

namespace ztr::host {

// True when the last argument is exactly "--build".
bool isBuildCommand(int argc, const char* const* argv);

// Reads dataDir/game, texture, uv whole, seals them as one set and replaces each file.
// Throws HostError; nothing is changed unless all three are read and sealed, and a file that
// cannot be written leaves it and the files after it as they were.
void buildGame(const std::filesystem::path& dataDir, const DataKey& key,
               const RandomSource& random);

}  // namespace ztr::host
