// The PagePort of command-line runs: no page, so loading, sound and music do nothing; errors
// and alerts go to standard error. Music reads as stopped.
#pragma once

#include <cstdio>
#include <string>

#include "port/page_port.h"

namespace ztr::tool {

class HeadlessPort : public PagePort {
public:
    void consoleError(std::string_view text) override { std::fprintf(stderr, "%.*s\n", int(text.size()), text.data()); }
    void alertMessage(int messageIndex) override { std::fprintf(stderr, "message %d\n", messageIndex); }
    void resetLoading() override {}
    void countResource(int, int) override {}
    void setResourceTotal(int) override {}
    void loadBackground(int, const std::string&) override {}
    void loadSound(const std::string&, const std::string&) override {}
    void loadFont(int) override {}
    void resourceFailed(const std::string& what) override { std::fprintf(stderr, "resource: %s\n", what.c_str()); }
    void playSound(const std::string&, double, double) override {}
    void stopSound(const std::string&) override {}
    void clearSounds() override {}
    void enableSounds(bool) override {}
    void musicUrl(const std::string&) override {}
    void musicLoop(bool) override {}
    void musicVolume(double) override {}
    void musicPlay() override {}
    void musicStop() override {}
    void musicPause() override {}
    void musicFadeIn() override {}
    void musicFadeOut(double, double, bool) override {}
    void musicRate(double) override {}
    void setMusicTime(double) override {}
    double musicTime() override { return 0; }
    double musicLength() override { return 0; }
    int musicState() override { return 0; }
    bool musicFadedDown() override { return false; }
    void fatalLoop(int kind, double x, double y, double a, double b) override {
        std::fprintf(stderr, "loop limit (kind %d) at (%g,%g) %g %g\n", kind, x, y, a, b);
    }
    void fatalExpression(const std::string& text, double x, double y) override {
        std::fprintf(stderr, "expression error at (%g,%g): %s\n", x, y, text.c_str());
    }
    void fatalAlert(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

}  // namespace ztr::tool
