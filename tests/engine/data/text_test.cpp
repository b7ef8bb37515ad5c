// UTF-8 to units: the vectorised conversion against the scalar reference, on edge cases at
// every position of its 16-byte windows and 64-byte blocks and on random byte strings.
#include "data/text.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace ztr::data;

namespace {

// Converts with f into a buffer of exactly s.size() units followed by guard units, which must
// stay untouched.
template <class F>
std::u16string convert(F f, const std::string& s) {
    std::vector<char16_t> buf(s.size() + 16, u'\x5A5A');
    size_t n = f(s, buf.data());
    EXPECT_LE(n, s.size());
    for (size_t i = s.size(); i < buf.size(); ++i) EXPECT_EQ(buf[i], u'\x5A5A') << "written past the end at " << i;
    return std::u16string(buf.data(), n);
}

void expectSame(const std::string& s) {
    std::u16string want = convert(utf8ToUnitsScalar, s), got = convert(utf8ToUnits, s);
    if (want != got) {
        std::string hex;
        for (unsigned char c : s) hex += "0123456789ABCDEF"[c >> 4], hex += "0123456789ABCDEF"[c & 15], hex += ' ';
        ADD_FAILURE() << "input " << hex;
        ASSERT_EQ(want.size(), got.size());
        for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(unsigned(want[i]), unsigned(got[i])) << "unit " << i;
    }
}

const std::string kEdgeCases[] = {
    "\xE0\x80",          // overlong three-byte lead
    "\xE0\x9F\xBF",      // overlong
    "\xE0\xA0\x80",      // the first three-byte point
    "\xED\xA0\x80",      // lone surrogate: WTF-8, kept
    "\xED\xBF\xBF",
    "\xC0\x80",          // overlong two-byte forms
    "\xC1\xBF",
    "\xC2\x80",
    "\xDF\xBF",
    "\xEF\xBF\xBF",
    "\xF0\x9F\x98\x80",  // four bytes: a surrogate pair
    "\xF4\x8F\xBF\xBF",
    "\xF4\x90\x80\x80",  // above U+10FFFF
    "\xF0\x8F\xBF\xBF",  // overlong four-byte form
    "\xE3\x81",          // truncated
    "\xE3\x81" "a",
    "\xC3",
    "\xF0\x9F\x98",
    "\x80",              // stray continuations
    "\xBF\x80\x80\x80",
    "\xC3\xA9\xA9",      // one continuation too many
    "\xE3\x81\x82\x82",
    "\xFF",
    "\xF8\x88\x80\x80\x80",
    std::string("\0", 1),
    std::string("a\0\xC3\xA9\0", 5),
};

}  // namespace

TEST(Utf8ToUnits, ReferenceReadsInvalidSequencesAsReplacements) {
    EXPECT_EQ(convert(utf8ToUnitsScalar, "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80"), (std::u16string{u'a', 0xE9, 0x3042, 0xD83D, 0xDE00}));
    EXPECT_EQ(convert(utf8ToUnitsScalar, "\xED\xA0\x80\xE0\x80\xC0\xE3\x81"), (std::u16string{0xD800, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}));
}

TEST(Utf8ToUnits, EdgeCasesAtEveryWindowOffset) {
    // Padding of ASCII, of two- and three-byte forms and of a mix: the case starts at every
    // offset 0..79, across a whole block of classes and into the next (the prefix is cut from
    // the padding, so it may end in a cut form too).
    const std::string paddings[] = {
        "abcdefghijklmnopqrstuvwxyz012345",
        "\xC3\xA9\xD0\x96\xC2\x80\xDF\xBF",
        "\xE3\x81\x82\xE2\x82\xAC\xEF\xBF\xBF\xED\x9F\xBF",
        "a\xC3\xA9\xE3\x81\x82" "b\xE2\x82\xAC\xD0\x96",
    };
    for (const auto& pad : paddings) {
        std::string longPad;
        while (longPad.size() < 100) longPad += pad;
        for (const auto& c : kEdgeCases) {
            for (size_t off = 0; off < 80; ++off) {
                expectSame(longPad.substr(0, off) + c + longPad.substr(0, 90));
                expectSame(longPad.substr(0, off) + c);                      // at the end
                expectSame(longPad.substr(0, off) + c + c + longPad.substr(0, 20));  // twice
            }
        }
    }
}

TEST(Utf8ToUnits, RandomTextMatchesReference) {
    std::mt19937 rng(20261215);
    const std::string pieces[] = {
        "a", "Z", " ", std::string("\0", 1), "\xC3\xA9", "\xD0\x96", "\xC2\x80", "\xDF\xBF",
        "\xE3\x81\x82", "\xE2\x82\xAC", "\xEF\xBF\xBF", "\xE0\xA0\x80", "\xED\xA0\x80", "\xED\xBF\xBF",
        "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",
    };
    const size_t pieceCount = std::size(pieces);
    for (int n = 0; n < 4000; ++n) {
        std::string s;
        const size_t len = rng() % 161;
        // Some strings are valid text only, some mostly text, some bytes at random.
        const unsigned randomShare = n % 3 == 0 ? 0 : n % 3 == 1 ? 8 : 60;
        while (s.size() < len) {
            if (rng() % 100 < randomShare) s.push_back(char(rng() % 3 == 0 ? 0x80 + rng() % 0x40 : rng() % 256));
            else s += pieces[rng() % pieceCount];
        }
        s.resize(len);
        expectSame(s);
        if (HasFatalFailure()) return;
    }
}

namespace {

// Number texts: formatNumberJs is the page's String(v) (the texts below are what a browser
// prints); formatNumber keeps C's exponent form, which messages and RoomCode use.
TEST(NumberText, ThePagesFormAndCsForm) {
    const struct {
        double v;
        const char* js;
        const char* c;
    } cases[] = {
        {0, "0", "0"},
        {-0.0, "0", "-0"},
        {1e21, "1e+21", "1e+21"},
        {1e20, "100000000000000000000", "1e+20"},
        {123456789012345680000.0, "123456789012345680000", "1.2345678901234568e+20"},
        {1.5e-7, "1.5e-7", "1.5e-07"},
        {0.000001, "0.000001", "1e-06"},
        {-0.0000015, "-0.0000015", "-1.5e-06"},
        {0.1, "0.1", "0.1"},
        {-2.5, "-2.5", "-2.5"},
        {1.0 / 3, "0.3333333333333333", "0.3333333333333333"},
        {5e-324, "5e-324", "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308", "1.7976931348623157e+308"},
        {9007199254740993.0, "9007199254740992", "9007199254740992"},
        {1e300 * 1e10, "Infinity", "Infinity"},
        {-1e300 * 1e10, "-Infinity", "-Infinity"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN", "NaN"},
        {123.456, "123.456", "123.456"},
        {-1e-7, "-1e-7", "-1e-07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.js);
        EXPECT_EQ(formatNumberJs(c.v), c.js);
        EXPECT_EQ(formatNumber(c.v), c.c);
    }
}

}  // namespace
