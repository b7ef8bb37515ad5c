// The save database stand-in keeps the page store's rules: creates never overwrite and rise
// above the game's slots, a replaced slot goes in the same write, updates touch only the state
// and its date, renamed slots are reached by the id they were asked with, failures change
// nothing; lookups answer one game's slots in key order with dates as the page writes them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "port/memory_save_db.h"

namespace ztr {
namespace {

using Answer = MemorySaveDb::WriteAnswer;

// A create as the engine asks it: the game "g", a tiny save state, its time as p and dates.
std::string made(const std::string& id, double now, const char* game = "\"g\"") {
    // The cast drops any fraction, so the time reads as plain digits in all three fields. `game`
    // is spliced in as raw JSON, which is why the default carries its own quotes: "\"g\"" gives a
    // text id, while a bare "42" gives a number id.
    const std::string t = std::to_string((long long)now);
    return "{\"id\":\"" + id + "\",\"g\":" + game + ",\"d\":{\"r\":1,\"x\":0,\"y\":0},\"p\":" + t + ",\"createdAt\":" + t +
           ",\"updatedAt\":" + t + "}";
}

// Each row loads `before`, runs `writes` and compares both the answers and the whole file text, so
// slot order, field order and untouched fields are checked along with the values.
TEST(MemorySaveDb, WritesKeepTheStoresRules) {
    struct Case {
        const char* name;
        const char* before;  // the slots, as a file holds them
        std::function<void(MemorySaveDb&)> writes;
        // One entry for each create or update, in call order: the id asked with, the id it was
        // answered under, the error. A failure leaves the second empty. Deletes add no entry,
        // whether they succeed, fail or find nothing.
        std::vector<Answer> answers;
        const char* after;
    };
    const Case cases[] = {
        {"a create adds the user and keeps its time as p when no slot of the game is above it",
         R"j([{"id":"x","g":"other","p":99}])j",
         [](MemorySaveDb& db) { db.create(made("a", 5), ""); },
         {{"a", "a", ""}},
         R"j([
{"id":"a","g":"g","d":{"r":1,"x":0,"y":0},"p":5,"createdAt":5,"updatedAt":5,"u":"me"},
{"id":"x","g":"other","p":99}
]
)j"},
        {"taken ids move on to the next millisecond's text, carrying; p rises above the game's greatest",
         R"j([{"id":"))","g":"g","p":1000},{"id":"z","g":"g","p":"soon"}])j",
         [](MemorySaveDb& db) {
             // `))` is taken. Both characters are the last digit, so adding one rolls them to 0
             // and puts a 1 in front. The greatest numeric p of the game is 1000, so p becomes
             // 1001 instead of 10; the text "soon" is passed over.
             db.create(made("))", 10), "");  // carries into "100"
             db.create(made("a", 10), "");
             // The id moves from "a" to "b" and p from 1002 to 1003, while createdAt and updatedAt
             // stay at the 10 that was passed in.
             db.create(made("a", 10), "");   // two in one millisecond
             db.create(made("c", 5000), "");  // already above: kept
         },
         {{"))", "100", ""}, {"a", "a", ""}, {"a", "b", ""}, {"c", "c", ""}},
         R"j([
{"id":"))","g":"g","p":1000},
{"id":"100","g":"g","d":{"r":1,"x":0,"y":0},"p":1001,"createdAt":10,"updatedAt":10,"u":"me"},
{"id":"a","g":"g","d":{"r":1,"x":0,"y":0},"p":1002,"createdAt":10,"updatedAt":10,"u":"me"},
{"id":"b","g":"g","d":{"r":1,"x":0,"y":0},"p":1003,"createdAt":10,"updatedAt":10,"u":"me"},
{"id":"c","g":"g","d":{"r":1,"x":0,"y":0},"p":5000,"createdAt":5000,"updatedAt":5000,"u":"me"},
{"id":"z","g":"g","p":"soon"}
]
)j"},
        {"a create replaces a slot in the same write; the replaced id is free for it",
         R"j([{"id":"old","g":"g","p":7},{"id":"new","g":"g","p":8}])j",
         [](MemorySaveDb& db) { db.create(made("new", 3), "new"); },
         {{"new", "new", ""}},
         R"j([
{"id":"new","g":"g","d":{"r":1,"x":0,"y":0},"p":9,"createdAt":3,"updatedAt":3,"u":"me"},
{"id":"old","g":"g","p":7}
]
)j"},
        {"a failed create writes nothing and deletes nothing; the write after it works",
         R"j([{"id":"old","g":"g","p":7}])j",
         [](MemorySaveDb& db) {
             // The count of 1 is used up by the create, so "old" survives although it was named
             // for replacement. The update then succeeds and adds the `d` and `updatedAt` the slot
             // lacked, leaving p at 7.
             db.failWrites(1, "QuotaExceededError: the disk is full");
             db.create(made("new", 9), "old");
             db.update("old", R"j({"r":2,"x":0,"y":0})j", 20);
         },
         {{"new", "", "QuotaExceededError: the disk is full"}, {"old", "old", ""}},
         R"j([
{"id":"old","g":"g","p":7,"d":{"r":2,"x":0,"y":0},"updatedAt":20}
]
)j"},
        {"updates change the state and its date only; a missing slot fails by its name",
         R"j([{"id":"w","g":"g","u":"someone","d":{"r":1},"p":123,"createdAt":4,"updatedAt":4,"more":"kept"}])j",
         [](MemorySaveDb& db) {
             // `d` and `updatedAt` are replaced in place, so the fields keep their order, and the
             // owner, p and the unknown field `more` survive.
             db.update("w", R"j({"r":3,"x":1,"y":2,"name":"Ünïcode"})j", 60);
             db.update("gone", "{}", 70);
         },
         {{"w", "w", ""}, {"gone", "", "Cannot get save/gone"}},
         R"j([
{"id":"w","g":"g","u":"someone","d":{"r":3,"x":1,"y":2,"name":"Ünïcode"},"p":123,"createdAt":4,"updatedAt":60,"more":"kept"}
]
)j"},
        {"a renamed slot is reached by the id it was asked with: update, replace, delete",
         R"j([{"id":"u","g":"g","p":1}])j",
         [](MemorySaveDb& db) {
             db.create(made("u", 10), "");  // becomes "v"
             // The new state goes to "v", yet the answer reports "u", the id the caller knows. The
             // loaded slot "u" is not touched, as the expected file shows.
             db.update("u", R"j({"r":2,"x":5,"y":6})j", 50);
             db.create(made("n", 60), "u");  // replaces "v", not "u"
             db.create(made("m", 70), "");
             db.remove("m");
             // Deleting an id that isn't there is silent: no answer and no change.
             db.remove("nothing here");
         },
         {{"u", "v", ""}, {"u", "u", ""}, {"n", "n", ""}, {"m", "m", ""}},
         R"j([
{"id":"n","g":"g","d":{"r":1,"x":0,"y":0},"p":60,"createdAt":60,"updatedAt":60,"u":"me"},
{"id":"u","g":"g","p":1}
]
)j"},
        {"injected failures last as many writes as asked; a failed delete keeps the slot",
         R"j([{"id":"k","g":"g","d":{"r":1},"p":1}])j",
         [](MemorySaveDb& db) {
             // Deletes and updates draw on the same count: the remove takes the first failure, the
             // update to 5 the second, and the update to 6 goes through.
             db.failWrites(2, "UnknownError: gone");
             db.remove("k");
             db.update("k", R"j({"r":5})j", 9);
             db.update("k", R"j({"r":6})j", 10);
             // A select sets only p, here to 77, and leaves updatedAt at 10. Its error comes back
             // as the return value, so it adds nothing to the answers.
             EXPECT_EQ(db.select("k", 77), "");
             EXPECT_EQ(db.select("none", 77), "Cannot get save/none");
         },
         {{"k", "", "UnknownError: gone"}, {"k", "k", ""}},
         R"j([
{"id":"k","g":"g","d":{"r":6},"p":77,"updatedAt":10}
]
)j"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySaveDb db;
        db.user = "me";
        // An empty text means the read succeeded. The assert stops here on a bad table row, since
        // the later comparisons would mean nothing.
        ASSERT_EQ(db.read(c.before), "");
        c.writes(db);
        EXPECT_EQ(db.waiting(), c.answers);
        EXPECT_EQ(db.json(), c.after);
        // The file form reads back as it is.
        MemorySaveDb again;
        ASSERT_EQ(again.read(db.json()), "");
        EXPECT_EQ(again.json(), db.json());
    }
}

TEST(MemorySaveDb, ALookupAnswersTheGamesSlotsInKeyOrderWithDatesAsThePageWritesThem) {
    MemorySaveDb db;
    // Keys: numbers first, then texts by their 16-bit units (U+1F600 is D83D DE00, below
    // U+FF61, though its UTF-8 is above).
    ASSERT_EQ(db.read(R"j([
{"id":"｡","g":"g","d":{"r":1},"p":1,"createdAt":1700000000000,"updatedAt":-1},
{"id":"😀","g":"g","p":2},
{"id":"b","g":42,"p":3},
{"id":"a","g":"42","p":4},
{"id":7,"g":"g","createdAt":"kept as it is"},
{"id":"c","g":"g","updatedAt":8.64e15,"createdAt":8.7e15}
])j"),
              "");
    std::vector<std::string> ids;
    for (const auto* r : db.records()) {
        const auto* id = r->find("id");
        // The "#" keeps a number key apart from a text key with the same digits.
        ids.push_back(id->isString() ? id->string() : "#" + std::to_string(int(id->number())));
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"#7", "a", "b", "c", "😀", "｡"}));
    // Only text keys are listed here, so the slot with id 7 is missing.
    EXPECT_EQ(db.ids(), (std::vector<std::string>{"a", "b", "c", "😀", "｡"}));

    PagePort::SlotLookup got = db.lookup(1, "\"g\"");
    EXPECT_FALSE(got.later);
    EXPECT_EQ(got.error, "");
    // Only numeric createdAt and updatedAt turn into date texts; p stays a number and a text date
    // passes through. 8.64e15 is the last moment a date can hold, so 8.7e15 becomes null.
    EXPECT_EQ(got.slots,
              R"j([{"id":7,"g":"g","createdAt":"kept as it is"},)j"
              R"j({"id":"c","g":"g","updatedAt":"+275760-09-13T00:00:00.000Z","createdAt":null},)j"
              R"j({"id":"😀","g":"g","p":2},)j"
              R"j({"id":"｡","g":"g","d":{"r":1},"p":1,"createdAt":"2023-11-14T22:13:20.000Z","updatedAt":"1969-12-31T23:59:59.999Z"}])j");
    // A number id and a text id are different games.
    EXPECT_EQ(db.lookup(2, "42").slots, R"j([{"id":"b","g":42,"p":3}])j");
    EXPECT_EQ(db.lookup(3, "\"42\"").slots, R"j([{"id":"a","g":"42","p":4}])j");
    EXPECT_EQ(db.lookup(4, "\"none\"").slots, "[]");
    // An id the index cannot hold fails, as the page's query does.
    EXPECT_NE(db.lookup(5, "null").error, "");

    // An injected failure takes the next lookup only.
    db.failNextLookup("UnknownError: gone");
    got = db.lookup(6, "\"g\"");
    EXPECT_EQ(got.error, "UnknownError: gone");
    // A failed lookup leaves the slots empty, unlike a game without slots, which answers "[]".
    EXPECT_EQ(got.slots, "");
    EXPECT_EQ(db.lookup(7, "42").error, "");

    // Answered later: what the store held when asked, in the order asked.
    db.lookupsLater = true;
    got = db.lookup(8, "42");
    EXPECT_TRUE(got.later);
    // Written after lookup 8 was asked, so "d" must not show up in that answer.
    db.create(made("d", 1, "42"), "");
    // Set while 8 is still waiting, yet it must hit 9: a failure is settled when a lookup is
    // asked, not when it is collected.
    db.failNextLookup("UnknownError: gone");
    db.lookup(9, "42");
    const std::vector<MemorySaveDb::LookupAnswer> later = db.takeLookups();
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0].ticket, 8);
    EXPECT_EQ(later[0].slots, R"j([{"id":"b","g":42,"p":3}])j");
    EXPECT_EQ(later[1].ticket, 9);
    EXPECT_EQ(later[1].error, "UnknownError: gone");
    // Taking the answers empties the list, so each is handed out once.
    EXPECT_TRUE(db.takeLookups().empty());
}

// A refused read must leave the earlier contents alone, so each case starts from one loaded slot.
// Number keys compare by value: 2 and 2.0 clash.
TEST(MemorySaveDb, AFileThatIsNotAListOfKeyedSlotsIsRefusedWhole) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "not JSON"},
        {"{\"id\":\"a\"}", "not a JSON list of slots"},
        {"[{\"id\":\"a\"},3]", "slot 1: not a record"},
        {"[{\"g\":\"g\"}]", "slot 0: `id` is not a text or a number"},
        {"[{\"id\":true}]", "slot 0: `id` is not a text or a number"},
        {"[{\"id\":\"a\"},{\"id\":\"a\"}]", "slot 1: `id` a is taken by an earlier slot"},
        {"[{\"id\":2},{\"id\":2.0}]", "slot 1: `id` 2 is taken by an earlier slot"},
    };
    for (const auto& [text, why] : cases) {
        SCOPED_TRACE(text);
        MemorySaveDb db;
        ASSERT_EQ(db.read(R"j([{"id":"kept"}])j"), "");
        // rfind from position 0 tests for a prefix, so the message may go on with more detail
        // after the expected words.
        EXPECT_EQ(db.read(text).rfind(why, 0), 0u) << db.read(text);
        EXPECT_EQ(db.ids(), std::vector<std::string>{"kept"}) << "nothing changed";
    }
    MemorySaveDb empty;
    EXPECT_EQ(empty.read("[]"), "");
    EXPECT_EQ(empty.json(), "[]\n");
}

// Fractions are cut toward zero: -1.5 becomes -1, giving .999, where rounding down would give
// .998. Years outside 0 to 9999 take a sign and six digits. Values beyond 8.64e15 either way, and
// NaN, have no date and give null.
TEST(MemorySaveDb, DatesAreWrittenAsThePagesJsonWritesThem) {
    const std::pair<double, const char*> cases[] = {
        {0, "\"1970-01-01T00:00:00.000Z\""},
        {951782400000, "\"2000-02-29T00:00:00.000Z\""},
        {1.5, "\"1970-01-01T00:00:00.001Z\""},
        {-1.5, "\"1969-12-31T23:59:59.999Z\""},
        {-62167219200000, "\"0000-01-01T00:00:00.000Z\""},
        {-62198755200000, "\"-000001-01-01T00:00:00.000Z\""},
        {253402300799999, "\"9999-12-31T23:59:59.999Z\""},
        {253402300800000, "\"+010000-01-01T00:00:00.000Z\""},
        {-8.64e15, "\"-271821-04-20T00:00:00.000Z\""},
        {8.64e15 + 1, "null"},
        {NAN, "null"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(isoDateJson(ms), text) << ms;
}

}  // namespace
}  // namespace ztr
