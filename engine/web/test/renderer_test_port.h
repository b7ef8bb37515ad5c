// The standalone renderer's PagePort (test module): calls into the page object given to
// createTestCore({ page }) as `Module.page`; without one, errors go to the console.
#pragma once

#include "port/quiet_port.h"

namespace ztr {

class RendererTestPort : public QuietPort {
public:
    void consoleError(std::string_view text) override;
    void alertMessage(int messageIndex) override;

    // The standalone renderer (render_bindings.cpp) asks only for the two calls above; the game's
    // loading, sound and music go through the page's one port (web_port.h), which the Runner uses.
    void resourceFailed(const std::string& what) override { consoleError(what); }
};

}  // namespace ztr
