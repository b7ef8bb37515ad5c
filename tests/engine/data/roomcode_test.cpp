// RoomCode: the worked room unit by unit, markers, number forms, errors, and the writer's
// round trip over random rooms.
#include "data/roomcode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>

#include "data/text.h"

using namespace ztr::data;

namespace {

// Checks the room text format from both ends: decodeRoom and RoomDecoder turn units into
// RoomInstance values layer by layer, and encodeRoom turns RoomEntry values into units. Library
// supplies the base record for an index; the block after an instance changes a view or copy of it,
// and dep receives the layer number. decodeError and decodeNumber read each text as UTF-16 and as
// UTF-8 and demand the same outcome. The last test writes random rooms, reads them back and
// compares them with records built independently.
PropertyRecord rec(std::initializer_list<std::pair<const char*, PropertyValue>> kv) {
    PropertyRecord r;
    for (const auto& [k, v] : kv) r.set(k, v);
    return r;
}

// Base records by index for the decoder's lookup. The function from fn captures this, so a Library
// has to outlive each decoder that uses it; an index without an entry gives nullptr.
struct Library {
    std::map<int, PropertyRecord> entries;
    RoomLibrary fn() const {
        return [this](int cid) -> const PropertyRecord* {
            auto it = entries.find(cid);
            return it == entries.end() ? nullptr : &it->second;
        };
    }
};

// The example room: entry 0 with an empty map, entry 5 with a = 1, b = 2.
const std::u16string kExample = std::u16string(u"-\u0080\u00C0\u00E0|-\u0085\u280D\u75B3~\u0081\u007Fhi\u007F")
    + u"\u0082\uFFFF\u00C1(\u0082\u0087\uEAE7" + u"123456~\u0080\u0080" + std::u16string(10, u'|');

// A template so that the same code reads UTF-16 units and UTF-8 bytes; the flag is UTF-16 in both
// cases.
template <class Text>
std::string errorOf(const Text& code, std::u16string_view flag) {
    try {
        decodeRoom(code, flag, nullptr);
    } catch (const RoomCodeError& e) {
        return e.what();
    }
    return "no error";
}

// The error of the units, checked to be the same when they come as the document's UTF-8.
std::string decodeError(std::u16string_view code, std::u16string_view flag = {}) {
    const std::string units = errorOf(code, flag);
    EXPECT_EQ(errorOf(std::string_view(utf16ToUtf8(code)), flag), units) << "read from UTF-8";
    return units;
}

// The long form: its length unit, then the text.
std::u16string longForm(std::u16string text) {
    // 128 is the default bias and 60001 the value for length 0, so six characters give 128 + 60007
    // = 60135, the unit U+EAE7 of the worked room. A unit ends at 65535, which leaves room for at
    // most 5406 characters.
    return std::u16string(1, char16_t(128 + 60001 + text.size())) + text;
}

double decodeNumber(std::u16string code) {
    // One instance whose x is the number under test, read from units and from UTF-8.
    const std::u16string room = u"-\u0080" + code + u"\u0080";
    auto out = decodeRoom(room, {}, nullptr);
    auto fromUtf8 = decodeRoom(std::string_view(utf16ToUtf8(room)), {}, nullptr);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(fromUtf8.size(), out.size());
    // Keeps out[0] from being read when nothing was decoded; -999 then fails the caller's
    // comparison as well.
    if (out.empty() || fromUtf8.empty()) return -999;
    // Comparing the bytes tells -0 from 0, which == would not; NaN is let through because its bits
    // may differ.
    EXPECT_TRUE(std::memcmp(&out[0].x, &fromUtf8[0].x, sizeof(double)) == 0 || std::isnan(out[0].x));
    return out[0].x;
}

}  // namespace

TEST(RoomCode, WorkedExampleDecodes) {
    Library lib{{{0, {}}, {5, rec({{"a", 1.0}, {"b", 2.0}})}}};
    std::vector<int> layers;
    std::vector<RoomInstance> out;
    RoomDecoder(kExample, {}, lib.fn()).run([&](int h) { layers.push_back(h); },
                                           [&](RoomInstance&& i) { out.push_back(std::move(i)); });
    // The room holds eleven layer markers, one after the first group and ten at the end. Layer 0
    // is announced without a marker, so twelve calls come, also for the layers without instances.
    EXPECT_EQ(layers, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].layer, 0);
    EXPECT_EQ(out[0].cid, 0);
    // Each unit minus the bias is the value: U+00C0 is 192 - 128 = 64, and U+00E0 is 224 - 128 =
    // 96.
    EXPECT_EQ(out[0].x, 64);
    EXPECT_EQ(out[0].y, 96);
    EXPECT_EQ(out[0].add, rec({{"dep", 0.0}}));
    EXPECT_EQ(out[1].layer, 1);
    EXPECT_EQ(out[1].cid, 5);
    // U+280D is 10253, less 128 is 10125, which stands for 12.5; U+75B3 gives 30003, which stands
    // for -3.
    EXPECT_EQ(out[1].x, 12.5);
    EXPECT_EQ(out[1].y, -3);
    // The block sets a to "hi", deletes b with U+FFFF and adds a list of two. Its key unit U+00C1
    // is 65 = 1 + 2 * 32, the letters a and b at five bits each with the first one lowest.
    EXPECT_EQ(out[1].add, rec({{"a", "hi"}, {"ab", PropertyList{7.0, 123456.0}}, {"dep", 1.0}}));
    // The third instance follows in the same group without a marker of its own; it has no block,
    // so it shows the library's values unchanged.
    EXPECT_EQ(out[2].add, rec({{"a", 1.0}, {"b", 2.0}, {"dep", 1.0}}));
    EXPECT_EQ(out[2].x, 0);
    // The library itself is untouched by the overrides.
    EXPECT_EQ(lib.entries[5], rec({{"a", 1.0}, {"b", 2.0}}));
}

TEST(RoomCode, WriterProducesTheWorkedExampleUnitByUnit) {
    // An override without a value is written as the delete mark. The last two entries share layer
    // and index, so the writer puts them in one group under a single object marker.
    std::vector<RoomEntry> room = {
        {0, 0, 64, 96, {}},
        {1, 5, 12.5, -3, {{"a", PropertyValue("hi")}, {"b", std::nullopt}, {"ab", PropertyValue(PropertyList{7.0, 123456.0})}}},
        {1, 5, 0, 0, {}},
    };
    EXPECT_EQ(encodeRoom(room), kExample);
}

TEST(RoomCode, MarkersFromFlag) {
    // want lists the six markers in the order bias, object, layer, delimiter, list, block. A short
    // flag is filled up from the start of the default row, not from the same position: after "#!"
    // come U+0080, -, | and U+007F. Units after the sixth are ignored.
    struct Case { std::u16string flag; std::u16string want; };
    const Case cases[] = {
        {u"", u"\u0080-|\u007F(~"},
        {u"#!", u"#!\u0080-|\u007F"},
        {u"abcdef", u"abcdef"},
        {u"abcdefgh", u"abcdef"},
        {u"abcde", u"abcde\u0080"},
    };
    for (const auto& c : cases) {
        auto m = RoomMarkers::fromFlag(c.flag);
        std::u16string got{m.bias, m.object, m.layer, m.delim, m.list, m.block};
        EXPECT_EQ(got, c.want) << utf16ToUtf8(c.flag);
    }
    // "#!" markers in use: bias '#', object '!', layer U+0080.
    auto out = decodeRoom(u"!#&$\u0080!$%#", u"#!", nullptr);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].x, 3);
    EXPECT_EQ(out[0].y, 1);
    EXPECT_EQ(out[1].layer, 1);
    EXPECT_EQ(out[1].cid, 1);
    EXPECT_EQ(out[1].x, 2);
}

TEST(RoomCode, NumberForms) {
    // Below 60000 the ten-thousands digit selects the form and the other four digits hold the
    // amount: 0 whole, 1 tenths, 2 hundredths, and 3 to 5 the same with a minus sign. So 10125 is
    // 125 / 10 = 12.5, 20005 is 5 / 100 = 0.05 and 40125 is -12.5. From 60001 on the unit gives
    // the length of a number written out as text.
    struct Case { std::u16string units; double want; };
    const Case cases[] = {
        {u"\u0080", 0},
        {std::u16string(1, char16_t(128 + 9999)), 9999},
        {u"\u007D", -3},                           // below the bias: small negative integer
        {std::u16string(1, char16_t(128 + 10125)), 12.5},
        {std::u16string(1, char16_t(128 + 20005)), 0.05},
        {std::u16string(1, char16_t(128 + 30003)), -3},
        {std::u16string(1, char16_t(128 + 40125)), -12.5},
        {std::u16string(1, char16_t(128 + 59999)), -99.99},
        {std::u16string(1, char16_t(128 + 60001)), 0},          // long form of length 0
        {longForm(u" 1e3 "), 1000},
        {longForm(u"-.5e1"), -5},
        {longForm(u"0x1F"), 31},
        {longForm(u"-Infinity"), -INFINITY},
        {longForm(u"12800"), 12800},                          // plain digits
        {longForm(u"000000007"), 7},
        {longForm(u"123456789"), 123456789},
        {longForm(u"1234567890123"), 1234567890123},
        {longForm(u"12a"), NAN},
    };
    for (const auto& c : cases) {
        double got = decodeNumber(c.units);
        // NaN is unequal to itself, so it is tested by kind and skips the comparisons below.
        if (std::isnan(c.want)) {
            EXPECT_TRUE(std::isnan(got)) << utf16ToUtf8(c.units);
            continue;
        }
        EXPECT_EQ(got, c.want) << utf16ToUtf8(c.units);
        EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << utf16ToUtf8(c.units);
    }
    // 60000 is the one value between the digit forms and the long form, and it stands for minus
    // zero.
    double negZero = decodeNumber(std::u16string(1, char16_t(128 + 60000)));
    EXPECT_TRUE(negZero == 0 && std::signbit(negZero));
    EXPECT_TRUE(std::isnan(decodeNumber(longForm(u"1.2."))));
}

TEST(RoomCode, TextToNumberFollowsThePageConversion) {
    struct Case { std::u16string text; double want; };
    // Empty or blank text is 0 and not NaN, the outer space may be U+00A0 or U+3000, and an
    // exponent that is too large gives infinity instead of an error.
    const Case cases[] = {
        {u"", 0}, {u"  ", 0}, {u"12", 12}, {u"+12", 12}, {u"1.", 1}, {u".5", 0.5},
        {u"\u00A01e-2\u3000", 0.01}, {u"0b101", 5}, {u"0o17", 15}, {u"1e400", INFINITY},
        {u"0.1", 0.1}, {u"123456789012345678901234567890", 1.2345678901234568e29},
    };
    for (const auto& c : cases) EXPECT_EQ(textToNumber(c.text), c.want) << utf16ToUtf8(c.text);
    // Each of these gives NaN in JavaScript's Number too: a sign before a hex prefix, a prefix or
    // exponent without digits, a space inside, a lower-case infinity and a digit outside ASCII.
    for (const char16_t* bad : {u".", u"e5", u"1e", u"-0x10", u"0x", u"infinity", u"1 2", u"\u0661"})
        EXPECT_TRUE(std::isnan(textToNumber(bad))) << utf16ToUtf8(bad);
}

TEST(RoomCode, EdgeCases) {
    Library lib{{{2, rec({{"a", 1.0}})}}};
    // A delete mark for a key the entry lacks changes nothing.
    auto out = decodeRoom(u"-\u0082\u0080\u0080~\u0082\uFFFF~", {}, lib.fn());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].add, rec({{"a", 1.0}, {"dep", 0.0}}));
    // A group directly followed by a layer marker has no instances; stray units are skipped.
    out = decodeRoom(u"-\u0082|xyz-\u0082\u0081\u0081", {}, lib.fn());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].layer, 1);
    EXPECT_EQ(out[0].x, 1);
    // A list of count 0 reads nothing; an index the library lacks gives an unknown instance.
    out = decodeRoom(u"-\u0089\u0080\u0080~\u0081(\u0080~", {}, lib.fn());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].known());
    EXPECT_EQ(out[0].add, rec({{"a", PropertyValue(PropertyList{})}, {"dep", 0.0}}));
    // With other markers U+007F inside a string stands for the delimiter.
    out = decodeRoom(u"!#$$%$$x\u007Fy$%", u"#!\u0080$(%", nullptr);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].add.find("a")->string(), "x$y");
}

TEST(RoomCode, ErrorTexts) {
    struct Case { std::u16string code; std::string want; };
    // Positions count units from 0, so an unexpected end is reported at the length of the text. In
    // the last row U+EAE7 promises six characters but two are left, and the error names position
    // 6, the end. In the first row U+007F is one below the bias, hence key -1.
    const Case cases[] = {
        {u"-\u0080\u0080\u0080~\u007F", "decode key -1"},
        {u"-\u0080\u0080\u0080~\u0081\u007Fab", "decode str at pos 9"},
        {u"-\u0080\u0080\u0080~\u0081(\u0082\u0081", "decode arr at pos 9"},
        {u"-\u0080\u0080\u0080~\u0081\u0082\u0083", "decode pro at pos 8"},
        {u"-\u0080\u0080\u0080~\u0081\u0081", "decode pro at pos 7"},
        {u"-\u0080\u0080\u0080~\u0081", "decode pro at pos 6"},
        {u"-\u0080\u0080", "decode end at pos 3"},
        {u"-", "decode end at pos 1"},
        {u"-\u0080\u0080\uEAE7" u"12", "decode end at pos 6"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeError(c.code), c.want) << utf16ToUtf8(c.code);

    // A million nested one-element lists: refused at the depth limit, no stack overflow.
    std::u16string deep = u"-\u0080\u0080\u0080~\u0081";
    for (int k = 0; k < 1000000; ++k) deep += u"(\u0081";
    // The first list marker stands at position 6 and each level takes two units, marker and count,
    // so this is the marker one level past the limit.
    EXPECT_EQ(decodeError(deep), "decode arr at pos " + std::to_string(6 + 2 * kRoomMaxListDepth));
    // Within the limit the nesting is kept.
    std::u16string ok = u"-\u0080\u0080\u0080~\u0081";
    for (int k = 0; k < 100; ++k) ok += u"(\u0081";
    // One closing block marker is enough after 100 lists, since a list ends by its count and has
    // no end mark.
    ok += u"\u0087~";
    auto out = decodeRoom(ok, {}, nullptr);
    const PropertyValue* v = out.at(0).add.find("a");
    for (int k = 0; k < 100; ++k) v = &v->list().at(0);
    EXPECT_EQ(v->number(), 7);
}

TEST(RoomCode, Utf8TextIsReadAsUnits) {
    // A point above U+FFFF is two units, a bad byte one U+FFFD, surrogates written as WTF-8
    // are units of their own; positions in errors count units.
    const std::string room = "-\xC2\x80\xC2\x80\xC2\x80~\xC2\x81\x7F" "a\xF0\x9F\x98\x80\xFF\xED\xA0\x80" "b\x7F~"
                             "-\xC2\x80\xE0\xA0\x80\xC2\x80~\xC2\x81\x7F" "ab";
    // The first instance takes 15 units and the unfinished second one 9, so the end is at 24,
    // although the text has 37 bytes: the emoji counts as two units and the byte FF as one.
    EXPECT_EQ(errorOf(std::string_view(room), {}), "decode str at pos 24");
    // Cut just before the second object marker, which leaves out the unfinished string and makes
    // the text decodable.
    auto out = decodeRoom(std::string_view(room.data(), room.find("-\xC2\x80\xE0")), {}, nullptr);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(utf8ToUtf16(out[0].add.find("a")->string()), (std::u16string{u'a', 0xD83D, 0xDE00, 0xFFFD, 0xD800, u'b'}));
    // Three-byte forms from U+0800 up; an overlong form is one U+FFFD per byte.
    out = decodeRoom(std::string_view("-\xC2\x80\xE0\xA0\x80\xC2\x80~\xC2\x81\x7F\xE0\x80\x80\x7F~"), {}, nullptr);
    ASSERT_EQ(out.size(), 1u);
    // E0 A0 80 is U+0800, the smallest three-byte form, so x is 2048 - 128 = 1920.
    EXPECT_EQ(out[0].x, 0x800 - 0x80);
    EXPECT_EQ(utf8ToUtf16(out[0].add.find("a")->string()), std::u16string(3, u'\uFFFD'));
}

TEST(RoomCode, ArenaRecordsReadLikeOwnRecords) {
    // Entry 2 has a = 1, b = 2. Blocks: new keys; a key of the entry; a delete mark; a repeated
    // key; a key set again after its delete; the same at a layer beyond the shared ones.
    Library lib{{{2, rec({{"a", 1.0}, {"b", 2.0}})}}};
    const std::u16string a = u"\u0081", b = u"\u0082", c = u"\u0083", del = u"\uFFFF";
    // Each block is laid over the same entry. The order inside a block counts: the later of two
    // values for c wins, and a value after a delete mark brings the key back.
    const std::u16string blocks[] = {c + u"\u0085" + u"\u00A0(\u0081\u0087", a + u"\u0089", a + del, c + u"\u0081" + c + u"\u0082",
                                     a + del + a + u"\u0083", b + del + c + u"\u0084" + b + u"\u0085"};
    std::u16string layer0 = u"-\u0082", far;
    for (const auto& blk : blocks) layer0 += u"\u0080\u0080~" + blk + u"~";
    // Seventy layer markers put the second copy of the group at layer 70, so the same six blocks
    // are read again with another dep.
    for (int k = 0; k < 70; ++k) far += u"|";
    const std::u16string room = layer0 + far + layer0;
    // Decoded without an arena, these instances are the reference for the ones read through it.
    const auto own = decodeRoom(room, {}, lib.fn());
    // Declared before kept, so it is destroyed after the instances that were decoded with it.
    OverlayArena arena;
    std::vector<RoomInstance> kept;
    RoomDecoder(room, {}, lib.fn(), &arena).decodeInto(kept);
    ASSERT_EQ(kept.size(), 12u);
    ASSERT_EQ(own.size(), kept.size());
    for (size_t k = 0; k < kept.size(); ++k) {
        const PropertyRecord m = own[k].add.merged();
        EXPECT_EQ(kept[k].add.merged(), m) << k;
        for (const char* key : {"a", "b", "c", "dep"}) {
            const PropertyValue* v = kept[k].add.find(key);
            const PropertyValue* w = m.find(key);
            // Both pointers must be null or neither, which also covers the dereference of w on the
            // next line.
            ASSERT_EQ(v == nullptr, w == nullptr) << k << " " << key;
            if (v) EXPECT_EQ(*v, *w) << k << " " << key;
        }
    }
    // A key set again after its delete moves behind the entry's keys (`dep` comes last).
    std::vector<std::string> keys;
    // Block 4 deletes a and sets it again. The entry's order a, b first becomes b, then b, a, and
    // dep is added last.
    for (const auto& [k, v] : kept[4].add.merged()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "dep"}));
    EXPECT_EQ(kept[3].add.find("c")->number(), 2);
    EXPECT_EQ(kept[11].add.find("dep")->number(), 70);
}

TEST(RoomCode, BlockListsOfTheSameTextAreShared) {
    // Lists with numbers, strings and a nested list: six of them carried by instances in turn
    // three times over, then twelve more at once (more than are remembered).
    auto listOf = [](int k) {
        // The same k gives the same list and so the same units, while another k changes the
        // numbers, the string and the nested list.
        PropertyList inner{double(k), PropertyValue("s" + std::to_string(k))};
        return PropertyValue(PropertyList{8.01, double(k), 123456.0 + k, PropertyValue(std::move(inner))});
    };
    std::vector<RoomEntry> entries;
    for (int round = 0; round < 3; ++round)
        for (int k = 0; k < 6; ++k) entries.push_back({0, 1, double(k), double(round), {{"ev", listOf(k)}}});
    for (int k = 0; k < 12; ++k) entries.push_back({0, 1, double(k), 5, {{"ev", listOf(100 + k)}}});
    const std::u16string room = encodeRoom(entries);
    const auto out = decodeRoom(room, {}, nullptr);
    ASSERT_EQ(out.size(), entries.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(*out[i].add.find("ev"), *entries[i].overrides[0].value) << i;
    auto listAt = [&](size_t i) { return &out[i].add.find("ev")->list(); };
    // Addresses are compared, not contents: entries i and i - 6 carry the same k, and the later
    // instance must hold the very list object of the earlier one.
    for (size_t i = 6; i < 18; ++i) EXPECT_EQ(listAt(i), listAt(i - 6)) << i;
    EXPECT_NE(listAt(0), listAt(1));

    // A list cut by the end of the text is an error even after the same list read whole.
    const std::u16string block = u"~\u00A5(\u0081\u0082";  // a key, then the list [2]
    // The first instance closes its block; the second has the same list but ends right after it.
    // Recognising the list must not skip the test for the end of the text, so the error is at the
    // full length.
    const std::u16string whole = u"-\u0080\u0080\u0080" + block + u"~\u0080\u0080" + block;
    EXPECT_EQ(decodeError(whole), "decode arr at pos " + std::to_string(whole.size()));
}

TEST(RoomCode, InstancesBeforeAnErrorAreDelivered) {
    int seen = 0;
    // One instance at 1, 1 is complete, then x = 2 follows without a y. The error comes only
    // there, after the first instance has been handed over.
    RoomDecoder d(u"-\u0080\u0081\u0081\u0082", {}, nullptr);
    EXPECT_THROW(d.run([](int) {}, [&](RoomInstance&&) { ++seen; }), RoomCodeError);
    EXPECT_EQ(seen, 1);
}

TEST(RoomCode, WriterRejectsWhatCannotBeRead) {
    auto fails = [](std::vector<RoomOverride> o, RoomMarkers m = {}) {
        try {
            encodeRoom({{0, 0, 0, 0, std::move(o)}}, m);
        } catch (const RoomCodeError&) {
            return true;
        }
        return false;
    };
    // The format has numbers, strings and lists, so a boolean is refused instead of being changed
    // into 1.
    EXPECT_TRUE(fails({{"a", PropertyValue(true)}}));
    EXPECT_TRUE(fails({{"a", PropertyValue("x\x7Fy")}}));
    // At five bits a letter a key must fit one unit: "zzz" is 26 + 26 * 32 + 26 * 1024 = 27482,
    // while five letters go past 65535. Only lower-case letters count, so A and the character just
    // before a are refused as well.
    EXPECT_TRUE(fails({{"abcde", PropertyValue(1.0)}}));
    EXPECT_TRUE(fails({{"A", PropertyValue(1.0)}}));
    EXPECT_TRUE(fails({{"a`", PropertyValue(1.0)}}));
    EXPECT_FALSE(fails({{"zzz", PropertyValue(1.0)}}));
    // Layers 0 to 11 can be written, although the decoder counts on past them.
    EXPECT_THROW(encodeRoom({{12, 0, 0, 0, {}}}), RoomCodeError);
    RoomMarkers same;
    // With one unit for both markers a reader couldn't tell the start of a string from that of a
    // list, so the writer's constructor throws.
    same.list = same.delim;
    EXPECT_THROW(RoomWriter{same}, RoomCodeError);
}

namespace {

// Random values that RoomCode can carry, biased toward the unit forms' boundaries.
double randomNumber(std::mt19937& rng) {
    static const double edges[] = {0, -0.0, 9999, 10000, -9999, 999.9, 0.05, -99.99, 99.99, 1e21, 1.5e-7,
                                   -1, 0.1, 123456, 2.5, -0.5, NAN, INFINITY, -INFINITY, 5e-324};
    switch (rng() % 4) {
        case 0: return edges[rng() % std::size(edges)];
        // From -10000 to 9999, so the low end goes one past the four digits that a single unit can
        // hold.
        case 1: return double(int(rng() % 20000) - 10000);
        case 2: return double(int(rng() % 200000) - 100000) / 100;
        default: {
            std::uniform_real_distribution<double> d(-1e6, 1e6);
            return d(rng);
        }
    }
}

PropertyValue randomValue(std::mt19937& rng, int depth) {
    // A list may hold a list, but the elements of that one are plain values, which bounds both
    // size and recursion.
    if (depth < 2 && rng() % 6 == 0) {
        PropertyList l;
        for (int i = rng() % 4; i > 0; --i) l.push_back(randomValue(rng, depth + 1));
        return PropertyValue(std::move(l));
    }
    if (rng() % 3 == 0) {
        // Any units, or printable ASCII of lengths around the decoder's short-string buffer.
        const bool ascii = rng() % 2;
        std::u16string s;
        for (int i = ascii ? rng() % 70 : rng() % 6; i > 0; --i) {
            char16_t u = ascii ? char16_t(0x20 + rng() % 95) : char16_t(rng() % 0x10000);
            // Inside a string U+007F is either the delimiter itself or is read back as the
            // delimiter, so it couldn't make the round trip.
            if (u == 0x7F) u = u'$';
            s.push_back(u);
        }
        return PropertyValue(utf16ToUtf8(s));
    }
    return PropertyValue(randomNumber(rng));
}

// Stricter than == on the sign of zero and looser on NaN, as both must survive the round trip.
bool sameNumber(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

// Goes through lists itself so that a NaN inside one is compared by sameNumber too, where == on
// doubles would call it different.
bool sameValue(const PropertyValue& a, const PropertyValue& b) {
    if (a.isNumber() && b.isNumber()) return sameNumber(a.number(), b.number());
    if (a.isList() && b.isList()) {
        if (a.list().size() != b.list().size()) return false;
        for (size_t i = 0; i < a.list().size(); ++i)
            if (!sameValue(a.list()[i], b.list()[i])) return false;
        return true;
    }
    return a == b;
}

}  // namespace

TEST(RoomCode, RandomRoomsRoundTrip) {
    // A fixed seed gives the same generator sequence on each run, so a failing round number can be
    // looked up again.
    std::mt19937 rng(12345);
    const char16_t flags[][6] = {{0x80, u'-', u'|', 0x7F, u'(', u'~'}, {u'#', u'!', 0x80, u'-', u'|', 0x7F},
                                 {0x400, 0x300, 0x301, 0x302, 0x303, 0x304}, {0, 1, 2, 3, 4, 5}};
    for (int round = 0; round < 400; ++round) {
        const auto& f = flags[round % 4];
        RoomMarkers m = RoomMarkers::fromFlag(std::u16string_view(f, 6));
        Library lib;
        for (int c = 0; c < 4; ++c) lib.entries[c] = rec({{"a", 1.0}, {"b", "x"}});
        std::vector<RoomEntry> room;
        for (int i = rng() % 30; i > 0; --i) {
            // Braces evaluate their parts from left to right, so the random draws keep their
            // order. Indexes 4 and 5 are drawn too, though the library has only 0 to 3.
            RoomEntry e{int(rng() % 12), int(rng() % 6), randomNumber(rng), randomNumber(rng), {}};
            for (int k = rng() % 4; k > 0; --k) {
                std::string key;
                for (int n = 1 + rng() % 3; n > 0; --n) key.push_back(char('a' + rng() % 26));
                if (rng() % 5 == 0) e.overrides.push_back({key, std::nullopt});
                else e.overrides.push_back({key, randomValue(rng, 0)});
            }
            room.push_back(std::move(e));
        }
        std::u16string code;
        try {
            code = encodeRoom(room, m);
        } catch (const RoomCodeError& e) {
            // Only the bias-0 markers cannot hold everything (negative small numbers).
            ASSERT_EQ(m.bias, 0) << e.what();
            continue;
        }
        // The text is ordered by layer and keeps the given order within one, so the sort has to be
        // stable for out[i] to line up with room[i].
        std::stable_sort(room.begin(), room.end(), [](auto& a, auto& b) { return a.layer < b.layer; });
        int layers = 0;
        std::vector<RoomInstance> out;
        RoomDecoder(code, std::u16string_view(f, 6), lib.fn()).run(
            [&](int) { ++layers; }, [&](RoomInstance&& i) { out.push_back(std::move(i)); });
        ASSERT_EQ(layers, 12);
        ASSERT_EQ(out.size(), room.size()) << "round " << round;
        for (size_t i = 0; i < room.size(); ++i) {
            const auto& want = room[i];
            const auto& got = out[i];
            ASSERT_EQ(got.layer, want.layer);
            ASSERT_EQ(got.cid, want.cid);
            ASSERT_TRUE(sameNumber(got.x, want.x)) << got.x << " vs " << want.x;
            ASSERT_TRUE(sameNumber(got.y, want.y)) << got.y << " vs " << want.y;
            // The expected record is built without the decoder: a copy of the entry, or an empty
            // one for an unknown index, then the overrides in order, so a repeated key ends with
            // its last state.
            PropertyRecord expect = want.cid < 4 ? lib.entries[want.cid] : PropertyRecord{};
            for (const auto& o : want.overrides) {
                if (o.value) expect.set(o.key, *o.value);
                else expect.remove(o.key);
            }
            // Set last because a random key can itself be "dep", and the layer number must win.
            expect.set("dep", double(want.layer));
            // Equal sizes together with the lookup of each expected key show that there is no
            // extra key, whatever the order.
            ASSERT_EQ(got.add.size(), expect.size());
            for (const auto& [k, v] : expect) {
                const PropertyValue* g = got.add.find(k);
                ASSERT_TRUE(g && sameValue(*g, v)) << "key " << k << " round " << round;
            }
        }
    }
}
