/*
 * Reads a game's files from disk into memory and reports trouble as a value the caller can print.
 * loadGameFolder opens the document, asks isSealedGame before parsing, then parses and prepares
 * it; the atlas and the frame table follow only when pictures are wanted. After an error its
 * output may be partly filled, so callers must look at the returned text first.
 */
#include "game_folder.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "image.h"

namespace ztr::tool {

bool isSealedGame(const std::string& gameFile) {
    std::ifstream in(gameFile, std::ios::binary);
    char head[4] = {};
    // A file that is missing or shorter than four bytes fails the read and counts as not sealed.
    return in.read(head, 4) && std::memcmp(head, "PK\x03\x04", 4) == 0;
}

std::string sealedFolderError(const std::string& dir) {
    return dir + " is sealed (the output of `ztr-runner --build`), and only the runner opens sealed game files: use "
           "the plain folder `ztr pack` wrote before sealing (scripts/run keeps the demo's as build/demo-data), or "
           "pack the sources again with `ztr pack SOURCE_DIR OUT_DIR`";
}

bool readFile(const std::string& path, std::string& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // fread returns 0 both at the end and on an error; ferror tells them apart and has to be asked
    // before the file is closed.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

std::string loadGameFolder(const std::string& dir, bool pictures, GameFolder& out) {
    std::ifstream in(dir + "/game", std::ios::binary);
    if (!in) return "cannot read " + dir + "/game";
    if (isSealedGame(dir + "/game")) return sealedFolderError(dir);
    std::ostringstream s;
    s << in.rdbuf();
    try {
        out.game = data::prepareGame(data::GameDocument::parse(s.str()));
    } catch (const std::exception& e) {
        return std::string("game: ") + e.what();
    }
    if (!pictures) return "";
    Image img;
    if (std::string err = readPng(dir + "/texture", img); !err.empty()) return "texture: " + err;
    out.atlas = std::make_shared<Bitmap>();
    out.atlas->width = img.w;
    out.atlas->height = img.h;
    out.atlas->rgba = std::move(img.px);
    std::ifstream u(dir + "/uv", std::ios::binary);
    if (!u) return "cannot read " + dir + "/uv";
    std::ostringstream ub;
    ub << u.rdbuf();
    const std::string bytes = std::move(ub).str();
    if (bytes.size() % 8) return "uv: not a whole number of frames";
    out.uv.resize(bytes.size() / 2);
    // Each value is two bytes, low byte first: 34 12 becomes 0x1234. The inner casts keep a byte
    // above 0x7f from turning negative and spilling into the high half.
    for (size_t i = 0; i < out.uv.size(); ++i)
        out.uv[i] = uint16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
    return "";
}

}  // namespace ztr::tool
