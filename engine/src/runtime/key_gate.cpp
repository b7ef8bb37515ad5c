#include "runtime/key_gate.h"

#include <algorithm>

#include "runtime/world.h"

namespace ztr {

namespace {

// Whether the action can answer now: always in play; during a replay only a recorded one.
bool answers(const World& w, std::string_view action) {
    if (w.notReplay()) return true;
    return std::find(KeyState::kRecorded.begin(), KeyState::kRecorded.end(), action) != KeyState::kRecorded.end();
}

}  // namespace

bool keyP(const World& w, std::string_view action) { return answers(w, action) && w.keys.P(action); }
bool keyR(const World& w, std::string_view action) { return answers(w, action) && w.keys.R(action); }
bool keyC(const World& w, std::string_view action) { return answers(w, action) && w.keys.C(action); }

// By index: the recorded actions are every bindable one but "r" (7).
static bool answersAt(const World& w, int action) { return w.notReplay() || (action < KeyState::kBindable && action != 7); }

bool keyP(const World& w, int action) { return answersAt(w, action) && w.keys.P(action); }
bool keyR(const World& w, int action) { return answersAt(w, action) && w.keys.R(action); }
bool keyC(const World& w, int action) { return answersAt(w, action) && w.keys.C(action); }

}  // namespace ztr
