// The save state read from and written to the JSON a slot keeps: canonical texts come back byte
// for byte and states field for field; a record the game cannot continue from is refused with
// a reason; an optional field of the wrong type is left out with a line naming it.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/save_state.h"

namespace ztr {
namespace {

std::string longRecording() {
    std::string r = "[";
    for (int i = 0; i < 3000; ++i) r += std::string(i ? "," : "") + "[" + std::to_string(i) + ",\"R\",0.25,{\"k\":[1,2]}]";
    return r + "]";
}

TEST(SaveState, CanonicalTextsAndStatesSurviveARoundTrip) {
    const std::string cases[] = {
        // absent optionals
        R"({"r":1,"x":2,"y":3})",
        // every field
        R"({"r":11,"x":1.5,"y":-2.25,"v":{"$kept":3,"plain":"a"},"jp":2,"gd":270,"mh":3,"nh":1,"dk":0,"_r":[],"c":1,"t":123456,"d":7,"a":[1,"b"],"u":"me"})",
        // the older player keys
        R"({"r":1,"x":0,"y":0,"v":{},"$j":2,"$g":90,"$d":1,"t":5,"d":0,"a":[]})",
        // keys of another version, after the known ones, nested values whole
        R"({"r":1,"x":0,"y":0,"t":1,"zz":[1,{"q":null,"w":[true,false]}],"_new":"x","0":{}})",
        // names and texts beyond ASCII
        R"({"r":1,"x":0,"y":0,"v":{"$名前":"Ünï","😀":1,"é":[]},"a":["成就"],"u":"игрок"})",
        // minus zero stays; numbers as the page writes them
        R"({"r":-0,"x":-0,"y":0,"v":{"n":-0,"big":1e+21,"wide":123456789012345680000,"long":1152921504606847000,"small":1.5e-7,"tenth":0.1},"t":-0})",
        // a long recording
        R"({"r":1,"x":0,"y":0,"_r":)" + longRecording() + "}",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 120));
        const SaveRead read = readSaveState(text);
        ASSERT_TRUE(read.state) << read.reason;
        EXPECT_TRUE(read.dropped.empty());
        EXPECT_EQ(writeSaveState(*read.state), text);
        const SaveRead again = readSaveState(writeSaveState(*read.state));
        ASSERT_TRUE(again.state);
        EXPECT_TRUE(*again.state == *read.state);
        EXPECT_EQ(std::signbit(again.state->x), std::signbit(read.state->x));
    }
    // A record in another order is written in the canonical one, which reads as the same state.
    const SaveRead mixed = readSaveState(R"({"zz":1,"a":[],"u":"me","y":2,"x":1,"r":3})");
    ASSERT_TRUE(mixed.state);
    EXPECT_EQ(writeSaveState(*mixed.state), R"({"r":3,"x":1,"y":2,"a":[],"u":"me","zz":1})");
    EXPECT_TRUE(*readSaveState(writeSaveState(*mixed.state)).state == *mixed.state);
    // A state made in code comes back equal, and a change shows.
    SaveState s;
    s.r = 12, s.x = -0.0, s.y = 7.125;
    s.kept.nh = 2;
    s.older.gd = 90;
    s.t = 99;
    s.unknown.set("extra", data::PropertyList{1.0, "two"});
    const SaveRead made = readSaveState(writeSaveState(s));
    ASSERT_TRUE(made.state);
    EXPECT_TRUE(*made.state == s);
    EXPECT_TRUE(std::signbit(made.state->x));
    SaveState other = s;
    other.kept.nh = 3;
    EXPECT_FALSE(other == s);
}

TEST(SaveState, ARecordTheGameCannotContinueFromIsRefusedWithAReason) {
    const std::pair<const char*, const char*> cases[] = {
        {R"("a text")", "not an object"},
        {R"([1,2])", "not an object"},
        {R"(3)", "not an object"},
        {R"({"r":"11","x":0,"y":0})", "`r`"},
        {R"({"x":0,"y":0})", "`r`"},
        {R"({"r":1,"x":null,"y":0})", "`x`"},
        {R"({"r":1,"x":0})", "`y`"},
        {R"({"r":1,"x":0,"y":0,"v":[1]})", "`v`"},
        {R"({"r":1,"x":0,"y":0,"v":"a"})", "`v`"},
        {R"({"r":1,"x":0,"y":)", "not JSON"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        const SaveRead read = readSaveState(std::string_view(text));
        EXPECT_FALSE(read.state);
        EXPECT_FALSE(read.absent);
        EXPECT_NE(read.reason.find(reason), std::string::npos) << read.reason;
    }
    // A slot without a state, or with null, has none: no reason, nothing refused.
    const data::PropertyValue null;
    for (const data::PropertyValue* d : {static_cast<const data::PropertyValue*>(nullptr), &null}) {
        const SaveRead read = readSaveState(d);
        EXPECT_TRUE(read.absent);
        EXPECT_FALSE(read.state);
        EXPECT_EQ(read.reason, "");
    }
}

TEST(SaveState, OptionalFieldsOfTheWrongTypeAreLeftOutWithALineEach) {
    const SaveRead read = readSaveState(std::string_view(
        R"({"r":1,"x":2,"y":3,"jp":"2","gd":270,"$g":[90],"_r":{},"c":true,"t":"5","d":4,"a":"x","u":5,"more":"kept"})"));
    ASSERT_TRUE(read.state) << read.reason;
    const SaveState& s = *read.state;
    EXPECT_FALSE(s.kept.jp);
    EXPECT_EQ(s.kept.gd, 270);
    EXPECT_FALSE(s.older.gd);
    EXPECT_FALSE(s._r);
    EXPECT_FALSE(s.c);
    EXPECT_FALSE(s.t);
    EXPECT_EQ(s.d, 4);
    EXPECT_FALSE(s.a);
    EXPECT_FALSE(s.u);
    EXPECT_EQ(s.unknown.find("more")->string(), "kept");
    const std::vector<std::string> named = {"`jp`", "`$g`", "`_r`", "`c`", "`t`", "`a`", "`u`"};
    ASSERT_EQ(read.dropped.size(), named.size());
    for (size_t i = 0; i < named.size(); ++i) EXPECT_NE(read.dropped[i].find(named[i]), std::string::npos) << read.dropped[i];
    EXPECT_EQ(writeSaveState(s), R"({"r":1,"x":2,"y":3,"gd":270,"d":4,"more":"kept"})");
}

}  // namespace
}  // namespace ztr
