#include "build_mode.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "files.h"

namespace ztr::host {

bool isBuildCommand(int argc, const char* const* argv) {
    return argc > 1 && std::strcmp(argv[argc - 1], "--build") == 0;
}

void buildGame(const std::filesystem::path& dataDir, const DataKey& key,
               const RandomSource& random) {
    const std::filesystem::path paths[3] = {dataDir / "game", dataDir / "texture", dataDir / "uv"};
    GameFiles plain;
    plain.game = readWholeFile(paths[0]);
    plain.texture = readWholeFile(paths[1]);
    plain.uv = readWholeFile(paths[2]);
    mode_t modes[3];
    for (int i = 0; i < 3; ++i) {
        struct stat st {};
        modes[i] = ::stat(paths[i].c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    }
    GameFiles sealed = sealSet(plain, key, random);

    // Every sealed file is written in full before any plain one is replaced, so a full disk
    // or a read-only folder leaves the plain files untouched.
    std::vector<PendingFile> pending;
    pending.reserve(3);
    pending.emplace_back(paths[0], sealed.game, modes[0], true);
    pending.emplace_back(paths[1], sealed.texture, modes[1], true);
    pending.emplace_back(paths[2], sealed.uv, modes[2], true);
    for (auto& p : pending) p.commit();
}

}  // namespace ztr::host
