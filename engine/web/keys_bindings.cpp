// Exports of the keyboard state to the page: the page's key, focus and wheel handlers feed it,
// the step reads it directly. Actions cross as short strings.
#include <emscripten/bind.h>

#include <string>

#include "runtime/key_state.h"

using namespace emscripten;

namespace {

using ztr::KeyState;

// Free functions with the KeyState as first parameter: embind binds them as methods, so the page
// calls C(a) on its object and `k` is that object. The const ones only read the state.
bool held(const KeyState& k, const std::string& a) { return k.C(a); }
bool pressed(const KeyState& k, const std::string& a) { return k.P(a); }
bool released(const KeyState& k, const std::string& a) { return k.R(a); }
bool ctrlPressed(const KeyState& k, const std::string& a) { return k.CP(a); }
int keyOf(const KeyState& k, const std::string& a) { return k.keyOf(a); }
// Hands back KeyState's own answer, so the page can tell whether the binding was taken.
bool bind(KeyState& k, const std::string& a, int code) { return k.bind(a, code); }
// Getter and setter pairs let embind show a field as a plain property: assigning `running` on the
// page calls setRunning, which writes the field and does nothing more.
bool running(const KeyState& k) { return k.running; }
void setRunning(KeyState& k, bool on) { k.running = on; }
bool blocked(const KeyState& k) { return k.blocked; }
void setBlocked(KeyState& k, bool on) { k.blocked = on; }

}  // namespace

EMSCRIPTEN_BINDINGS(ztr_keys) {
    // The quoted names are what the page calls, so renaming one breaks its callers, while the C++
    // side can change freely. An object the page constructs lives until the page deletes it, and
    // must outlast a Runner built on it, which keeps the raw pointer. nextPeriod is called on the
    // class, without an object.
    class_<KeyState>("KeyState")
        .constructor<>()
        .property("running", &running, &setRunning)
        .property("blocked", &blocked, &setBlocked)
        .function("C", &held)
        .function("P", &pressed)
        .function("R", &released)
        .function("CP", &ctrlPressed)
        .function("ctrl", &KeyState::ctrl)
        .function("kC", &KeyState::kC)
        .function("kP", &KeyState::kP)
        .function("kR", &KeyState::kR)
        .function("kCA", &KeyState::kCA)
        .function("kPA", &KeyState::kPA)
        .function("kRA", &KeyState::kRA)
        .function("flags", &KeyState::flags)
        .function("setFlags", &KeyState::setFlags)
        .function("keyOf", &keyOf)
        .function("bind", &bind)
        .function("resetBindings", &KeyState::resetBindings)
        .function("keyDown", &KeyState::keyDown)
        .function("keyUp", &KeyState::keyUp)
        .function("focusLost", &KeyState::focusLost)
        .class_function("nextPeriod", &KeyState::nextPeriod);
}
