// The save benchmark's game, shared by the native benchmark (ztr_save_bench) and the in-browser
// one: a game room with a player whose save flags keep all five of its values, the game's
// variables, a few achievements, play time and deaths, and a recording of the play as replays
// keep it: room entries (room, place, seed, time, deaths, a copy of the variables, the save
// state's counters, the player's values, the keys held) whose events are the step texts
// ("12J", "3-R/") closed by a step count, a continuation entry after each save point.
//
// Two sizes: a typical save (36 variables, 5 achievements, 1,000 events in 20 entries) and a
// large one (1,000 variables, 50 achievements, 100,000 events in 100 entries). `SaveRun` starts
// the room as the page does (a normal start with recording: its first room saves, which makes
// the slot) and then gives the World the recording, achievements, time and deaths, so every
// later `save` writes the whole state to the same slot through the port.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/text.h"
#include "engine/runtime/game_fixture.h"
#include "port/page_port.h"
#include "runtime/runner.h"
#include "runtime/saves.h"

namespace ztr::bench {

struct SaveSize {
    int variables;
    int achievements;
    int entries;          // recording entries; every fifth a continuation entry
    int eventsPerEntry;   // texts, then the closing step count
};
inline constexpr SaveSize kTypicalSave{36, 5, 20, 50};
inline constexpr SaveSize kLargeSave{1000, 50, 100, 1000};

inline constexpr std::string_view kSaveGameId = "savebench";

// A small generator of its own, so the content is the same in every build.
struct SaveDraws {
    uint32_t s;
    uint32_t next() {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        return s;
    }
    int below(int n) { return int(next() % uint32_t(n)); }
};

// Variables as authors name them: flags, counters, a few texts; every sixth persistent (`$`).
inline data::PropertyRecord saveVariables(int count, uint32_t seed = 7) {
    static constexpr const char* kStems[] = {"door", "coins", "bossDefeated", "key", "switch", "secretRoomVisited",
                                             "lap", "hp", "route"};
    SaveDraws r{seed};
    data::PropertyRecord v;
    v.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        std::string name = (i % 6 == 0 ? "$" : "") + std::string(kStems[i % 9]) + std::to_string(i);
        if (i % 9 == 8) v.set(name, data::PropertyValue(i % 2 ? "left" : "upper path"));
        else if (i % 9 == 1) v.set(name, double(r.below(500)));
        else if (i % 9 == 7) v.set(name, r.below(1000) / 8.0);
        else v.set(name, double(r.below(2)));
    }
    return v;
}

// One step text: steps since the last event, the letters pressed, "-" and the letters released
// (each "/" when pressed again in the step).
inline std::string saveEventText(SaveDraws& r) {
    static constexpr const char* kPressed[] = {"J", "R", "L", "", "JR", "s", "J", "U"};
    static constexpr const char* kReleased[] = {"", "", "J", "R", "L", "J/", "R/", "JR"};
    std::string t = std::to_string(r.below(60));
    t += kPressed[r.below(8)];
    const char* rel = kReleased[r.below(8)];
    if (*rel || (t.back() >= '0' && t.back() <= '9')) {
        t += '-';
        t += *rel ? rel : "J";
    }
    return t;
}

inline data::PropertyList saveRecording(const SaveSize& size, const data::PropertyRecord& vars) {
    using data::PropertyList, data::PropertyRecord, data::PropertyValue;
    SaveDraws r{11};
    PropertyList out;
    out.reserve(size_t(size.entries));
    double t = 0;
    int deaths = 0;
    for (int e = 0; e < size.entries; ++e) {
        PropertyList events;
        events.reserve(size_t(size.eventsPerEntry));
        int steps = 0;
        for (int i = 0; i + 1 < size.eventsPerEntry; ++i) {
            events.emplace_back(saveEventText(r));
            steps += std::stoi(events.back().string());
        }
        const int tail = r.below(90);
        events.emplace_back(double(tail));
        steps += tail;
        PropertyRecord entry;
        if (e % 5 != 4) {
            // A room entry: its snapshot, the variables as they were then.
            PropertyRecord v = vars;
            for (size_t i = 0; i < v.size(); i += 7)
                if (v.valueAt(i).isNumber()) v.valueAt(i) = double(r.below(3));
            PropertyRecord s;
            s.set("jp", 2.0), s.set("gd", 0.0), s.set("mh", 3.0), s.set("nh", double(1 + r.below(3))), s.set("dk", 0.0);
            s.set("t", t), s.set("d", double(deaths));
            PropertyRecord p;
            p.set("jp", 2.0), p.set("gd", 0.0), p.set("mh", 3.0), p.set("nh", 3.0), p.set("dk", 0.0);
            entry.set("r", double(1 + e / 2));
            entry.set("x", 17.0 + r.below(760) + 0.25 * r.below(4));
            entry.set("y", 23.0 + r.below(560));
            entry.set("e", double(r.next()));
            entry.set("t", t);
            entry.set("d", double(deaths));
            entry.set("v", std::move(v));
            entry.set("s", std::move(s));
            entry.set("p", std::move(p));
            if (r.below(3) == 0) {
                PropertyRecord k;
                k.set("R", 4.0);
                entry.set("k", std::move(k));
            }
        }
        entry.set("_", std::move(events));
        entry.set("l", double(steps));
        out.emplace_back(std::move(entry));
        t += 20.0 * steps;
        deaths += r.below(6);
    }
    return out;
}

// One game room with a player that keeps all five values, the game's variables.
inline data::PreparedGame saveGame(const SaveSize& size) {
    std::vector<test::Block> floor;
    for (int c = 0; c < 25; ++c) floor.push_back({3, c * 32.0, 576});
    data::PropertyRecord ply;
    for (const char* flag : {"sj", "sg", "sm", "sn", "sd"}) ply.set(flag, 1.0);
    data::GameDocument d = test::playerRoomDocument(100, 520, floor, std::move(ply));
    d.id = std::string(kSaveGameId);
    d.VAR = saveVariables(size.variables);
    return data::prepareGame(std::move(d));
}

// The room started as the page starts it, with a save state and a slot of its own.
class SaveRun {
public:
    SaveRun(const SaveSize& size, PagePort& port) : runner_(saveGame(size), port, rng_, keys_) {
        runner_.init();
        if (!runner_.ready()) return;
        runner_.start(0);
        World& w = runner_.world();
        if (!w.$p || !w.saveState || w.saveId.empty() || !w.recording) return;
        w.recording = saveRecording(size, w.VAR.record());
        w.ACH.clear();
        for (int i = 0; i < size.achievements; ++i) w.ACH.emplace_back(double(3 * i + 1));
        w.time = 3'723'456;
        w.dth = 57;
        ready_ = true;
    }
    bool ready() const { return ready_; }
    World& world() { return runner_.world(); }
    void save(bool full) { ztr::save(runner_.world(), full); }
    // The current save state as the port receives it.
    std::string stateJson() const { return writeSaveState(*runner_.world().saveState); }
    size_t events() const {
        size_t n = 0;
        for (const data::PropertyValue& e : *runner_.world().recording) n += e.record().find("_")->list().size();
        return n;
    }

private:
    SeededRandom rng_{1};
    KeyState keys_;
    Runner runner_;
    bool ready_ = false;
};

// The slot lookup's answer as the page hands it over: `slots` slots of the game as JSON.stringify
// writes the stored records (dates as ISO texts), each holding `stateJson`; their selection
// times differ, the greatest at slot `slots / 3`, whose id `currentId` gives.
struct LookupAnswer {
    std::string json;
    std::string currentId;
};
inline LookupAnswer saveLookupAnswer(int slots, std::string_view stateJson) {
    LookupAnswer a;
    a.json.reserve(size_t(slots) * (stateJson.size() + 200) + 2);
    a.json += '[';
    const double base = 1.7e12;
    for (int i = 0; i < slots; ++i) {
        const double created = base + 86'400'000.0 * i;
        const double p = i == slots / 3 ? base + 1e11 : created;
        const std::string id = slotId(created);
        if (i == slots / 3) a.currentId = id;
        if (i) a.json += ',';
        a.json += "{\"id\":";
        data::appendJsonString(a.json, data::utf8ToUtf16(id));
        a.json += ",\"g\":\"";
        a.json += kSaveGameId;
        a.json += "\",\"d\":";
        a.json += stateJson;
        a.json += ",\"p\":";
        data::appendJsonNumber(a.json, p);
        a.json += ",\"createdAt\":\"2026-12-18T07:38:50.123Z\",\"updatedAt\":\"2026-12-18T08:01:02.456Z\",\"u\":\"k2Hx9Qa\"}";
    }
    a.json += ']';
    return a;
}

}  // namespace ztr::bench
