/*
 * Implements the property maps and the overlays that let many instances read one base map. An
 * overlay lookup tries the `dep` layer first, then the changes, then the base; a write first gives
 * the overlay its own vector of changes, and merged() plays base and changes into a plain record
 * for comparison and JSON. Readers see the changes through changes_ and count_, whether they lie
 * in that vector or in an arena chunk, so code that alters the vector must call synced()
 * afterwards. Bases are held by bare pointer and must outlive the overlays that read them.
 */
#include "data/value.h"

#include <algorithm>
#include <memory>
#include <new>

#include "data/text.h"

namespace ztr::data {

// Defined here because PropertyRecord is still an incomplete type where the header declares this
// constructor.
PropertyValue::PropertyValue(PropertyRecord r) : v(std::make_shared<const PropertyRecord>(std::move(r))) {}

bool operator==(const PropertyValue& a, const PropertyValue& b) {
    // Values of different kinds are unequal without conversion: the number 1 does not equal true.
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

// Entries compare in sequence, so the same keys and values in another order are unequal.
bool operator==(const PropertyRecord& a, const PropertyRecord& b) { return a.entries_ == b.entries_; }

const PropertyValue* PropertyRecord::find(std::string_view key) const {
    for (const auto& e : entries_)
        if (sameKey(e.first, key)) return &e.second;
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

// Changes kept in an arena are shared with the copy by pointer. Own changes are duplicated, and
// synced() then turns changes_ from o's vector to the new one.
OverlayRecord::OverlayRecord(const OverlayRecord& o)
    : base_(o.base_), changes_(o.changes_), count_(o.count_), dep_(o.dep_) {
    if (o.own_) {
        own_ = new std::vector<Change>(*o.own_);
        synced();
    }
}

OverlayRecord& OverlayRecord::operator=(const OverlayRecord& o) {
    if (this != &o) *this = OverlayRecord(o);
    return *this;
}

std::vector<OverlayRecord::Change>& OverlayRecord::own() {
    if (!own_) {
        own_ = new std::vector<Change>(changes_, changes_ + count_);
        synced();
    }
    return *own_;
}

void OverlayRecord::reset(const PropertyRecord* base) {
    base_ = base;
    dep_ = -1;
    // clear() keeps the capacity, so changes_ may be non-null with no changes; count_ is what
    // tells.
    if (own_) own_->clear();
    changes_ = own_ ? own_->data() : nullptr;
    count_ = 0;
}

const OverlayRecord::Change* OverlayRecord::change(std::string_view key) const {
    for (uint32_t k = 0; k < count_; ++k)
        if (sameKey(changes_[k].key, key)) return &changes_[k];
    return nullptr;
}

namespace {

// Shared `dep` values for the layers rooms use, so an instance stores only a number.
const PropertyValue* layerValue(int layer) {
    static const std::vector<PropertyValue> values = [] {
        std::vector<PropertyValue> v;
        for (int k = 0; k < OverlayRecord::kSharedLayers; ++k) v.emplace_back(double(k));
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
    // A shared layer is not among the changes, so it has to be answered before they are searched.
    if (dep_ >= 0 && key == "dep") return layerValue(dep_);
    // A removed key must stop here: going on to the base would bring its hidden value back.
    if (const Change* c = change(key)) return c->removed ? nullptr : &c->value;
    return base_ ? base_->find(key) : nullptr;
}

void OverlayRecord::set(std::string_view key, PropertyValue value) {
    auto& v = own();
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!sameKey(it->key, key)) continue;
        if (!it->removed) {
            it->value = std::move(value);
        } else {
            // Set again after a removal: the key now comes last.
            v.erase(it);
            // The base still holds this key, so the moved flag is what makes merged() skip the
            // base's place and append the key.
            v.push_back({std::move(value), std::string(key), false, true});
        }
        synced();
        return;
    }
    Change& c = v.emplace_back();
    c.key.assign(key);
    c.value = std::move(value);
    synced();
}

void OverlayRecord::remove(std::string_view key) {
    auto& v = own();
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!sameKey(it->key, key)) continue;
        if (!(base_ && base_->find(key))) {
            // Never in the base: nothing is left to hide.
            v.erase(it);
        } else {
            // The entry stays as a marker that hides the base's key; clearing the value releases
            // what it held.
            it->removed = true;
            it->value = PropertyValue();
        }
        synced();
        return;
    }
    if (base_ && base_->find(key)) {
        v.push_back({PropertyValue(), std::string(key), true, false});
        synced();
    }
}

// Base keys come first in their own order, then the appended changes. With base a:1, b:2, c:3,
// removing a, then setting a:9, b:5 and d:4 gives b:5, c:3, a:9, d:4.
PropertyRecord OverlayRecord::merged() const {
    PropertyRecord r;
    r.reserve((base_ ? base_->size() : 0) + count_ + 1);
    if (base_) {
        for (const auto& [k, v] : *base_) {
            const Change* c = change(k);
            if (!c) r.set(k, v);
            else if (!c->removed && !c->moved) r.set(k, c->value);
        }
    }
    for (uint32_t k = 0; k < count_; ++k)
        if (!changes_[k].removed && appended(changes_[k])) r.set(changes_[k].key, changes_[k].value);
    if (dep_ >= 0) r.set("dep", *layerValue(dep_));
    return r;
}

// Just the first `used` slots of a chunk hold constructed changes; the rest is raw memory and must
// not be destroyed.
OverlayArena::~OverlayArena() {
    for (const Chunk& c : chunks_) {
        for (Change* x = c.items; x != c.items + c.used; ++x) {
            // Member by member: a value that holds no resource (a number, most of them) is
            // left as it is rather than destroyed through the variant's dispatch.
            if (x->value.v.index() > 2) std::destroy_at(&x->value);
            std::destroy_at(&x->key);
        }
        ::operator delete(c.items);
    }
}

// Nothing is reserved until used() is called. Chunks are never reallocated, so pointers in kept
// records stay valid as the arena grows. n must be at least 1, which guarantees that a chunk
// exists.
OverlayArena::Change* OverlayArena::space(size_t n) {
    if (n > room_) {
        // A new chunk; a record with more changes than a chunk holds gets one of its own.
        const size_t size = std::max(n, kChunk);
        chunks_.push_back({static_cast<Change*>(::operator new(size * sizeof(Change))), 0});
        room_ = size;
    }
    Chunk& c = chunks_.back();
    return c.items + c.used;
}

OverlayRecord OverlayArena::keep(OverlayRecord& r) {
    OverlayRecord out(r.base_);
    out.dep_ = r.dep_;
    if (const size_t n = r.count_) {
        Change* dst = space(n);
        // Own changes can be moved out, but changes already in an arena are copied, since other
        // records may be reading them.
        if (r.own_) std::uninitialized_move_n(r.own_->begin(), n, dst);
        else std::uninitialized_copy_n(r.changes_, n, dst);
        used(n);
        out.changes_ = dst;
        out.count_ = uint32_t(n);
    }
    r.reset(r.base_);
    return out;
}

OverlayArena::Change* OverlayArena::Run::grow() {
    // The chunk is full: the run moves on to a new one (the old chunk's tail stays unused).
    Change* old = first_;
    // Zero room forces space() to open a chunk. A run of 2000 entries asks for 4000 slots and gets
    // a chunk of that size; a run of 10 asks for 20 and gets kChunk.
    arena_.room_ = 0;
    first_ = arena_.space(std::max(n_ * 2, size_t(8)));
    std::uninitialized_move_n(old, n_, first_);
    std::destroy_n(old, n_);
    return first_ + n_;
}

void OverlayArena::Run::drop() {
    // These slots were never counted by used(), so the arena would not destroy them, and the next
    // run may build over them. After keepAs() n_ is 0 and this does nothing.
    std::destroy_n(first_, n_);
    first_ = nullptr;
    n_ = 0;
}

void appendJson(std::string& out, const OverlayRecord& r) { appendJson(out, r.merged()); }

void appendJson(std::string& out, const PropertyValue& v) {
    switch (v.v.index()) {
        case 0: out += "null"; break;
        case 1: appendJsonNumber(out, v.number()); break;
        case 2: out += v.boolean() ? "true" : "false"; break;
        case 3: appendJsonString(out, std::string_view(v.string())); break;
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
        appendJsonString(out, std::string_view(k));
        out.push_back(':');
        appendJson(out, val);
    }
    out.push_back('}');
}

// The first write replaces rec_, so a reference taken before it does not show later changes and
// may dangle if nothing else holds the old record.
const PropertyRecord& SharedRecord::record() const {
    static const PropertyRecord none;
    return rec_ ? *rec_ : none;
}

PropertyRecord& SharedRecord::own() {
    if (!mine_) {
        auto copy = rec_ ? std::make_shared<PropertyRecord>(*rec_) : std::make_shared<PropertyRecord>();
        // Taken before the move below, which empties `copy`. rec_ sees the record as const, so
        // writes go through mine_.
        mine_ = copy.get();
        rec_ = std::move(copy);
    }
    return *mine_;
}

}  // namespace ztr::data
