// The page side of PagePort in the web build: calls into the page object given to
// createCore({ page }) as `Module.page`; without one, errors go to the console.
#pragma once

#include "port/page_port.h"

namespace ztr {

class WebPagePort : public PagePort {
public:
    void consoleError(std::string_view text) override;
    void alertMessage(int messageIndex) override;

    // The standalone renderer (render_bindings.cpp) asks only for the two calls above; the game's
    // loading, sound and music go through the page's one port (web_port.h), which the Runner uses.
    void resetLoading() override {}
    void countResource(int, int) override {}
    void setResourceTotal(int) override {}
    void loadBackground(int, const std::string&) override {}
    void loadSound(const std::string&, const std::string&) override {}
    void loadFont(int) override {}
    void resourceFailed(const std::string& what) override { consoleError(what); }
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
};

}  // namespace ztr
