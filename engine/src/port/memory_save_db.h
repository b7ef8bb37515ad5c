// MemorySaveDb: the page's save database held in memory, for runs without a page (`ztr run
// --saves`, tests). It answers the PagePort's slot calls as the page's store does, and ports
// take it through the SaveDbPort mix-in.
//
// Contract:
// - Slots are records keyed by `id` (a text, or a number: numbers before texts, texts by their
//   16-bit units), kept in key order; a record keeps every field it has, known or not.
// - `lookup`: every slot whose `g` equals the game's id (a text or a number; anything else
//   fails as the page's index does), in key order, as a JSON list; dates (`createdAt`,
//   `updatedAt`) as the page's JSON writes a date (ISO text). Answered now, or, with
//   `lookupsLater`, kept for `takeLookups` (computed when asked, so later writes are not in it).
// - `create` never overwrites: an id in use becomes the next free one (the next millisecond's
//   text); `u` = `user` is added; `p` is raised above the greatest `p` of the game's slots; slot
//   `replaces` ("" none) is deleted in the same write. A failed create changes nothing.
// - `update` changes only `d` and `updatedAt`; a missing slot fails "Cannot get save/<id>".
//   `remove` deletes (a missing slot is no failure). Both, and a later create's `replaces`,
//   reach a slot a create renamed by the id it was asked with, as the page's aliases do.
// - Writes apply at once and in the order asked; the answers of creates and updates wait in a
//   queue until `deliver` hands them to the World (`slotWritten`), as the page answers between
//   steps. Deletes answer nothing.
// - Failures on demand: the next lookup fails with a text; the next N writes fail with a text
//   (nothing changes; creates and updates answer the text).
// - The file form (`read`, `json`): a JSON list of slot records, dates as numbers of ms.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "data/value.h"
#include "port/page_port.h"

namespace ztr {

struct World;

class MemorySaveDb {
public:
    // The page load's user id, written as `u` into created slots.
    std::string user = "local";
    // Lookups answered through `takeLookups` instead of at once.
    bool lookupsLater = false;

    // Replaces every slot with those of a JSON list text. "" when read; else why not (nothing
    // changes then): not JSON, not a list, an entry that is not a record or has no usable or a
    // repeated `id`.
    std::string read(std::string_view json);
    // Every slot as a JSON list, one record a line, in key order.
    std::string json() const;

    // ---- the PagePort's calls (`PagePort::saveLookup` and the others say what they mean)
    PagePort::SlotLookup lookup(int ticket, const std::string& gameIdJson);
    void create(const std::string& recordJson, const std::string& replaces);
    void update(const std::string& id, const std::string& stateJson, double now);
    void remove(const std::string& id);

    // The save list's switch: slot `id`'s `p` becomes `p`. "" when done, else the failure.
    std::string select(const std::string& id, double p);

    // A write's answer as `slotWritten` takes it.
    struct WriteAnswer {
        std::string id, finalId, error;
        friend bool operator==(const WriteAnswer&, const WriteAnswer&) = default;
    };
    // The answers not yet delivered, in the order of the writes.
    const std::vector<WriteAnswer>& waiting() const { return answers_; }
    // Hands them to the World.
    void deliver(World& w);
    // The lookups asked while `lookupsLater`, answered in order (for Runner::saveFound).
    struct LookupAnswer {
        int ticket = 0;
        std::string slots, error;
    };
    std::vector<LookupAnswer> takeLookups();

    void failNextLookup(std::string error) { lookupFailure_ = std::move(error); }
    void failWrites(int count, std::string error) {
        writeFailures_ = count;
        writeFailure_ = std::move(error);
    }

    // ---- reading the store
    size_t size() const { return slots_.size(); }
    // Slot `id` (a text id), or null.
    const data::PropertyRecord* find(std::string_view id) const;
    // The text ids in key order.
    std::vector<std::string> ids() const;
    // Every slot in key order.
    std::vector<const data::PropertyRecord*> records() const;

private:
    struct KeyOrder {
        bool operator()(const data::PropertyValue& a, const data::PropertyValue& b) const;
    };
    data::PropertyRecord* slot(const std::string& id);
    std::string key(const std::string& id) const;
    bool failing(std::string& error);

    std::map<data::PropertyValue, data::PropertyRecord, KeyOrder> slots_;
    std::map<std::string, std::string> aliases_;  // asked id -> the id a create gave it
    std::vector<WriteAnswer> answers_;
    std::vector<LookupAnswer> lookups_;
    std::string lookupFailure_;
    int writeFailures_ = 0;
    std::string writeFailure_;
};

// The page's JSON of a date of `ms` (ISO text such as "2026-12-18T07:38:50.123Z"; years outside
// 0 to 9999 as six digits with a sign); "null" for an invalid date.
std::string isoDateJson(double ms);

// A port with an optional MemorySaveDb behind its slot calls (the port's own without one).
template <class Base>
class SaveDbPort : public Base {
public:
    MemorySaveDb* saveDb = nullptr;

    PagePort::SlotLookup saveLookup(int ticket, const std::string& gameId) override {
        return saveDb ? saveDb->lookup(ticket, gameId) : Base::saveLookup(ticket, gameId);
    }
    void saveCreate(const std::string& record, const std::string& replaces) override {
        if (saveDb) saveDb->create(record, replaces);
        else Base::saveCreate(record, replaces);
    }
    void saveUpdate(const std::string& id, const std::string& state, double now) override {
        if (saveDb) saveDb->update(id, state, now);
        else Base::saveUpdate(id, state, now);
    }
    void saveDelete(const std::string& id) override {
        if (saveDb) saveDb->remove(id);
        else Base::saveDelete(id);
    }
};

}  // namespace ztr
