// A PagePort that records what the engine asked of the page. Save slots go to the MemorySaveDb
// set as `saveDb` (none: no slots, nothing written).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "port/memory_save_db.h"
#include "port/page_port.h"

namespace ztr::test {

// Keeps requests to the page as text and numbers that a test can compare. Most become one line
// each in `calls`, joined by `call` from arguments that `num` has turned into text; errors and
// alerts go to lists of their own, so the order between the lists is not kept. The music methods
// also update a small model of the player, and the getters answer from it without recording
// anything. A test may set those fields directly.
class RecordingPort : public SaveDbPort<PagePort> {
public:
    void consoleError(std::string_view text) override { errors.emplace_back(text); }
    void alertMessage(int messageIndex) override { alerts.push_back(messageIndex); }
    void askChoice(int title, int first, int second, int third) override {
        call("askChoice", num(title), num(first), num(second), num(third));
    }

    // Every other call, as one line: its name and its arguments, separated by blanks.
    void notice(int title, int text, const std::string& after) override {
        // An empty `after` is left out because `call` would still add its blank: notice(3, 4, "")
        // gives "notice 3 4" with nothing trailing.
        if (after.empty()) call("notice", num(title), num(text));
        else call("notice", num(title), num(text), after);
    }
    void resetLoading() override { call("resetLoading"); }
    void countResource(int minMs, int maxMs) override { call("countResource", num(minMs), num(maxMs)); }
    void setResourceTotal(int total) override { call("setResourceTotal", num(total)); }
    void loadBackground(int mode, const std::string& g) override { call("loadBackground", num(mode), g); }
    void loadSound(const std::string& id, const std::string& file) override { call("loadSound", id, file); }
    void loadFont(int number) override { call("loadFont", num(number)); }
    void resourceFailed(const std::string& what) override { call("resourceFailed", what); }
    void playSound(const std::string& id, double rate, double volume) override { call("playSound", id, num(rate), num(volume)); }
    void stopSound(const std::string& id) override { call("stopSound", id); }
    void clearSounds() override { call("clearSounds"); }
    void enableSounds(bool on) override { call("enableSounds", num(on)); }
    void musicUrl(const std::string& url) override { call("musicUrl", url); }
    void musicLoop(bool on) override { call("musicLoop", num(on)); }
    void musicVolume(double volume) override { call("musicVolume", num(volume)); }
    // Leaves `time` alone, so playing after a pause goes on from the same position, while a stop
    // has put it back to 0.
    void musicPlay() override { call("musicPlay"); state = 1; }
    void musicStop() override { call("musicStop"); state = 0; time = 0; }
    void musicPause() override { call("musicPause"); state = 2; }
    void musicFadeIn() override { call("musicFadeIn"); fadedDown = false; }
    void musicFadeOut(double delay, double length, bool pauseAfter) override {
        call("musicFadeOut", num(delay), num(length), num(pauseAfter));
        // Set at once, whatever the delay and length; `state` stays as it is even with
        // `pauseAfter`.
        fadedDown = true;
    }
    void musicRate(double rate) override { call("musicRate", num(rate)); }
    void guiText(int id, const std::string& text) override { call("guiText", num(id), text); }
    void guiTextOpacity(int id, double a) override { call("guiTextOpacity", num(id), num(a)); }
    void guiPlace(int id, double x, double y, double ox, double oy) override {
        call("guiPlace", num(id), num(x), num(y), num(ox), num(oy));
    }
    void guiShown(int id, bool shown) override { call("guiShown", num(id), num(shown)); }
    void guiRaise(int id) override { call("guiRaise", num(id)); }
    void guiRelease(int id) override { call("guiRelease", num(id)); }
    void fatalLoop(int kind, double x, double y, double a, double b) override {
        call("fatalLoop", num(kind), num(x), num(y), num(a), num(b));
    }
    void fatalExpression(const std::string& text, double x, double y) override {
        call("fatalExpression", text, num(x), num(y));
    }
    // Time does not run by itself here: the position moves only through this call, a stop or a
    // test's own assignment.
    void setMusicTime(double seconds) override { call("setMusicTime", num(seconds)); time = seconds; }
    double musicTime() override { return time; }
    double musicLength() override { return length; }
    int musicState() override { return state; }
    bool musicFadedDown() override { return fadedDown; }

    std::vector<std::string> errors;
    std::vector<int> alerts;
    std::vector<std::string> calls;
    // what the music getters answer
    double time = 0, length = 0;
    int state = 0;
    bool fadedDown = false;

protected:
    // Ports derived for one test record their own calls the same way.
    static std::string num(double v) {
        char b[32];
        // Six significant digits without trailing zeros: 0.50 gives "0.5", true gives "1" and
        // 1234567 gives "1.23457e+06", so expected lines must use the rounded form.
        std::snprintf(b, sizeof b, "%g", v);
        return b;
    }
    // Arguments must already be text: a bare number would compile, but `+=` would append it as a
    // single character. Without arguments the fold adds nothing and the line is the name alone.
    template <class... A>
    void call(const char* name, const A&... args) {
        std::string line = name;
        ((line += ' ', line += args), ...);
        calls.push_back(std::move(line));
    }
};

}  // namespace ztr::test
