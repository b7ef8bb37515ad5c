// Where the host finds things: the running executable and the `data` folder beside it.
#pragma once

#include <filesystem>

namespace ztr::host {

// Absolute path of the running executable (/proc/self/exe); throws std::runtime_error.
std::filesystem::path executablePath();

// The folder of the executable: the resource folder whose `data` holds the game.
std::filesystem::path resourceDir();

}  // namespace ztr::host
