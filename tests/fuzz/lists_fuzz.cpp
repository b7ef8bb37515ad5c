// List preparation and running on arbitrary JSON: a record's `trg`, `tml`, `ev`, `mov`, `cop`
// and `def` are prepared and run for a few frames on one scripted instance (the script tests'
// fixture), never crashing. A runaway script or an expression error (FatalScriptError) is an
// expected end; whichever way a walk ends, every trigger depth and the nesting over all
// triggers are back at 0, every problem names its place, and a list that prepared without
// problems never raises the malformed-expression error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/document.h"
#include "fuzz/json_input.h"
#include "engine/script/script_fixture.h"

using namespace ztr;
using namespace ztr::script;

namespace {

// No walk leaves a depth behind.
void unwound(const test::Script& s) {
    if (s.world.triggerNesting != 0) std::abort();
    for (uint16_t depth : s.st.ex)
        if (depth != 0) std::abort();
}

// One walk; false once the game has stopped.
template <class Walk>
bool walk(test::Script& s, Walk&& w) {
    try {
        w();
    } catch (const FatalScriptError&) {
        unwound(s);
        return false;
    }
    unwound(s);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::textOf(data, size);
    data::PropertyValue v;
    if (!fuzz::parseJson(text, v)) return 0;
    if (!v.isRecord()) return 0;
    test::Script s;
    for (const char* key : {"trg", "tml", "ev", "mov", "cop", "def"})
        if (const data::PropertyValue* value = v.record().find(key)) s.with(key, *value);
    s.ready();
    for (const std::string& p : s.prog.problems())
        if (p.rfind("_o[5] ", 0) != 0) std::abort();  // every problem names its place
    const Behaviour& b = s.prog.behaviour(s.st.behaviour);
    if (s.st.TML.size() != b.timelines.size() || s.st.ex.size() != b.triggers.size()) std::abort();

    bool running = walk(s, [&] { runMov(s.x); }) && walk(s, [&] { runCreation(s.x); });
    for (int frame = 0; running && frame < 4; ++frame) {
        running = walk(s, [&] { runTriggers(s.x, TriggerKind::beginStep); }) && walk(s, [&] { runTimelines(s.x); }) &&
                  walk(s, [&] { runTriggers(s.x, TriggerKind::step); }) &&
                  walk(s, [&] { ageContacts(s.st); }) &&
                  walk(s, [&] { runTriggers(s.x, TriggerKind::endStep); }) && walk(s, [&] { runEvent(s.x, 0); });
        // kind 3 triggers run only when called
        for (size_t t = 0; running && t < b.triggers.size(); ++t)
            if (b.triggers[t].kind == TriggerKind::called) running = walk(s, [&] { runTrigger(s.x, t); });
    }
    if (running) walk(s, [&] { runTriggers(s.x, TriggerKind::destroy); });
    // Clean lists stop only with the two evaluation errors, never a malformed part's text.
    if (s.prog.problems().empty())
        for (const std::string& call : s.port.calls)
            if (call.rfind("fatalExpression", 0) == 0 && call.rfind("fatalExpression 访问未定义的属性 ", 0) != 0 &&
                call.rfind("fatalExpression 访问不存在的物体 ", 0) != 0)
                std::abort();
    return 0;
}
