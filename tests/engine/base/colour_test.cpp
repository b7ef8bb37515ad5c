#include "base/colour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

using ztr::color::Triple;

void expectNear(const Triple& got, const Triple& want, double tol, const char* what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], tol)
            << what << " channel " << i << " of (" << want[0] << ", " << want[1] << ", " << want[2] << ")";
}

TEST(Colour, RoundTripReturnsTheColour) {
    Triple c{0.2, 0.5, 0.8};
    ztr::color::r2y(c);
    Triple back;
    ztr::color::y2r(back, c[0], c[1], c[2]);
    expectNear(back, {0.2, 0.5, 0.8}, 1e-14, "(0.2, 0.5, 0.8)");
}

TEST(Colour, RoundTripAcrossTheCube) {
    const double steps[] = {0, 0.1, 0.25, 0.5, 0.75, 0.9, 1};
    for (double r : steps)
        for (double g : steps)
            for (double b : steps) {
                Triple h = ztr::color::r2yc(r, g, b);
                EXPECT_TRUE(h[0] >= 0 && h[0] < 6) << "hue " << h[0];
                EXPECT_GE(h[1], 0);
                Triple back;
                ztr::color::y2r(back, h[0], h[1], h[2]);
                // Compared in linear light: near 0 the gamma turns a 1e-17 residue into 1e-8.
                Triple lin{std::pow(back[0], 2.2), std::pow(back[1], 2.2), std::pow(back[2], 2.2)};
                expectNear(lin, {std::pow(r, 2.2), std::pow(g, 2.2), std::pow(b, 2.2)}, 1e-14, "round trip");
            }
}

TEST(Colour, GreyHasNoChromaAndHueZero) {
    for (double v : {0.0, 0.3, 1.0}) {
        Triple h = ztr::color::r2yc(v, v, v);
        EXPECT_EQ(h[0], 0) << v;
        EXPECT_NEAR(h[1], 0, 1e-15) << v;
        // Without chroma the hue is irrelevant, even when it is not a number.
        Triple back;
        ztr::color::y2r(back, std::numeric_limits<double>::quiet_NaN(), 0, h[2]);
        expectNear(back, {v, v, v}, 1e-14, "grey");
    }
}

TEST(Colour, OutOfCubeValuesAreClamped) {
    Triple out;
    ztr::color::y2r(out, 0, 0, 2);
    EXPECT_EQ(out, (Triple{1, 1, 1}));
    ztr::color::y2r(out, 0, 0, -1);
    EXPECT_EQ(out, (Triple{0, 0, 0}));
    ztr::color::y2r(out, 1.5, 5, 0.5);  // far too much chroma: every channel stays in 0..1
    for (double v : out) EXPECT_TRUE(v >= 0 && v <= 1) << v;
}

TEST(Colour, BlendInRgbAndAroundTheHue) {
    Triple out;
    ztr::color::hT(out, {1, 0, 0}, {0, 0, 1}, 0.25, false);
    EXPECT_EQ(out, (Triple{0.25, 0, 0.75}));

    Triple a = ztr::color::r2yc(0.9, 0.3, 0.1), b = ztr::color::r2yc(0.1, 0.6, 0.9);
    Triple ra, rb;
    ztr::color::y2r(ra, a[0], a[1], a[2]);
    ztr::color::y2r(rb, b[0], b[1], b[2]);
    ztr::color::hT(out, a, b, 1, true);
    EXPECT_EQ(out, ra);
    ztr::color::hT(out, a, b, 0, true);
    EXPECT_EQ(out, rb);

    // Hues 5.9 and 6.1 (0.1 moved one turn up to mix the short way) meet at 6, which is hue 0,
    // not at 3 on the far side of the circle.
    Triple mid, zero;
    ztr::color::hT(mid, {5.9, 0.2, 0.4}, {6.1, 0.2, 0.4}, 0.5, true);
    ztr::color::y2r(zero, 0, 0.2, 0.4);
    expectNear(mid, zero, 1e-15, "hue wrap");
}

TEST(Colour, ParseColourStrings) {
    struct Case {
        const char* text;
        std::optional<Triple> want;
    };
    const Case cases[] = {
        {"#f80", Triple{1, 0x88 / 255.0, 0}},  {"#0000ff", Triple{0, 0, 1}}, {"#AbC", Triple{0xaa / 255.0, 0xbb / 255.0, 0xcc / 255.0}},
        {"f80", std::nullopt},                 {"#f8", std::nullopt},        {"#f8000", std::nullopt},
        {"#ggg", std::nullopt},                {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = ztr::color::parse(c.text);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (got) expectNear(*got, *c.want, 0, c.text);
    }
}

// The one colour reader under every caller's rules: each row is a text, the rules a caller
// reads it with, and the channels (0..255, alpha 255 when absent) or nothing.
TEST(Colour, HexRulesTable) {
    using ztr::color::Channels;
    using ztr::color::Hash;
    using ztr::color::HexRules;
    const HexRules document{};                                        // builtin settings, color::parse
    const HexRules hashOptional{.hash = Hash::optional};              // the room background colour (runner)
    const HexRules gradientStop{.hash = Hash::none, .alpha = true};   // render/gradient.cpp
    const HexRules textStyle{.hash = Hash::optional, .alpha = true};  // tools/text.cpp
    const HexRules blend{.hash = Hash::optional, .strtolDigits = true};  // render/blend_modes.cpp
    struct Row {
        const char* text;
        HexRules rules;
        std::optional<Channels> want;
    };
    const std::optional<Channels> none;
    const Row rows[] = {
        // The document's form: "#" and 3 or 6 digits, either case.
        {"#f80", document, Channels{255, 136, 0, 255}},
        {"#FF8800", document, Channels{255, 136, 0, 255}},
        {"f80", document, none},
        {"#f80f", document, none},
        {"#ff8800ff", document, none},
        {"#f8", document, none},
        {"#f8000", document, none},
        {"#f8g", document, none},
        {"#", document, none},
        {"", document, none},
        {" #f80", document, none},
        {"#f80 ", document, none},
        // "#" optional: either form, one "#" only.
        {"f80", hashOptional, Channels{255, 136, 0, 255}},
        {"#0a0B0c", hashOptional, Channels{10, 11, 12, 255}},
        {"##f80", hashOptional, none},
        {"#f80f", hashOptional, none},
        {"zzz", hashOptional, none},
        // No "#" at all, alpha digits allowed (gradient stops).
        {"f80", gradientStop, Channels{255, 136, 0, 255}},
        {"f808", gradientStop, Channels{255, 136, 0, 136}},
        {"ff8800", gradientStop, Channels{255, 136, 0, 255}},
        {"ff880080", gradientStop, Channels{255, 136, 0, 128}},
        {"#f80", gradientStop, none},
        {"ff880", gradientStop, none},
        {"f8g", gradientStop, none},
        {"", gradientStop, none},
        // "#" optional with alpha (text styles of the tool).
        {"#ff880080", textStyle, Channels{255, 136, 0, 128}},
        {"f808", textStyle, Channels{255, 136, 0, 136}},
        {"ff8800f", textStyle, none},
        {"##f808", textStyle, none},
        {"#f8g8", textStyle, none},
        // Digits read as std::strtol reads each channel's two (blend colours).
        {"#4080ff", blend, Channels{64, 128, 255, 255}},
        {"4080ff", blend, Channels{64, 128, 255, 255}},
        {"#1z2", blend, Channels{17, 0, 34, 255}},
        {"#1z2233", blend, Channels{1, 34, 51, 255}},
        {"#zz2233", blend, Channels{0, 34, 51, 255}},
        {"# f+f-f", blend, Channels{15, 15, -15, 255}},
        {"#0x0000", blend, Channels{0, 0, 0, 255}},
        {"#12345", blend, none},
        {"#1234567", blend, none},
        {"#1234", blend, none},
    };
    for (const Row& r : rows) {
        const auto got = ztr::color::parseHex(r.text, r.rules);
        ASSERT_EQ(got.has_value(), r.want.has_value()) << '"' << r.text << '"';
        if (got) EXPECT_EQ(*got, *r.want) << '"' << r.text << '"';
    }
}

// parse is parseHex's colour as 0..1, with the same rules.
TEST(Colour, ParseIsChannelsOver255) {
    const ztr::color::HexRules hashOptional{.hash = ztr::color::Hash::optional};
    const auto c = ztr::color::parse("0a0b0c", hashOptional);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (Triple{10 / 255.0, 11 / 255.0, 12 / 255.0}));
    EXPECT_FALSE(ztr::color::parse("0a0b0c"));
    EXPECT_FALSE(ztr::color::parse("#0a0b0c80", hashOptional));
}

TEST(Colour, HuePairsTurnTheWayAsked) {
    // Way 1 mixes from the empty hue up to the full one, way 2 down: whichever colour is full.
    const Triple blue{0, 0, 1}, red{1, 0, 0};
    for (const auto& [full, empty] : {std::pair{blue, red}, std::pair{red, blue}}) {
        Triple f1 = full, e1 = empty;
        ztr::color::chT(f1, e1, 1);
        EXPECT_LT(f1[0], e1[0]) << "way 1";
        Triple f2 = full, e2 = empty;
        ztr::color::chT(f2, e2, 2);
        EXPECT_GT(f2[0], e2[0]) << "way 2";
        // The lifted hue still names the same colour.
        Triple back;
        ztr::color::y2r(back, f2[0], f2[1], f2[2]);
        expectNear(back, full, 1e-6, "full colour");  // gamma magnifies rounding near 0
    }
}

}  // namespace
