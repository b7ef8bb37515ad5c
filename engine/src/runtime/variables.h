// Save and room variables. The stored form is a name-keyed record in its own order: saves copy
// it, `gVR`/`sVR`/`gRV`/`sRV` and everything outside scripts read and write it by name. Scripts
// name a variable by interned id (script::NameId); for them the store keeps, per id, the index
// of the entry that id reaches (for save variables the `$` twin first). The record stays the one
// place values live: the index holds positions only, so a value written by id is the value a
// save or `gVR` sees, and the reverse.
//
// The index is rebuilt on the first access by id after the record's shape changed (a key added,
// the whole record replaced: start, load, room entry) or after a name was interned since it was
// built; writing an existing key by name keeps it. Rebuilding allocates only while the table
// grows, so reads and writes by id in a step allocate nothing.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "data/value.h"
#include "script/expr.h"

namespace ztr {

class VariableStore {
public:
    // `twins`: an id reaches the `$`-prefixed twin of its name first (save variables).
    explicit VariableStore(bool twins) : twins_(twins) {}

    VariableStore& operator=(const data::PropertyRecord& r) {
        rec_ = r;
        ++shape_;
        return *this;
    }

    // By name, as the stored record.
    const data::PropertyValue* find(std::string_view key) const { return rec_.find(key); }
    void set(std::string_view key, data::PropertyValue value) {
        const size_t before = rec_.size();
        rec_.set(key, std::move(value));
        if (rec_.size() != before) ++shape_;
    }
    const data::PropertyRecord& record() const { return rec_; }
    operator const data::PropertyRecord&() const { return rec_; }
    size_t size() const { return rec_.size(); }
    bool empty() const { return rec_.empty(); }
    auto begin() const { return rec_.begin(); }
    auto end() const { return rec_.end(); }

    // By interned id of `names` (the game's one expression program): the entry, or null when
    // neither the name nor (with twins) its `$` twin is stored.
    const data::PropertyValue* find(script::NameId id, const script::ExprProgram& names) const {
        const int32_t i = index(id, names);
        return i < 0 ? nullptr : &rec_.begin()[i].second;
    }
    // Assigns an existing entry; an id that reaches none creates nothing (false).
    bool assign(script::NameId id, const script::ExprProgram& names, data::PropertyValue value) {
        const int32_t i = index(id, names);
        if (i < 0) return false;
        rec_.valueAt(size_t(i)) = std::move(value);
        return true;
    }

private:
    int32_t index(script::NameId id, const script::ExprProgram& names) const {
        if (bound_ != shape_ || names_ != &names || id >= byId_.size()) rebuild(names);
        return id < byId_.size() ? byId_[id] : -1;
    }
    void rebuild(const script::ExprProgram& names) const;

    data::PropertyRecord rec_;
    bool twins_;
    uint64_t shape_ = 1;                         // moves on whenever a key is added or replaced
    mutable uint64_t bound_ = 0;                 // the shape the index was built for
    mutable const script::ExprProgram* names_ = nullptr;
    mutable std::vector<int32_t> byId_;          // entry index by id, -1 none
};

}  // namespace ztr
