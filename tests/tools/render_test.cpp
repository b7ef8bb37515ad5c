// ztr render draws a room as the window shows it, at its first frame or N steps later: the demo's
// title lantern, run by its timeline, has lit the flowers it passed (their lit petals are
// #9fe8ff, 16 pixels a flower) after 300 steps and none at the start.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "image.h"
#include "pack.h"

namespace {

namespace fs = std::filesystem;

int runZtr(const std::string& args) {
    const int status = std::system((std::string(ZTR_TOOL) + " " + args + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int litPetals(const std::string& png) {
    ztr::tool::Image img;
    EXPECT_EQ(ztr::tool::readPng(png, img), "") << png;
    int n = 0;
    for (size_t i = 0; i + 3 < img.px.size(); i += 4)
        n += img.px[i] == 0x9f && img.px[i + 1] == 0xe8 && img.px[i + 2] == 0xff;
    return n;
}

TEST(ZtrRender, DrawsTheFrameAfterTheGivenSteps) {
    char tmpl[] = "/tmp/ztr-render-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    ASSERT_EQ(ztr::tool::packGame(ZTR_DEMO_DIR, (dir / "data").string()), "");
    const std::string data = (dir / "data").string(), first = (dir / "first.png").string(),
                      later = (dir / "later.png").string();
    ASSERT_EQ(runZtr("render " + data + " 0 " + first), 0);
    ASSERT_EQ(runZtr("render " + data + " 0 " + later + " --steps 300"), 0);
    EXPECT_EQ(litPetals(first), 0);
    EXPECT_EQ(litPetals(later), 2 * 16) << "the lantern passed two flowers";
    for (const char* bad : {" --steps -1", " --steps x", " --steps", " --frames 3"})
        EXPECT_EQ(runZtr("render " + data + " 0 " + later + bad), 2) << bad;
    fs::remove_all(dir);
}

}  // namespace
