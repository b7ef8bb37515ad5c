// The page side of PagePort in the web build: calls into the page object given to
// createCore({ page }) as `Module.page`; without one, errors go to the console.
#pragma once

#include "port/page_port.h"

namespace ztr {

class WebPagePort : public PagePort {
public:
    void consoleError(std::string_view text) override;
    void alertMessage(int messageIndex) override;
};

}  // namespace ztr
