// ztr render DATA_DIR ROOM_INDEX OUT.png [--steps N] [--input FILE]: draws a room as the runner's
// window shows it (the game canvas over the page's colour or gradient background), headless on
// EGL: its first frame, or the frame after N more steps (seed 1; the keys of an input script as
// `ztr run --input` plays them, else none pressed).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "game_folder.h"
#include "gl_context.h"
#include "headless_port.h"
#include "base/colour.h"
#include "render/blend_modes.h"
#include "render/gles_backend.h"
#include "render/gradient.h"
#include "render/sprite_batch.h"
#include "runtime/headless_run.h"

namespace {

// A room's background colour as 0..255 channels: "#" optional, three or six digits (text past six
// digits ignored), each channel's digits read as std::strtol reads them; black for other lengths.
std::array<double, 3> backgroundColour(std::string_view s) {
    const auto c = ztr::color::parseHex(s.substr(0, s.starts_with('#') ? 7 : 6),
                                        {.hash = ztr::color::Hash::optional, .strtolDigits = true});
    if (!c) return {0, 0, 0};
    return {double((*c)[0]), double((*c)[1]), double((*c)[2])};
}

// The page background behind the canvas at pixel (x, y): black, the room's colour, or its
// gradient as the page's CSS draws it on the 800 by 608 screen.
std::array<double, 3> pageBackground(const ztr::data::RoomRecord& room, const std::optional<ztr::Gradient>& gradient, int x, int y) {
    const auto& bg = room.bg;
    if (bg.m < 3 || room.dbg) return {0, 0, 0};
    if (bg.m == 3) return backgroundColour(bg.g.value_or(""));
    if (!gradient) return {0, 0, 0};
    const auto c = ztr::gradientAt(*gradient, x + 0.5, y + 0.5, 800, 608);
    return {c[0] * c[3] * 255, c[1] * c[3] * 255, c[2] * c[3] * 255};
}

int runRender(int argc, char** argv) {
    char* end = nullptr;
    long steps = 0;
    std::string inputFile;
    bool ok = argc >= 3 && argc % 2 == 1;
    for (int i = 3; ok && i + 1 < argc; i += 2) {
        const std::string_view a = argv[i];
        if (a == "--steps") {
            steps = std::strtol(argv[i + 1], &end, 10);
            ok = end && !*end && steps >= 0;
        } else if (a == "--input") {
            inputFile = argv[i + 1];
        } else {
            ok = false;
        }
    }
    const long room = ok ? std::strtol(argv[1], &end, 10) : -1;
    if (!ok || !end || *end || room < 0) {
        std::fputs("usage: ztr render DATA_DIR ROOM_INDEX OUT.png [--steps N] [--input FILE]\n", stderr);
        return 2;
    }
    ztr::InputScript script;
    if (!inputFile.empty()) {
        std::string text;
        if (!ztr::tool::readFile(inputFile, text)) {
            std::fprintf(stderr, "ztr render: cannot read %s\n", inputFile.c_str());
            return 2;
        }
        script = ztr::parseInputScript(text);
        if (script.badLine) {
            std::fprintf(stderr, "ztr render: %s:%d: %s\n", inputFile.c_str(), script.badLine, script.reason.c_str());
            return 2;
        }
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
    batch.setBlendModes(ztr::blendModes(folder.game.doc));
    const ztr::data::RoomRecord roomRecord = folder.game.doc.R[size_t(room)];
    ztr::HeadlessRun run(std::move(folder.game), port, 1);
    run.runner().setRenderer(&batch);
    run.feed(std::move(script.events));
    if (!run.begin(int(room))) {  // the start's first step draws the room
        std::fprintf(stderr, "ztr render: no renderer: %s\n", ctx.error().c_str());
        return 1;
    }
    for (long i = 0; i < steps; ++i) {
        run.steps(1);
        run.runner().draw();
    }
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

ztr::tool::Command cmd{"render", "DATA_DIR ROOM_INDEX OUT.png [--steps N] [--input FILE]",
                      "draw a room's first frame, or the frame N steps later (keys from an input script), into a PNG "
                      "(headless EGL)",
                      runRender};

}  // namespace
