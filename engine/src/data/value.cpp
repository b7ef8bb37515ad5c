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

OverlayRecord::Change* OverlayRecord::change(std::string_view key) {
    for (auto& c : changes_)
        if (c.key == key) return &c;
    return nullptr;
}

const OverlayRecord::Change* OverlayRecord::change(std::string_view key) const {
    for (const auto& c : changes_)
        if (c.key == key) return &c;
    return nullptr;
}

namespace {

// Shared `dep` values for the layers rooms use, so an instance stores only a number.
constexpr int kSharedLayers = 64;
const PropertyValue* layerValue(int layer) {
    static const std::vector<PropertyValue> values = [] {
        std::vector<PropertyValue> v;
        for (int k = 0; k < kSharedLayers; ++k) v.emplace_back(double(k));
        return v;
    }();
    return &values[size_t(layer)];
}

}  // namespace

void OverlayRecord::setDep(int layer) {
    if (layer >= 0 && layer < kSharedLayers) {
        dep_ = layer;
        return;
    }
    // Beyond the shared values: an ordinary change, placed last like the others.
    dep_ = -1;
    set("dep", PropertyValue(double(layer)));
}

const PropertyValue* OverlayRecord::find(std::string_view key) const {
    if (dep_ >= 0 && key == "dep") return layerValue(dep_);
    if (const Change* c = change(key)) return c->removed ? nullptr : &c->value;
    return base_ ? base_->find(key) : nullptr;
}

void OverlayRecord::set(std::string_view key, PropertyValue value) {
    if (Change* c = change(key)) {
        if (!c->removed) {
            c->value = std::move(value);
            return;
        }
        // Set again after a removal: the key now comes last.
        changes_.erase(changes_.begin() + (c - changes_.data()));
        changes_.push_back({std::string(key), std::move(value), false, true});
        return;
    }
    bool inBase = base_ && base_->find(key);
    changes_.push_back({std::string(key), std::move(value), false, !inBase});
}

void OverlayRecord::remove(std::string_view key) {
    if (Change* c = change(key)) {
        if (c->appended && !(base_ && base_->find(key))) {
            changes_.erase(changes_.begin() + (c - changes_.data()));
        } else {
            c->removed = true;
            c->value = PropertyValue();
        }
        return;
    }
    if (base_ && base_->find(key)) changes_.push_back({std::string(key), PropertyValue(), true, false});
}

PropertyRecord OverlayRecord::merged() const {
    PropertyRecord r;
    r.reserve((base_ ? base_->size() : 0) + changes_.size() + 1);
    if (base_) {
        for (const auto& [k, v] : *base_) {
            const Change* c = change(k);
            if (!c) r.set(k, v);
            else if (!c->removed && !c->appended) r.set(k, c->value);
        }
    }
    for (const auto& c : changes_)
        if (c.appended && !c.removed) r.set(c.key, c.value);
    if (dep_ >= 0) r.set("dep", *layerValue(dep_));
    return r;
}

void appendJson(std::string& out, const OverlayRecord& r) { appendJson(out, r.merged()); }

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
