// PagePort: the engine's one way to ask the page for anything. The web build implements it
// with calls into page JavaScript; native builds use a headless port (tests record its calls).
// Methods are added here as engine areas need them; each one says what the page must do.
#pragma once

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
};

// Message numbers the renderer uses.
inline constexpr int kMsgRenderCrashed = 84;  // "Render process crashed. ..."
inline constexpr int kMsgRenderInitFailed = 90;  // "Failed to initialize rr."

}  // namespace ztr
