// GameDocument: defaults, version rules, lookups, and malformed documents giving errors.
#include "data/document.h"

#include <gtest/gtest.h>

#include <cmath>

#include <rapidjson/pointer.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "data/text.h"

using namespace ztr::data;

namespace {

// Parses small JSON game documents and checks either the resulting GameDocument or the text of the
// DocumentError. Most tests start from this minimal text and change one spot, through edited or by
// a plain text replacement where the exact spelling of an escape or a number matters. The later
// tests compare parse, which leaves its input alone, with parseInPlace, which is given a writable
// buffer, and check the members that KeptMembers collects even when the model refuses the
// document.
const char* kMinimal = R"({"id":"g1","N":"Demo","v":10,
  "R":[{"id":2,"type":3,"w":800,"h":608,"obj":"","bg":{"m":0},"bgm":{"i":-2}}],
  "_o":[],"_s":{},"_f":[],"_b":[],"_m":{}})";

// The minimal document with the value at a JSON pointer replaced ("-" as value: removed).
std::string edited(const char* pointer, const char* json) {
    // The text is parsed anew on each call, so one table case can't affect the next.
    rapidjson::Document d;
    d.Parse(kMinimal);
    if (std::string(json) == "-") {
        rapidjson::Pointer(pointer).Erase(d);
    } else {
        // The new value takes its memory from d's allocator because Set moves it into d, where it
        // must live as long as the rest of the tree.
        rapidjson::Document v(&d.GetAllocator());
        // Full precision makes this step round correctly, so a case such as 0.1 isn't altered
        // before the parser under test reads it.
        v.Parse<rapidjson::kParseFullPrecisionFlag>(json);
        EXPECT_FALSE(v.HasParseError()) << json;
        // Set creates what is lacking on the way: "/S" adds a key to the root and "/_b/0" adds a
        // first element to an empty list.
        rapidjson::Pointer(pointer).Set(d, v);
    }
    rapidjson::StringBuffer b;
    rapidjson::Writer<rapidjson::StringBuffer> w(b);
    d.Accept(w);
    return b.GetString();
}

// Success comes back as the text "no error", so a comparison in a test prints the whole outcome
// when it fails. An exception unrelated to DocumentError isn't caught here and fails the test.
std::string errorOf(const std::string& json) {
    try {
        GameDocument::parse(json);
    } catch (const DocumentError& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(GameDocument, DefaultsOfAMinimalDocument) {
    GameDocument g = GameDocument::parse(kMinimal);
    EXPECT_EQ(g.id.string(), "g1");
    EXPECT_EQ(g.N, "Demo");
    EXPECT_FALSE(g.i);
    EXPECT_EQ(g.S, 1);
    EXPECT_FALSE(g.F);
    EXPECT_TRUE(g.VAR.empty());
    EXPECT_TRUE(g.ACH.empty());
    ASSERT_EQ(g.R.size(), 1u);
    const RoomRecord& r = g.R[0];
    // The minimal room has none of the keys read from here on except bgm, whose only member is i,
    // so these checks see the values filled in for absent keys.
    EXPECT_TRUE(r.cP && r.cR && r.cI && r.cN);
    EXPECT_EQ(r.ptc, 0);
    EXPECT_EQ(r.vM, 0);
    EXPECT_EQ(r.vSm, 10);
    EXPECT_FALSE(r.dbg);
    EXPECT_FALSE(r.oR);
    EXPECT_TRUE(r.flag.empty());
    EXPECT_TRUE(r.bgm.a && r.bgm.l && !r.bgm.s);
}

TEST(GameDocument, ValuesAndDefaultsTable) {
    // ok returns a plain bool, so a failing case is identified by the pointer and JSON text that
    // the loop prints.
    struct Case { const char* pointer; const char* json; std::function<bool(const GameDocument&)> ok; };
    // Some cases show how partly usable input is read. In _i, "9.8:1.9" is cut to 9 and 1, while
    // "bad" and "4:x" are dropped without an error. In _f, the slot ends at the first dash and the
    // file count follows the last, so "1-Noto-Serif-4" keeps the dash in its family name. S of 0
    // reads as 1, and dbg of 12 reads as unset while 3 is kept.
    const Case cases[] = {
        {"/S", "0", [](auto& g) { return g.S == 1; }},
        {"/S", "4", [](auto& g) { return g.S == 4; }},
        {"/F", "1", [](auto& g) { return g.F; }},
        {"/id", "17", [](auto& g) { return g.id.number() == 17; }},
        {"/_i", "\"7:3,9.8:1.9,bad,4:x\"", [](auto& g) { return g._i == std::map<long long, int>{{7, 3}, {9, 1}}; }},
        {"/_f", "[\"0-Pixel Sans-2\",\"1-Noto-Serif-4\"]",
         [](auto& g) { return g._f.size() == 2 && g._f[0].family == "Pixel Sans" && g._f[0].files == 2 &&
                              g._f[1].slot == 1 && g._f[1].family == "Noto-Serif" && g._f[1].files == 4; }},
        {"/_b", "[{\"i\":3,\"d\":\"song\"}]", [](auto& g) { return g.track(3) && g.track(3)->v == 100 && !g.track(4); }},
        {"/_m", "{\"jump\":\"j.ogg\",\"7\":12}", [](auto& g) { return *g.soundFile("jump") == "j.ogg" && *g.soundFile("7") == "12"; }},
        {"/R/0/dbg", "12", [](auto& g) { return !g.R[0].dbg; }},
        {"/R/0/dbg", "3", [](auto& g) { return g.R[0].dbg == 3; }},
        {"/R/0/bgm", "{\"i\":-1,\"a\":0,\"l\":\"\",\"s\":1}", [](auto& g) { auto& m = g.R[0].bgm; return m.i == -1 && !m.a && !m.l && m.s; }},
        {"/R/0/cP", "0", [](auto& g) { return !g.R[0].cP && g.R[0].cR; }},
        {"/R/0/col", "{\"_r\":\"a|b\",\"_g\":\"b\"}",
         [](auto& g) { return g.R[0].col.size() == 2 && g.R[0].col[0].first == "_r" && g.R[0].col[0].second == std::vector<std::string>{"a", "b"}; }},
        {"/R/0/bobj", "{\"ply\":{\"jp\":-1,\"mh\":null}}",
         [](auto& g) { auto& o = g.R[0].bobj[0].second; return o.find("jp")->number() == -1 && o.find("mh")->isNull(); }},
        {"/R/0/unknownKey", "{\"deep\":[1,2]}", [](auto& g) { return g.R.size() == 1; }},
        {"/_v", "{\"b\":[{\"i\":0,\"cs\":770,\"cc\":\"#fff\"}],\"s\":[{\"i\":1,\"a\":0.25,\"d\":1}]}",
         [](auto& g) { return g.blends[0].cs == 770 && *g.blends[0].cc == "#fff" && g.easings[0].i == 1 && g.easings[0].a == 0.25; }},
        {"/ACH", "[{\"id\":\"gold\",\"n\":\"Gold\",\"d\":\"All coins\",\"c\":\"G\"}]",
         [](auto& g) { return g.achievement(PropertyValue("gold"))->n == "Gold"; }},
        {"/VAR", "{\"$coins\":0,\"name\":\"x\"}", [](auto& g) { return g.VAR.size() == 2 && g.VAR.find("$coins")->number() == 0; }},
        {"/_o", "[{\"ind\":3,\"spr\":\"blk\",\"add\":{\"a\":1},\"def\":2},{}]",
         [](auto& g) { return *g._o[0].ind == 3 && g._o[0].spr.string() == "blk" && *g._o[0].def == 2 && !g._o[1].ind; }},
        {"/v", "0.1", [](auto& g) { return g.v == 0.1; }},  // full precision: the double JSON.parse gives
    };
    for (const auto& c : cases) {
        std::string json = edited(c.pointer, c.json);
        try {
            EXPECT_TRUE(c.ok(GameDocument::parse(json))) << c.pointer << " = " << c.json;
        } catch (const DocumentError& e) {
            // A throw is turned into a failure of this one case, so the remaining rows still run.
            ADD_FAILURE() << c.pointer << " = " << c.json << ": " << e.what();
        }
    }
}

TEST(GameDocument, VersionRules) {
    struct Case { double v; bool older, builder, player, together; };
    // Fractional versions test the thresholds themselves: 2.9 still counts as below 3, and 9.5 as
    // below 10. Version 3 is the one row where neither the builder nor the player shifts the
    // start.
    const Case cases[] = {
        {2, true, true, false, true}, {2.9, true, true, false, true}, {3, false, false, false, true},
        {4, false, false, true, true}, {9.5, false, false, true, true}, {10, false, false, true, false},
    };
    for (const auto& c : cases) {
        VersionRules r{c.v};
        EXPECT_EQ(r.olderPlayerKeys(), c.older) << c.v;
        EXPECT_EQ(r.builderShiftsStart(), c.builder) << c.v;
        EXPECT_EQ(r.playerShiftsStart(), c.player) << c.v;
        EXPECT_EQ(r.shakeAxesTogether(), c.together) << c.v;
    }
}

TEST(GameDocument, MalformedDocumentsNameTheProblem) {
    // want is only the beginning of the message, so a row can leave out the tail.
    struct Case { const char* pointer; const char* json; const char* want; };
    // The path in a message is built from keys and indexes, as in R[0].bg.m. The rows 1e308 and
    // 1e20 lie far outside int, where converting a double is undefined in C++, so the range has to
    // be tested before the number is narrowed.
    const Case cases[] = {
        {"/N", "-", "document: missing key \"N\""},
        {"/R", "{}", "R: expected a list, found an object"},
        {"/R/0/obj", "-", "R[0]: missing key \"obj\""},
        {"/R/0/obj", "5", "R[0].obj: expected text, found a number"},
        {"/R/0/type", "9", "R[0].type: expected a whole number from 0 to 4, found 9"},
        {"/R/0/type", "1e308", "R[0].type: expected a whole number from 0 to 4, found 1e+308"},
        {"/R/0/w", "\"800\"", "R[0].w: expected a number, found text"},
        {"/R/0/bg", "-", "R[0]: missing key \"bg\""},
        {"/R/0/bg/m", "-1", "R[0].bg.m: expected a whole number"},
        {"/_s", "-", "document: missing key \"_s\""},
        {"/_s/k", "{\"n\":2}", "_s.k: missing key \"_\""},
        {"/_s/k", "{\"_\":[1]}", "_s.k._: expected a number or text, found a list"},
        {"/_s/k", "{\"_\":0,\"n\":1e20}", "_s.k.n: expected a whole number"},
        {"/_f", "[\"Arial\"]", "_f[0]: font entry \"Arial\" is not slot-family-count"},
        {"/_f", "[\"0-Arial-9\"]", "_f[0]: expected a whole number from 1 to 4, found 9"},
        {"/_b/0", "{\"i\":1}", "_b[0]: missing key \"d\""},
        {"/id", "null", "id: expected text or a number, found null"},
        {"/S", "-3", "S: expected a whole number from 0 to 7"},
    };
    for (const auto& c : cases) {
        std::string got = errorOf(edited(c.pointer, c.json));
        // rfind with position 0 can match only at the very start, so 0 means that the message
        // begins with want, and a mismatch gives npos.
        EXPECT_EQ(got.rfind(c.want, 0), 0u) << c.pointer << " = " << c.json << "\n got: " << got;
    }
    // These texts can't come from edited, which starts from a valid object and writes valid JSON:
    // a list as root, a cut text, an empty text and a stray character after the end.
    EXPECT_EQ(errorOf("[1,2]"), "document: expected an object, found a list");
    EXPECT_EQ(errorOf("{\"id\":1,").rfind("game document is not valid JSON:", 0), 0u);
    EXPECT_EQ(errorOf("").rfind("game document is not valid JSON:", 0), 0u);
    EXPECT_EQ(errorOf(std::string(kMinimal) + "x").rfind("game document is not valid JSON:", 0), 0u);
}

TEST(GameDocument, DeepNestingIsRefusedWithoutRecursingThroughIt) {
    // 300000 levels (far past what recursion survives): the parser must not recurse, and the conversion stops at its limit.
    const size_t depth = 300000;
    std::string deep = std::string(depth, '[') + std::string(depth, ']');
    std::string json = edited("/VAR", "{}");
    // The deep list is spliced in as text, since edited would run it through RapidJSON's default
    // parser and writer, which recurse once per level. The 8 characters replaced are "VAR":{} with
    // its quotes.
    json.replace(json.find("\"VAR\":{}"), 8, "\"VAR\":{\"x\":" + deep + "}");
    std::string got = errorOf(json);
    // The message is cut to 200 characters so that a failure can't print a large part of the
    // 600000 brackets.
    EXPECT_NE(got.find("nested deeper than"), std::string::npos) << got.substr(0, 200);
    // Nesting within the limit is kept.
    std::string ok = std::string(100, '[') + "1" + std::string(100, ']');
    GameDocument g = GameDocument::parse(edited("/VAR", ("{\"x\":" + ok + "}").c_str()));
    const PropertyValue* v = g.VAR.find("x");
    // Each step goes into the single element of a list, so after 100 steps v must be the number in
    // the middle.
    for (int k = 0; k < 100; ++k) v = &v->list()[0];
    EXPECT_EQ(v->number(), 1);
}

TEST(GameDocument, RoomCodeTextKeepsEveryUnit) {
    // A lone high surrogate escape is valid JSON text; the RoomCode keeps the unit itself.
    std::string json = kMinimal;
    // The raw string passes the escapes on as written, so the JSON parser under test decodes them
    // and not the C++ compiler.
    json.replace(json.find("\"obj\":\"\""), 8, R"("obj":"-\u0080\ud800\u00c1\udc00\ud83d\ude00|")");
    GameDocument g = GameDocument::parse(json);
    // The surrogate pair for one emoji stays two units, 0xD83D and 0xDE00, while 0xD800 and 0xDC00
    // are kept as lone units because 0xC1 stands between them.
    EXPECT_EQ(utf8ToUtf16(g.R[0].obj), (std::u16string{u'-', 0x80, 0xD800, 0xC1, 0xDC00, 0xD83D, 0xDE00, u'|'}));
    // An escaped backslash before "u" is not an escape.
    std::string json2 = kMinimal;
    json2.replace(json2.find("\"N\":\"Demo\""), 10, R"("N":"a\\ud800\ud800")");
    EXPECT_EQ(utf8ToUtf16(GameDocument::parse(json2).N), (std::u16string{u'a', u'\\', u'u', u'd', u'8', u'0', u'0', 0xD800}));
}

TEST(GameDocument, NumbersReadAsThePageReadsThem) {
    // Long mantissas with far exponents once sent the full-precision conversion outside its
    // table (a crash); every number is now the correctly rounded double, -0 included.
    const std::string longTiny = "5555." + std::string(160, '2') + "5e-455";
    struct Case { std::string text; double want; };
    // 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to the one with the even
    // mantissa, 9007199254740992.
    const Case cases[] = {
        {"0.1", 0.1}, {"-0", -0.0}, {"-0.0", -0.0}, {"12.5e-1", 1.25}, {"1e22", 1e22}, {"1e23", 1e23},
        {"0.30000000000000004", 0.30000000000000004}, {"9007199254740993", 9007199254740992.0},
        {"123456789012345678901234567890", 1.2345678901234568e29}, {"2.2250738585072011e-308", 2.225073858507201e-308},
        {"5e-324", 4.9406564584124654e-324}, {"1e-400", 0}, {"1.7976931348623157e308", 1.7976931348623157e308},
        {longTiny, 0}, {"0." + std::string(30, '0') + "123456789012345678901", 1.2345678901234568e-31},
    };
    for (const auto& c : cases) {
        const PropertyValue v = parseValue("[" + c.text + "]");
        ASSERT_TRUE(v.isList() && v.list().size() == 1 && v.list()[0].isNumber()) << c.text;
        const double got = v.list()[0].number();
        EXPECT_EQ(got, c.want) << c.text;
        // -0 and 0 compare equal with ==, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << c.text;
    }
    // A number too large for a double is refused and not turned into infinity, while one that is
    // too small, such as 1e-400 above, becomes 0.
    EXPECT_THROW(parseValue("[1e309]"), DocumentError);
    // The same number inside a game document.
    std::string json = kMinimal;
    json.replace(json.find("\"v\":"), 4, "\"x\":" + longTiny + ",\"v\":");
    EXPECT_NO_THROW(GameDocument::parse(json));
}

TEST(GameDocument, ParsedInPlaceAsFromACopyWithTheKeptMembers) {
    // The members the page reads, copied out once the text is an object, before the model:
    // a document the model refuses still has them; text that is no object has none.
    struct Case { std::string text; const char* kept; const char* error; };
    const Case cases[] = {
        {kMinimal, R"({"N":"Demo","id":"g1","_f":[]})", nullptr},
        {"\xEF\xBB\xBF" + edited("/id", "7"), R"({"N":"Demo","id":7.0,"_f":[]})", nullptr},
        {edited("/i", R"("a\"b\u0000\n")"), R"({"N":"Demo","id":"g1","i":"a\"b\u0000\n","_f":[]})", nullptr},
        {edited("/v", "-"), R"({"N":"Demo","id":"g1","_f":[]})", "document: missing key \"v\""},
        {edited("/N", "[1,{\"x\":null}]"), R"({"N":[1.0,{"x":null}],"id":"g1","_f":[]})", "N: expected text"},
        {"null", "", "document: expected an object, found null"},
        {"[1]", "", "document: expected an object"},
        {"{\"id\": \"g\", ", "", "game document is not valid JSON:"},
    };
    for (const auto& c : cases) {
        for (bool inPlace : {false, true}) {
            KeptMembers kept{{"N", "id", "i", "_f"}, {}};
            // Each run gets its own copy because parseInPlace works in the buffer it is given,
            // while c.text is needed again for the second run and the label.
            std::string text = c.text;
            std::string error = "no error";
            GameDocument g;
            try {
                g = inPlace ? GameDocument::parseInPlace(text.data(), text.size(), &kept) : GameDocument::parse(text, &kept);
            } catch (const DocumentError& e) {
                error = e.what();
            }
            const std::string where = c.text.substr(0, 60) + (inPlace ? " (in place)" : " (copied)");
            // Checked whether or not the parse threw: the document without v is refused by the
            // model, yet its members have been copied by then.
            EXPECT_EQ(kept.json, c.kept) << where;
            if (c.error) EXPECT_EQ(error.rfind(c.error, 0), 0u) << where << "\n got: " << error;
            else EXPECT_EQ(error, "no error") << where;
            if (!c.error) EXPECT_EQ(g.N, "Demo") << where;
        }
    }
}

TEST(GameDocument, LoneSurrogatesAreReadFromTheOriginalText) {
    std::string json = kMinimal;
    json.replace(json.find("\"N\":\"Demo\""), 10, R"("N":"a\ud800b")");
    std::string text = json;
    // A lone high surrogate can't be handled in the buffer, so the call throws LoneSurrogates;
    // text is not used again until it has been assigned anew. The next line reads the same
    // document through parse from json, which was left unchanged.
    EXPECT_THROW(GameDocument::parseInPlace(text.data(), text.size()), LoneSurrogates);
    EXPECT_EQ(utf8ToUtf16(GameDocument::parse(json).N), (std::u16string{u'a', 0xD800, u'b'}));
    // A lone low surrogate needs no rewriting: read in place as it stands.
    json.replace(json.find("\\ud800"), 6, "\\udc00");
    text = json;
    EXPECT_EQ(utf8ToUtf16(GameDocument::parseInPlace(text.data(), text.size()).N), (std::u16string{u'a', 0xDC00, u'b'}));
}
