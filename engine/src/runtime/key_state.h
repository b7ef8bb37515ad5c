// Keyboard state for the step: per key code, pressed and released since the last step end and
// held; the action bindings; and how the page's key events change them. The page feeds events
// in between steps, so a step always sees one consistent set of flags.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ztr {

class KeyState {
public:
    static constexpr int kCodes = 256;   // browser key codes are below 256
    static constexpr int kTab = 9;
    static constexpr int kCtrl = 17;
    static constexpr int kPause = 80;    // P, fixed
    static constexpr int kF2 = 113;      // F2, fixed

    // Action names, in binding order; the last two are fixed to F2 and P.
    static constexpr std::array<std::string_view, 14> kActions = {
        "J", "L", "U", "R", "D", "a", "d", "r", "s", "w", "x", "z", "f2", "p"};
    static constexpr int kBindable = 12;
    // Actions a replay records, in this order.
    static constexpr std::array<std::string_view, 11> kRecorded = {
        "J", "L", "U", "R", "D", "a", "d", "s", "w", "x", "z"};

    // What a key press asks of the caller.
    enum Press { kIgnored = 0, kPressed = 1, kTogglePause = 2 };

    // Per key code (a code outside 0..255 is never set). kX: pressed while Ctrl was held,
    // which the plain flags never see (Ctrl-modified events are kept away from them).
    std::array<bool, kCodes> kD{}, kU{}, kO{}, kX{};
    // False while the game is paused, ended or starting (the Runner keeps it to its run state,
    // setRun): a press then cancels an earlier release and a release an earlier press, so the
    // first step after resuming sees only the last change. True, a tap between two steps is
    // both pressed and released in the next.
    bool running = false;
    // Set by the page while a modal message box or the main menu is open: every step then
    // force-releases every bound key, so nothing typed or held there reaches the game.
    bool blocked = false;

    KeyState();

    // Index of an action name in kActions, or -1.
    static int actionIndex(std::string_view action);
    // Key code bound to an action, or -1 for an unknown action.
    int keyOf(std::string_view action) const;
    // Binds one of the twelve bindable actions to a key code (1..255). F2 and P are fixed.
    bool bind(std::string_view action, int code);
    // Every binding back to its default.
    void resetBindings();

    // Held or pressed; pressed; released; pressed while Ctrl was held (the co-op shortcut).
    bool C(std::string_view action) const;
    bool P(std::string_view action) const;
    bool R(std::string_view action) const;
    bool CP(std::string_view action) const;
    // The same by index in kActions, for the step's own questions.
    bool C(int action) const { return kO[size_t(keys_[size_t(action)])] || kD[size_t(keys_[size_t(action)])]; }
    bool P(int action) const { return kD[size_t(keys_[size_t(action)])]; }
    bool R(int action) const { return kU[size_t(keys_[size_t(action)])]; }
    // The Control key (17) is held.
    bool ctrl() const { return kO[kCtrl]; }

    void kC(int code);   // clears pressed and released
    void kP(int code);   // force release: held becomes released, pressed is cleared
    void kR(int code);   // clears all flags
    // The same for the key of every binding (F2 and P included); kCA and kRA also clear the
    // Ctrl chord flags and Ctrl's own pressed/released, which belong to no binding.
    void kCA();
    void kPA();
    void kRA();

    // Flags of one code as bits (1 pressed, 2 released, 4 held, 8 pressed with Ctrl), so a
    // pause can remember a key's state and put it back.
    int flags(int code) const;
    void setFlags(int code, int bits);

    // Page events. `ctrl` is the event's Ctrl modifier.
    int keyDown(int code, bool repeat, bool ctrl);
    void keyUp(int code, bool ctrl);
    // The window lost the focus: every bound key and Ctrl are released.
    void focusLost();

    // The step period after a Ctrl + wheel turn: one place along 5, 10, 20, 40, 100 ms, away
    // from the player (turn < 0) faster, toward (turn > 0) slower, clamped; a period not in
    // the list gives 5.
    static int nextPeriod(int period, int turn);

private:
    static bool valid(int code) { return code >= 0 && code < kCodes; }
    int code(std::string_view action) const;

    std::array<int, kActions.size()> keys_{};
};

}  // namespace ztr
