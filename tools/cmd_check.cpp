// ztr check DATA_DIR: loads a plain game folder as the runner would and prints each problem on
// one line. Exit status 0 only when the runner would load the game.
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "command.h"
#include "data/game.h"
#include "game_folder.h"
#include "objects/collision.h"
#include "port/quiet_port.h"
#include "runtime/prepare.h"
#include "script/program.h"

namespace fs = std::filesystem;

namespace {

// A file named by the document must stay inside its folder.
bool staysInside(const std::string& name) {
    // An empty name would resolve to the folder itself.
    if (name.empty()) return false;
    fs::path p(name);
    if (p.is_absolute() || p.has_root_name()) return false;
    // Whole path components are compared, so a name such as "a..b" passes while "x/../y" does not.
    for (const auto& part : p)
        if (part == "..") return false;
    // Where the backslash is not a path separator, the loop above would see "..\x" as one harmless
    // component, so it is refused by itself.
    return name.find('\\') == std::string::npos;
}

// Collects problems instead of stopping at the first, so that one run can report as many as
// possible.
struct Checker {
    fs::path dir;
    std::vector<std::string> problems;

    void file(const std::string& folder, const std::string& name, const std::string& what) {
        if (!staysInside(name)) {
            problems.push_back(what + ": file name \"" + name + "\" does not stay inside " + folder + "/");
            return;
        }
        // With an error code the test does not throw on a file system error; such a file is
        // reported as missing.
        std::error_code ec;
        if (!fs::is_regular_file(dir / folder / name, ec))
            problems.push_back(what + ": missing file " + folder + "/" + name);
    }
};

// The caller makes sure four bytes exist from `at`. Going through uint8_t keeps bytes of 0x80 and
// above from being sign-extended; 00 00 04 00 gives 1024.
uint32_t bigEndian32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint32_t(uint8_t(s[at + 3]));
}

// Without a readable, parsable document nothing else can be checked, so those failures return at
// once. Later ones, a missing texture or uv included, go into the shared list and the checks carry
// on.
int runCheck(int argc, char** argv) {
    using namespace ztr::data;
    if (argc != 1) {
        std::fputs("usage: ztr check DATA_DIR\n", stderr);
        return 2;
    }
    Checker c{argv[0], {}};
    std::string text;
    if (!ztr::tool::readFile((c.dir / "game").string(), text)) {
        std::printf("game: cannot read %s\n", (c.dir / "game").c_str());
        return 1;
    }
    // Tested before parsing, so that a sealed game gets its own message instead of a parse error.
    if (ztr::tool::isSealedGame((c.dir / "game").string())) {
        std::printf("%s\n", ztr::tool::sealedFolderError(c.dir.string()).c_str());
        return 1;
    }
    GameDocument doc;
    try {
        doc = GameDocument::parse(text);
    } catch (const DocumentError& e) {
        std::printf("game: %s\n", e.what());
        return 1;
    }
    // `doc` is moved from here; the rest reads the document through `game.doc`.
    PreparedGame game = prepareGame(std::move(doc), &c.problems);
    const GameDocument& d = game.doc;

    // The atlas: a PNG whose size bounds every frame rectangle.
    std::string png;
    // Zero means the size is unknown, which turns off the bounds test on uv entries below.
    uint32_t atlasW = 0, atlasH = 0;
    if (!ztr::tool::readFile((c.dir / "texture").string(), png)) c.problems.push_back("texture: cannot read the file");
    else if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0)
        c.problems.push_back("texture: not a PNG image");
    else {
        // The width follows the 8-byte signature, the 4-byte chunk length and the 4-byte "IHDR",
        // hence byte 16, with the height at 20; the 24-byte minimum above covers both.
        atlasW = bigEndian32(png, 16);
        atlasH = bigEndian32(png, 20);
    }
    // The coordinate table: four little-endian 16-bit numbers per frame.
    std::string uv;
    // Stays 0 when uv is unreadable or has a partial entry, and then every frame that names a
    // picture is reported as out of range as well.
    size_t frames = 0;
    if (!ztr::tool::readFile((c.dir / "uv").string(), uv)) c.problems.push_back("uv: cannot read the file");
    else if (uv.size() % 8) c.problems.push_back("uv: " + std::to_string(uv.size()) + " bytes is not a whole number of frames (8 bytes each)");
    else frames = uv.size() / 8;
    auto uv16 = [&](size_t at) { return unsigned(uint8_t(uv[at])) | unsigned(uint8_t(uv[at + 1])) << 8; };

    std::set<std::string> seen;
    for (const auto& use : game.sprites) {
        // A sprite used in several places is checked once, and the set's size is the record count
        // in the closing summary.
        if (!seen.insert(use.key).second) continue;
        const SpriteRecord* rec = d.sprite(use.key);
        if (!rec) continue;  // already reported by the walk
        PreparedSprite s = prepareSprite(*rec, use.key);
        const std::string at = "_s[\"" + use.key + "\"]";
        for (size_t f = 0; f < s.frames.size(); ++f) {
            int32_t id = s.frames[f];
            if (id == kNoPicture) continue;
            // A negative id other than kNoPicture becomes a huge size_t here and is reported too,
            // so the byte offset below stays within uv.
            if (size_t(id) >= frames) {
                c.problems.push_back(at + ": frame " + std::to_string(f) + " is uv entry " + std::to_string(id) +
                                     ", but uv holds " + std::to_string(frames));
            } else if (atlasW) {
                // Numbers 0 and 2 of an entry are its left edge and width, 1 and 3 its top and
                // height. Entry 2 starts at byte 16; with left 1000 and width 32 it ends at 1032
                // and is reported for a 1024-wide texture.
                size_t o = size_t(id) * 8;
                if (uv16(o) + uv16(o + 4) > atlasW || uv16(o + 2) + uv16(o + 6) > atlasH)
                    c.problems.push_back(at + ": uv entry " + std::to_string(id) + " lies outside the " +
                                         std::to_string(atlasW) + "x" + std::to_string(atlasH) + " texture");
            }
        }
        if (s.px) {
            // Commas are skipped, and the first bad character ends the scan, so a record gives at
            // most one such line.
            for (char ch : *rec->p)
                if (ch != ',' && identifierDigit(ch) < 0) {
                    c.problems.push_back(at + ": mask character '" + std::string(1, ch) + "' is not in the identifier alphabet");
                    break;
                }
            bool scroll = s.j != 0 || s.k != 0;
            // With `j` or `k` set the mask must cover the whole picture, otherwise just the box: a
            // 32x32 picture with a 10x20 box needs 1024 bits or 200.
            double need = scroll ? s.w * s.h : s.boxW * s.boxH;
            for (size_t f = 0; f < s.mask.size(); ++f)
                if (double(s.mask[f].size()) < need) {
                    c.problems.push_back(at + ": mask " + std::to_string(f) + " holds " + std::to_string(s.mask[f].size()) +
                                         " bits, the collision area needs " + std::to_string(long(need)));
                    break;
                }
        }
    }

    for (const auto& [id, name] : d._m) c.file("sound", name, "_m[\"" + id + "\"]");
    for (size_t k = 0; k < d._b.size(); ++k)
        if (d._b[k].d != "0") c.file("music", d._b[k].d, "_b[" + std::to_string(k) + "]");
    // Font files are numbered from 0: a family "abc" with two files needs font/abc0 and font/abc1.
    for (size_t k = 0; k < d._f.size(); ++k)
        for (int n = 0; n < d._f[k].files; ++n)
            c.file("font", d._f[k].family + std::to_string(n), "_f[" + std::to_string(k) + "]");

    // The scripts, prepared by the runner's own preparation: every malformed expression, list
    // shape, unassigned code and argument that does not fit, with its place.
    {
        ztr::QuietPort port;
        ztr::ResourceLoad load(port);
        ztr::CollisionClasses classes;
        ztr::Prepared prepared;
        ztr::prepare(prepared, game, load, port, "", classes);
        const auto& scriptProblems = prepared.scripts->problems();
        // The messages are copied out because `prepared` ends with this block.
        c.problems.insert(c.problems.end(), scriptProblems.begin(), scriptProblems.end());
        c.problems.insert(c.problems.end(), prepared.problems.begin(), prepared.problems.end());
    }

    // Problems go to standard output and the summary to standard error, so a game that passes
    // prints nothing on standard output.
    for (const auto& p : c.problems) std::printf("%s\n", p.c_str());
    if (!c.problems.empty()) return 1;
    size_t instances = 0;
    for (const auto& r : game.rooms) instances += r.size();
    std::fprintf(stderr, "ok: %zu rooms, %zu instances, %zu sprite records used, %d texts\n", d.R.size(), instances,
                 seen.size(), game.textCount);
    return 0;
}

ztr::tool::Command cmd{"check", "DATA_DIR", "check a plain game folder as the runner would load it", runCheck};

}  // namespace
