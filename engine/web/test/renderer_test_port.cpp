/*
 * Sends the renderer's errors and numbered messages to JavaScript, looking up Module.page on each
 * call and using the console when the handler is not a function.
 */
#include "renderer_test_port.h"

#include <emscripten.h>

#include <string>

// clang-format off
EM_JS(void, ztr_page_console_error, (const char* text), {
    const t = UTF8ToString(text);
    const p = Module['page'];
    if (p && typeof p.consoleError === 'function') p.consoleError(t); else console.error(t);
});

EM_JS(void, ztr_page_alert_message, (int index), {
    const p = Module['page'];
    if (p && typeof p.alertMessage === 'function') p.alertMessage(index);
    else console.error('message ' + index + ' (no page object to show it)');
});
// clang-format on

namespace ztr {

void RendererTestPort::consoleError(std::string_view text) {
    // A string_view need not end in a zero byte, which UTF8ToString looks for.
    const std::string s(text);
    ztr_page_console_error(s.c_str());
}

void RendererTestPort::alertMessage(int messageIndex) {
    ztr_page_alert_message(messageIndex);
}

}  // namespace ztr
