// ztr render DATA_DIR ROOM_INDEX OUT.png: draws the first frame of a room as the runner's window
// shows it (the game canvas over the page's colour or gradient background), headless on EGL.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "game_folder.h"
#include "gl_context.h"
#include "headless_port.h"
#include "render/gles_backend.h"
#include "render/gradient.h"
#include "render/sprite_batch.h"
#include "runtime/runner.h"

namespace {

// "rrggbb" (with or without "#") as 0..255 channels.
std::array<double, 3> hexColour(std::string s) {
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    if (s.size() == 3) s = {s[0], s[0], s[1], s[1], s[2], s[2]};
    std::array<double, 3> c{0, 0, 0};
    if (s.size() < 6) return c;
    for (int i = 0; i < 3; ++i) c[size_t(i)] = double(std::strtol(s.substr(size_t(2 * i), 2).c_str(), nullptr, 16));
    return c;
}

// The page background behind the canvas at pixel (x, y): black, the room's colour, or its
// gradient as the page's CSS draws it on the 800 by 608 screen.
std::array<double, 3> pageBackground(const ztr::data::RoomRecord& room, const std::optional<ztr::Gradient>& gradient, int x, int y) {
    const auto& bg = room.bg;
    if (bg.m < 3 || room.dbg) return {0, 0, 0};
    if (bg.m == 3) return hexColour(bg.g.value_or(""));
    if (!gradient) return {0, 0, 0};
    const auto c = ztr::gradientAt(*gradient, x + 0.5, y + 0.5, 800, 608);
    return {c[0] * c[3] * 255, c[1] * c[3] * 255, c[2] * c[3] * 255};
}

int runRender(int argc, char** argv) {
    char* end = nullptr;
    const long room = argc == 3 ? std::strtol(argv[1], &end, 10) : -1;
    if (argc != 3 || !end || *end || room < 0) {
        std::fputs("usage: ztr render DATA_DIR ROOM_INDEX OUT.png\n", stderr);
        return 2;
    }
    ztr::tool::GameFolder folder;
    if (std::string err = ztr::tool::loadGameFolder(argv[0], true, folder); !err.empty()) {
        std::fprintf(stderr, "ztr render: %s\n", err.c_str());
        return 1;
    }
    if (size_t(room) >= folder.game.doc.R.size()) {
        std::fprintf(stderr, "ztr render: the game has %zu rooms, no room %ld\n", folder.game.doc.R.size(), room);
        return 1;
    }
    ztr::gl::NativeContext ctx(800, 608);
    ztr::GlesBackend gpu([&] { return ctx.acquire(); });
    ztr::tool::HeadlessPort port;
    ztr::SpriteBatch batch(gpu, port);
    batch.setAtlas(folder.atlas, folder.uv);
    std::map<int, ztr::BlendModeDef> modes;
    for (const auto& b : folder.game.doc.blends) {
        ztr::BlendModeDef d{uint32_t(b.cs), uint32_t(b.cd), uint32_t(b.as), uint32_t(b.ad), uint32_t(b.cf), uint32_t(b.af), false, {0, 0, 0, 0}};
        if (b.cc) {
            auto c = hexColour(*b.cc);
            d.hasColour = true;
            for (int k = 0; k < 3; ++k) d.colour[k] = float(c[size_t(k)] / 255);
            d.colour[3] = float(b.ac);
        }
        modes[b.i + 10] = d;
    }
    batch.setBlendModes(modes);
    ztr::SeededRandom rng{1};
    ztr::KeyState keys;
    const ztr::data::RoomRecord roomRecord = folder.game.doc.R[size_t(room)];
    ztr::Runner runner(std::move(folder.game), port, rng, keys);
    runner.setRenderer(&batch);
    runner.init();
    if (!runner.ready()) {
        std::fprintf(stderr, "ztr render: no renderer: %s\n", ctx.error().c_str());
        return 1;
    }
    runner.start(int(room));  // the start's first step draws the room
    std::vector<uint8_t> px = ctx.readPixels();
    std::optional<ztr::Gradient> gradient;
    if (roomRecord.bg.m >= 4) gradient = ztr::parseGradient(roomRecord.bg.m, roomRecord.bg.g.value_or(""));
    // The canvas is premultiplied: what the window shows is the canvas over the page background.
    for (int y = 0; y < 608; ++y)
        for (int x = 0; x < 800; ++x) {
            uint8_t* p = &px[(size_t(y) * 800 + size_t(x)) * 4];
            const auto bg = pageBackground(roomRecord, gradient, x, y);
            const double a = p[3] / 255.0;
            for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::clamp(std::lround(p[k] + bg[size_t(k)] * (1 - a)), 0L, 255L));
            p[3] = 255;
        }
    if (!ztr::gl::writePng(argv[2], px, 800, 608)) {
        std::fprintf(stderr, "ztr render: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

ztr::tool::Command cmd{"render", "DATA_DIR ROOM_INDEX OUT.png", "draw a room's first frame into a PNG (headless EGL)", runRender};

}  // namespace
