// A PagePort that asks the page for nothing. Benchmarks and headless runs use it as it is;
// other ports derive from it and override only the calls they answer.
#pragma once

#include <string>

#include "port/page_port.h"

namespace ztr {

class QuietPort : public PagePort {
public:
    void consoleError(std::string_view) override {}
    void alertMessage(int) override {}
    void resetLoading() override {}
    void countResource(int, int) override {}
    void setResourceTotal(int) override {}
    void loadBackground(int, const std::string&) override {}
    void loadSound(const std::string&, const std::string&) override {}
    void loadFont(int) override {}
    void resourceFailed(const std::string&) override {}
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
