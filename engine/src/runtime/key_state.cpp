/*
 * Turns page key events into four flags per key code and answers questions about named actions
 * from them. keyDown and keyUp set the flags, C, P, R and CP find an action's bound code and read
 * them, and kC, kP and kR clear them for one key or, in their A forms, for every bound key. The
 * flags belong to codes, not to actions, so rebinding an action leaves the old key's flags as they
 * were.
 */
#include "runtime/key_state.h"

namespace ztr {

namespace {

// In the order of kActions, so index 7 ("r") gets 82; an action added there needs its code at the
// same place here.
constexpr std::array<int, KeyState::kActions.size()> kDefaults = {
    16, 37, 38, 39, 40, 65, 68, 82, 83, 87, 88, 90, KeyState::kF2, KeyState::kPause};

constexpr std::array<int, 5> kPeriods = {5, 10, 20, 40, 100};

}  // namespace

KeyState::KeyState() { resetBindings(); }

int KeyState::actionIndex(std::string_view action) {
    for (std::size_t i = 0; i < kActions.size(); ++i) {
        if (kActions[i] == action) return static_cast<int>(i);
    }
    return -1;
}

int KeyState::code(std::string_view action) const {
    int i = actionIndex(action);
    return i < 0 ? -1 : keys_[i];
}

int KeyState::keyOf(std::string_view action) const { return code(action); }

// Indexes 12 and 13 (F2 and P) and key 0 are refused, but a key that another action already has is
// accepted.
bool KeyState::bind(std::string_view action, int key) {
    int i = actionIndex(action);
    if (i < 0 || i >= kBindable || key <= 0 || key >= kCodes) return false;
    keys_[i] = key;
    return true;
}

void KeyState::resetBindings() { keys_ = kDefaults; }

bool KeyState::C(std::string_view action) const {
    int c = code(action);
    // While running, a tap that ended before the step has lost kO; kD still makes it count as
    // held.
    return c >= 0 && (kO[c] || kD[c]);
}

bool KeyState::P(std::string_view action) const {
    int c = code(action);
    return c >= 0 && kD[c];
}

bool KeyState::R(std::string_view action) const {
    int c = code(action);
    return c >= 0 && kU[c];
}

bool KeyState::CP(std::string_view action) const {
    int c = code(action);
    return c >= 0 && kX[c];
}

void KeyState::kC(int c) {
    if (!valid(c)) return;
    kD[c] = kU[c] = kX[c] = false;
}

void KeyState::kP(int c) {
    if (!valid(c)) return;
    // Only a held key gains a release, so a second call, as when two actions share the key, adds
    // nothing and keeps the first one's kU.
    if (kO[c]) {
        kO[c] = false;
        kU[c] = true;
    }
    kD[c] = kX[c] = false;
}

void KeyState::kR(int c) {
    if (!valid(c)) return;
    kD[c] = kU[c] = kO[c] = kX[c] = false;
}

void KeyState::kCA() {
    for (int c : keys_) kC(c);
    kC(kCtrl);
    kX.fill(false);
}

void KeyState::kPA() {
    for (int c : keys_) kP(c);
}

void KeyState::kRA() {
    for (int c : keys_) kR(c);
    kR(kCtrl);
    kX.fill(false);
}

int KeyState::flags(int c) const {
    if (!valid(c)) return 0;
    return (kD[c] ? 1 : 0) | (kU[c] ? 2 : 0) | (kO[c] ? 4 : 0) | (kX[c] ? 8 : 0);
}

void KeyState::setFlags(int c, int bits) {
    if (!valid(c)) return;
    kD[c] = bits & 1;
    kU[c] = bits & 2;
    kO[c] = bits & 4;
    kX[c] = bits & 8;
}

int KeyState::keyDown(int c, bool repeat, bool ctrlMod) {
    if (!valid(c) || repeat) return kIgnored;
    // The Control key's own press carries the modifier; it is tracked so that the co-op
    // shortcut can see Ctrl held, but it never reaches the game's bindings as a chord.
    if (c == kCtrl) {
        if (!kO[c]) {
            kD[c] = kO[c] = true;
            if (!running) kU[c] = false;
        }
        return kPressed;
    }
    if (ctrlMod) {
        // Ctrl + key: not a game press, only the chord flag (cleared at the step end).
        kX[c] = true;
        return kIgnored;
    }
    if (c == kPause) return kTogglePause;
    // A key already down must not count as pressed again, even when the event is not marked as a
    // repeat.
    if (kO[c]) return kIgnored;
    kD[c] = kO[c] = true;
    if (!running) kU[c] = false;
    return kPressed;
}

void KeyState::keyUp(int c, bool ctrlMod) {
    if (!valid(c)) return;
    if (ctrlMod && c != kCtrl) return;
    kU[c] = true;
    kO[c] = false;
    if (!running) kD[c] = false;
}

void KeyState::focusLost() {
    kPA();
    kP(kCtrl);
}

// From 20, turn -1 gives 10 and turn 1 gives 40; 100 stays 100 on turn 1, and 30 gives 5.
int KeyState::nextPeriod(int period, int turn) {
    int i = -1;
    for (std::size_t k = 0; k < kPeriods.size(); ++k) {
        if (kPeriods[k] == period) i = static_cast<int>(k);
    }
    if (i < 0) return kPeriods[0];
    if (turn < 0 && i > 0) --i;
    if (turn > 0 && i + 1 < static_cast<int>(kPeriods.size())) ++i;
    return kPeriods[i];
}

}  // namespace ztr
