/*
 * Reads the /proc/self/exe link to find the running executable and takes its parent as the
 * resource folder, throwing when the link cannot be read.
 */
#include "paths.h"

#include <stdexcept>
#include <system_error>

namespace ztr::host {

std::filesystem::path executablePath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw std::runtime_error("cannot find the running executable: " + ec.message());
    return p;
}

std::filesystem::path resourceDir() { return executablePath().parent_path(); }

}  // namespace ztr::host
