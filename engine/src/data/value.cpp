#include "data/value.h"

#include "data/text.h"

namespace ztr::data {

PropertyValue::PropertyValue(PropertyRecord r) : v(std::make_shared<const PropertyRecord>(std::move(r))) {}

bool operator==(const PropertyValue& a, const PropertyValue& b) {
    if (a.v.index() != b.v.index()) return false;
    switch (a.v.index()) {
        case 0: return true;
        case 1: return a.number() == b.number();
        case 2: return a.boolean() == b.boolean();
        case 3: return a.string() == b.string();
        case 4: return a.list() == b.list();
        default: return a.record() == b.record();
    }
}

bool operator==(const PropertyRecord& a, const PropertyRecord& b) { return a.entries_ == b.entries_; }

const PropertyValue* PropertyRecord::find(std::string_view key) const {
    for (const auto& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

void PropertyRecord::set(std::string_view key, PropertyValue value) {
    for (auto& e : entries_) {
        if (e.first == key) {
            e.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::string(key), std::move(value));
}

void PropertyRecord::remove(std::string_view key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            entries_.erase(it);
            return;
        }
    }
}

void appendJson(std::string& out, const PropertyValue& v) {
    switch (v.v.index()) {
        case 0: out += "null"; break;
        case 1: appendJsonNumber(out, v.number()); break;
        case 2: out += v.boolean() ? "true" : "false"; break;
        case 3: appendJsonString(out, utf8ToUtf16(v.string())); break;
        case 4: {
            out.push_back('[');
            bool first = true;
            for (const auto& e : v.list()) {
                if (!first) out.push_back(',');
                first = false;
                appendJson(out, e);
            }
            out.push_back(']');
            break;
        }
        default: appendJson(out, v.record()); break;
    }
}

void appendJson(std::string& out, const PropertyRecord& r) {
    out.push_back('{');
    bool first = true;
    for (const auto& [k, val] : r) {
        if (!first) out.push_back(',');
        first = false;
        appendJsonString(out, utf8ToUtf16(k));
        out.push_back(':');
        appendJson(out, val);
    }
    out.push_back('}');
}

}  // namespace ztr::data
