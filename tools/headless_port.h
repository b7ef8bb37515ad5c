// The PagePort of command-line runs: no page, so loading, sound and music do nothing; errors,
// alerts and notices go to standard error. Music reads as stopped. Save slots go to the
// MemorySaveDb set as `saveDb` (none: no slots, nothing written).
#pragma once

#include <cstdio>
#include <string>

#include "port/memory_save_db.h"
#include "port/quiet_port.h"

namespace ztr::tool {

class HeadlessPort : public SaveDbPort<QuietPort> {
public:
    void consoleError(std::string_view text) override { std::fprintf(stderr, "%.*s\n", int(text.size()), text.data()); }
    void alertMessage(int messageIndex) override { std::fprintf(stderr, "message %d\n", messageIndex); }
    void notice(int title, int text, const std::string& after) override {
        std::fprintf(stderr, "notice: message %d, message %d%s\n", title, text, after.c_str());
    }
    void resourceFailed(const std::string& what) override { std::fprintf(stderr, "resource: %s\n", what.c_str()); }
    void fatalLoop(int kind, double x, double y, double a, double b) override {
        std::fprintf(stderr, "loop limit (kind %d) at (%g,%g) %g %g\n", kind, x, y, a, b);
    }
    void fatalExpression(const std::string& text, double x, double y) override {
        std::fprintf(stderr, "expression error at (%g,%g): %s\n", x, y, text.c_str());
    }
    void fatalAlert(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

}  // namespace ztr::tool
