/*
 * Runs a game without a page and reduces the result to a state hash. An input script is parsed
 * into events sorted by step, InputFeed plays them into the keys, and HeadlessRun repeats one
 * cycle: key events, Runner::main, save answers. begin() must come before steps(), while events
 * can be set ahead of it because it plays none. runTrace adds the player's state after each step.
 */
#include "runtime/headless_run.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

#include "data/text.h"
#include "port/memory_save_db.h"

namespace ztr {

namespace {

// The carriage return counts as a blank, so "up\r" from a file with CRLF line ends still reads as
// "up".
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The fields of one line, apart by blanks.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !blank(line[i])) ++i;
        // Blanks at the end of a line leave i at start and add no empty field, so f[0][0] can be
        // read whenever a field exists.
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// Digits only; a step too far to count to stays one that never comes.
bool wholeNumber(std::string_view s, long& out) {
    if (s.empty()) return false;
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        // The bound leaves room for times ten plus nine. Past it the value becomes LONG_MAX, which
        // is above the bound too, so further digits keep it there.
        out = out > (LONG_MAX - 9) / 10 ? LONG_MAX : out * 10 + (c - '0');
    }
    return true;
}

std::string bindableActions() {
    std::string out;
    for (int i = 0; i < KeyState::kBindable; ++i) {
        if (i) out += ' ';
        out += KeyState::kActions[size_t(i)];
    }
    return out;
}

}  // namespace

InputScript parseInputScript(std::string_view text) {
    InputScript script;
    int lineNo = 0;
    while (!text.empty() || lineNo == 0) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNo;
        const std::vector<std::string_view> f = fields(line);
        // A # counts as a comment at the start of the line, also after blanks; behind the three
        // fields it makes a fourth and the line is bad.
        if (f.empty() || f[0][0] == '#') continue;
        auto bad = [&](std::string reason) {
            script.events.clear();
            script.badLine = lineNo;
            script.reason = std::move(reason);
            return script;
        };
        if (f.size() != 3)
            return bad("expected STEP ACTION down|up, found " + std::to_string(f.size()) + (f.size() == 1 ? " field" : " fields"));
        InputEvent e;
        if (!wholeNumber(f[0], e.step)) return bad("step \"" + std::string(f[0]) + "\" is not a whole number of 0 or more");
        e.action = KeyState::actionIndex(f[1]);
        if (e.action < 0 || e.action >= KeyState::kBindable)
            return bad("unknown action \"" + std::string(f[1]) + "\" (one of " + bindableActions() + ")");
        if (f[2] != "down" && f[2] != "up") return bad("\"" + std::string(f[2]) + "\" is neither down nor up");
        e.down = f[2] == "down";
        script.events.push_back(e);
    }
    // Stable, so a down and an up in the same step keep the order of their lines.
    std::stable_sort(script.events.begin(), script.events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.step < b.step; });
    return script;
}

void InputFeed::beforeStep(KeyState& keys) {
    // Needs events in step order, as it stops at the first later one. Events at steps 0, 2 and 2
    // play as one, none, then two over three calls.
    for (; next_ < events_.size() && events_[next_].step <= step_; ++next_) {
        const InputEvent& e = events_[next_];
        const int code = keys.keyOf(KeyState::kActions[size_t(e.action)]);
        if (e.down) keys.keyDown(code, false, false);
        else keys.keyUp(code, false);
    }
    ++step_;
}

HeadlessRun::HeadlessRun(data::PreparedGame game, PagePort& port, uint32_t seed)
    : rng_{seed}, runner_(std::move(game), port, rng_, keys_) {}

bool HeadlessRun::begin(int room) {
    runner_.init();
    if (!runner_.ready()) return false;
    runner_.start(room);
    if (saves_) saves_->deliver(runner_.world());
    return true;
}

void HeadlessRun::steps(long count) {
    for (long s = 0; s < count; ++s) {
        // The feed keeps its own count, so steps(1) called three times plays the same events as
        // steps(3).
        feed_.beforeStep(keys_);
        runner_.main();
        if (saves_) saves_->deliver(runner_.world());
    }
}

uint64_t runHeadless(data::PreparedGame game, PagePort& port, uint32_t seed, int room, long steps) {
    HeadlessRun run(std::move(game), port, seed);
    run.begin(room);
    run.steps(steps);
    return run.stateHash();
}

TraceOutput runTrace(data::PreparedGame game, PagePort& port, uint32_t seed, int room, long steps,
                     std::string_view input, bool trace, MemorySaveDb* saves) {
    TraceOutput out;
    InputScript script = parseInputScript(input);
    // A bad script ends here, before a Runner is built.
    if (script.badLine) {
        out.badLine = script.badLine;
        out.reason = std::move(script.reason);
        return out;
    }
    HeadlessRun run(std::move(game), port, seed);
    run.feed(std::move(script.events));
    run.useSaves(saves);
    run.begin(room);
    for (long k = 0; k < steps; ++k) {
        run.steps(1);
        if (!trace) continue;
        // k counts like STEP in the script: an event for step 3 first shows in the line with
        // "step":3.
        out.text += "{\"step\":" + std::to_string(k);
        if (const Player* p = run.runner().world().$p) {
            const std::pair<const char*, double> shown[] = {{"x", p->x}, {"y", p->y}, {"h_", p->h_}, {"v_", p->v_}};
            for (const auto& [name, v] : shown) {
                out.text += ",\"";
                out.text += name;
                out.text += "\":";
                data::appendNumberJs(out.text, v);
            }
            out.text += "}\n";
        } else {
            out.text += ",\"player\":null}\n";
        }
    }
    out.text += hashText(run.stateHash()) + "\n";
    return out;
}

std::string hashText(uint64_t hash) {
    char b[20];
    // Leading zeros keep the length at 16, so 255 becomes 00000000000000ff; with the closing null
    // it takes 17 of the 20 bytes.
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(hash));
    return b;
}

}  // namespace ztr
