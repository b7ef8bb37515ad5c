/*
 * Keeps the save slots in an ordered map and answers the slot calls from it. Writes change the map
 * at once, but the answers of create and update wait in `answers_` until deliver passes them on.
 * When create has to rename a slot it leaves an alias, and update, remove, select and a later
 * `replaces` find the slot through key(). Planned failures are one counter shared by these writes.
 */
#include "port/memory_save_db.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "base/numbers.h"
#include "data/document.h"
#include "data/text.h"
#include "runtime/save_state.h"
#include "runtime/saves.h"

namespace ztr {

namespace {

// NaN is refused because it compares false with every number, which would break the order KeyOrder
// gives the map.
bool validKey(const data::PropertyValue& v) {
    return v.isString() || (v.isNumber() && !std::isnan(v.number()));
}

bool isDate(std::string_view key) { return key == "createdAt" || key == "updatedAt"; }

// The id one millisecond later: the text counted up by one in the identifier alphabet (a
// character outside it counts as one below its first digit).
std::string nextId(const std::string& id) {
    // Works from the last character back. A digit of 63 becomes 64, so it wraps to digit 0 and the
    // carry moves left; any smaller one takes the step and ends the loop.
    std::u16string s = data::utf8ToUtf16(id);
    for (size_t i = s.size(); i-- > 0;) {
        const int k = (s[i] < 128 ? idValue(char(s[i])) : -1) + 1;
        s[i] = char16_t(kIdAlphabet[size_t(k % 64)]);
        if (k < 64) return data::utf16ToUtf8(s);
    }
    s.insert(s.begin(), u'1');
    return data::utf16ToUtf8(s);
}

// A record as JSON; with `dates`, its date fields as the page writes a date.
void appendRecord(std::string& out, const data::PropertyRecord& rec, bool dates) {
    out.push_back('{');
    bool first = true;
    for (const auto& [k, v] : rec) {
        if (!first) out.push_back(',');
        first = false;
        data::appendJsonString(out, data::utf8ToUtf16(k));
        out.push_back(':');
        if (dates && isDate(k) && v.isNumber()) out += isoDateJson(v.number());
        else appendCanonicalJson(out, v);
    }
    out.push_back('}');
}

double numberOr(const data::PropertyRecord& rec, std::string_view key, double fallback) {
    const data::PropertyValue* v = rec.find(key);
    return v && v->isNumber() ? v->number() : fallback;
}

}  // namespace

// The 16-bit form matters: U+1F600 starts with unit D83D and sorts before U+FF5E, while UTF-8
// bytes would put it after. Only keys that pass validKey may come here, since what is not a number
// is read as a text.
bool MemorySaveDb::KeyOrder::operator()(const data::PropertyValue& a, const data::PropertyValue& b) const {
    if (a.isNumber() != b.isNumber()) return a.isNumber();
    if (a.isNumber()) return a.number() < b.number();
    return data::utf8ToUtf16(a.string()) < data::utf8ToUtf16(b.string());
}

std::string MemorySaveDb::read(std::string_view json) {
    data::PropertyValue list;
    try {
        list = data::parseValue(json);
    } catch (const data::DocumentError& e) {
        return std::string("not JSON: ") + e.what();
    }
    if (!list.isList()) return "not a JSON list of slots";
    // Filled aside and moved in only at the end, so an early return leaves the store as it was.
    decltype(slots_) slots;
    size_t n = 0;
    for (const data::PropertyValue& e : list.list()) {
        const std::string at = "slot " + std::to_string(n++) + ": ";
        if (!e.isRecord()) return at + "not a record";
        const data::PropertyValue* id = e.record().find("id");
        if (!id || !validKey(*id)) return at + "`id` is not a text or a number";
        if (!slots.emplace(*id, e.record()).second)
            return at + "`id` " + (id->isString() ? id->string() : data::formatNumberJs(id->number())) +
                   " is taken by an earlier slot";
    }
    slots_ = std::move(slots);
    // The old aliases belong to the slots just replaced and could redirect ids of the new ones.
    aliases_.clear();
    return "";
}

std::string MemorySaveDb::json() const {
    if (slots_.empty()) return "[]\n";
    std::string out = "[\n";
    bool first = true;
    for (const auto& [id, rec] : slots_) {
        if (!first) out += ",\n";
        first = false;
        appendRecord(out, rec, false);
    }
    out += "\n]\n";
    return out;
}

PagePort::SlotLookup MemorySaveDb::lookup(int ticket, const std::string& gameIdJson) {
    PagePort::SlotLookup answer;
    if (!lookupFailure_.empty()) {
        answer.error = std::exchange(lookupFailure_, std::string());
    } else {
        data::PropertyValue game;
        try {
            game = data::parseValue(gameIdJson);
        } catch (const data::DocumentError&) {
            game = {};
        }
        if (!validKey(game)) {
            answer.error = "DataError: the game's id " + gameIdJson + " is not a valid key";
        } else {
            answer.slots = "[";
            for (const auto& [id, rec] : slots_) {
                const data::PropertyValue* g = rec.find("g");
                if (!g || !(*g == game)) continue;
                if (answer.slots.size() > 1) answer.slots.push_back(',');
                appendRecord(answer.slots, rec, true);
            }
            answer.slots.push_back(']');
        }
    }
    if (!lookupsLater) return answer;
    lookups_.push_back({ticket, std::move(answer.slots), std::move(answer.error)});
    return {true, {}, {}};
}

std::vector<MemorySaveDb::LookupAnswer> MemorySaveDb::takeLookups() { return std::exchange(lookups_, {}); }

// Uses up one planned failure, so a write must ask only once; `error` is left alone when the write
// may go on.
bool MemorySaveDb::failing(std::string& error) {
    if (writeFailures_ <= 0) return false;
    --writeFailures_;
    error = writeFailure_;
    return true;
}

std::string MemorySaveDb::key(const std::string& id) const {
    const auto it = aliases_.find(id);
    return it == aliases_.end() ? id : it->second;
}

// Takes the id literally, without aliases: update and select pass key(id), while create tests
// whether an id is free. A slot keyed by a number is not reached, since the search value is a
// text.
data::PropertyRecord* MemorySaveDb::slot(const std::string& id) {
    const auto it = slots_.find(data::PropertyValue(id));
    return it == slots_.end() ? nullptr : &it->second;
}

const data::PropertyRecord* MemorySaveDb::find(std::string_view id) const {
    const auto it = slots_.find(data::PropertyValue(std::string(id)));
    return it == slots_.end() ? nullptr : &it->second;
}

// Slots keyed by a number are left out, so this can be shorter than size().
std::vector<std::string> MemorySaveDb::ids() const {
    std::vector<std::string> out;
    for (const auto& [id, rec] : slots_)
        if (id.isString()) out.push_back(id.string());
    return out;
}

std::vector<const data::PropertyRecord*> MemorySaveDb::records() const {
    std::vector<const data::PropertyRecord*> out;
    for (const auto& [id, rec] : slots_) out.push_back(&rec);
    return out;
}

void MemorySaveDb::create(const std::string& recordJson, const std::string& replaces) {
    data::PropertyValue parsed;
    std::string error;
    try {
        parsed = data::parseValue(recordJson);
    } catch (const data::DocumentError& e) {
        error = std::string("SyntaxError: ") + e.what();
    }
    const data::PropertyValue* askedId = parsed.isRecord() ? parsed.record().find("id") : nullptr;
    const std::string asked = askedId && askedId->isString() ? askedId->string() : "";
    if (error.empty() && (!parsed.isRecord() || asked.empty())) error = "DataError: the slot has no text id";
    const data::PropertyValue* g = error.empty() ? parsed.record().find("g") : nullptr;
    if (error.empty() && (!g || !validKey(*g))) error = "DataError: the slot's game id is not a valid key";
    // Asked last, so a malformed request does not use up a planned failure.
    if (error.empty()) failing(error);
    if (!error.empty()) {
        answers_.push_back({asked, "", std::move(error)});
        return;
    }
    data::PropertyRecord rec = parsed.record();
    // Above every slot of the game in selection time, so it is the game's current one.
    double p = numberOr(rec, "p", NAN);
    // With p = 100 and other slots of the game at 100 and then 105, p goes to 101 and then 106.
    // The slot to be replaced still counts. A record without a numeric `p` keeps NaN, since no
    // comparison with it holds, and gets no `p`.
    for (const auto& [id, s] : slots_) {
        const data::PropertyValue* sg = s.find("g");
        const double sp = numberOr(s, "p", NAN);
        if (sg && *sg == *g && std::isfinite(sp) && sp >= p) p = sp + 1;
    }
    if (!std::isnan(p)) rec.set("p", p);
    rec.set("u", user);
    // Erased before the search for a free id, so the new slot may take the id of the one it
    // replaces.
    if (!replaces.empty()) slots_.erase(data::PropertyValue(key(replaces)));
    std::string id = asked;
    while (slot(id)) id = nextId(id);
    rec.set("id", id);
    slots_.emplace(data::PropertyValue(id), std::move(rec));
    // A slot stored under its own id must not be hidden by an older alias for that id.
    if (id == asked) aliases_.erase(asked);
    else aliases_[asked] = id;
    answers_.push_back({asked, id, ""});
}

// The state is parsed and the slot found before anything is set, so text that does not parse
// leaves the record whole. The answer carries the id as asked, even when an alias led to another
// slot.
void MemorySaveDb::update(const std::string& id, const std::string& stateJson, double now) {
    std::string error;
    data::PropertyRecord* rec = nullptr;
    data::PropertyValue d;
    if (!failing(error)) {
        try {
            d = data::parseValue(stateJson);
        } catch (const data::DocumentError& e) {
            error = std::string("SyntaxError: ") + e.what();
        }
        rec = slot(key(id));
        if (error.empty() && !rec) error = "Cannot get save/" + key(id);
    }
    if (!error.empty()) {
        answers_.push_back({id, "", std::move(error)});
        return;
    }
    rec->set("d", std::move(d));
    rec->set("updatedAt", now);
    answers_.push_back({id, id, ""});
}

void MemorySaveDb::remove(const std::string& id) {
    std::string error;
    if (failing(error)) return;  // the page only logs a failed delete
    slots_.erase(data::PropertyValue(key(id)));
}

std::string MemorySaveDb::select(const std::string& id, double p) {
    std::string error;
    if (failing(error)) return error;
    data::PropertyRecord* rec = slot(key(id));
    if (!rec) return "Cannot get save/" + key(id);
    rec->set("p", p);
    return "";
}

// The queue is emptied first: a write made from inside slotWritten joins the new queue and waits
// for the next call, instead of growing the list being walked.
void MemorySaveDb::deliver(World& w) {
    for (const WriteAnswer& a : std::exchange(answers_, {})) slotWritten(w, a.id, a.finalId, a.error);
}

std::string isoDateJson(double ms) {
    if (!std::isfinite(ms) || std::fabs(ms) > 8.64e15) return "null";
    const long long t = (long long)std::trunc(ms);
    long long days = t / 86400000, rest = t % 86400000;
    // Division rounds toward zero, so times before 1970 need a borrow: -1 ms gives day 0 and rest
    // -1, corrected to day -1 and 86399999, which is 23:59:59.999.
    if (rest < 0) rest += 86400000, --days;
    // The civil date of a day count from 1970-01-01.
    const long long z = days + 719468;
    // Years are counted from 1 March, which puts the leap day last, in eras of 400 years or 146097
    // days. Day 0 gives z = 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    // mp 0 is March, so 10 and 11 belong to the next calendar year: mp 10 gives month 1 and year
    // 369 + 1600 + 1 = 1970.
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2);
    char b[80];
    char y[24];
    if (year >= 0 && year <= 9999) std::snprintf(y, sizeof y, "%04lld", year);
    else std::snprintf(y, sizeof y, "%c%06lld", year < 0 ? '-' : '+', year < 0 ? -year : year);
    std::snprintf(b, sizeof b, "\"%s-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ\"", y, month, day, rest / 3600000,
                  rest / 60000 % 60, rest / 1000 % 60, rest % 1000);
    return b;
}

}  // namespace ztr
