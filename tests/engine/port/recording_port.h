// A PagePort that records what the engine asked of the page.
#pragma once

#include <string>
#include <vector>

#include "port/page_port.h"

namespace ztr::test {

class RecordingPort : public PagePort {
public:
    void consoleError(std::string_view text) override { errors.emplace_back(text); }
    void alertMessage(int messageIndex) override { alerts.push_back(messageIndex); }

    std::vector<std::string> errors;
    std::vector<int> alerts;
};

}  // namespace ztr::test
