// PagePort: the engine's one way to ask the page for anything. The web build implements it
// with calls into page JavaScript; native builds use a headless port (tests record its calls).
// Methods are added here as engine areas need them; each one says what the page must do.
#pragma once

#include <string>
#include <string_view>

namespace ztr {

class PagePort {
public:
    virtual ~PagePort() = default;

    // Writes an error line to the page's console (there is no log file).
    virtual void consoleError(std::string_view text) = 0;

    // Shows a modal alert with the Messages text of this index in the player's language.
    // The page answers at once; the alert closes on the player's click.
    virtual void alertMessage(int messageIndex) = 0;

    // ---- loading: one count and one bar on the page for every resource of the game

    // Resets the loading bar (total unknown, nothing loaded) and shows the loading screen.
    virtual void resetLoading() = 0;
    // Counts one resource loaded after a random delay of minMs to maxMs (0, 0: at once).
    virtual void countResource(int minMs, int maxMs) = 0;
    // The number of resources this preparation counts (the page adds its own to it).
    virtual void setResourceTotal(int total) = 0;
    // A colour or gradient background (mode 3 and above, its `g` text): the page prepares its
    // CSS text and counts it.
    virtual void loadBackground(int mode, const std::string& g) = 0;
    // Fetches and decodes sound `file` as `id`, counted when done.
    virtual void loadSound(const std::string& id, const std::string& file) = 0;
    // Installs the family of font number `number` (one more than its `_f` slot), counted when done.
    virtual void loadFont(int number) = 0;
    // A resource that cannot be had: the page reports the load error (once) and loading never
    // completes. `what` goes to the console.
    virtual void resourceFailed(const std::string& what) = 0;

    // ---- sound effects

    // Starts effect `id` at `rate` (1 normal; 2^(n/12) for n semitones) and volume 0..100.
    virtual void playSound(const std::string& id, double rate, double volume) = 0;
    // Stops the effect's sources that still play for more than 0.2 s.
    virtual void stopSound(const std::string& id) = 0;
    // The same for every effect, with a 0.5 s margin.
    virtual void clearSounds() = 0;
    // While off, effects do not start.
    virtual void enableSounds(bool on) = 0;

    // ---- the music track (one per Runner)

    virtual void musicUrl(const std::string& url) = 0;
    virtual void musicLoop(bool on) = 0;
    virtual void musicVolume(double volume) = 0;  // 0..100
    virtual void musicPlay() = 0;
    virtual void musicStop() = 0;
    virtual void musicPause() = 0;
    virtual void musicFadeIn() = 0;
    virtual void musicFadeOut(double delay, double length, bool pauseAfter) = 0;
    virtual void musicRate(double rate) = 0;
    virtual void setMusicTime(double seconds) = 0;
    virtual double musicTime() = 0;
    virtual double musicLength() = 0;  // seconds; not a number while unknown
    virtual int musicState() = 0;      // 0 stopped, 1 playing, 2 paused
    virtual bool musicFadedDown() = 0;
};

// Message numbers the renderer uses.
inline constexpr int kMsgRenderCrashed = 84;  // "Render process crashed. ..."
inline constexpr int kMsgRenderInitFailed = 90;  // "Failed to initialize rr."
// Message number of the load error (shown by the page's load-error report).
inline constexpr int kMsgLoadFailed = 74;  // "Failed to load resources."

}  // namespace ztr
