// The document's blend records made into the sprite batch's modes (the one conversion the page,
// `ztr render` and the render test page share).
#include "render/blend_modes.h"

#include <gtest/gtest.h>

namespace ztr {
namespace {

// Builds blend records that share one set of factors and equations and differ in number, colour
// text and alpha, then checks the modes made from them. One test converts a whole document and
// looks the modes up by number; the other converts single records to pin down how colour text is
// read.
data::BlendRecord record(int i, std::optional<std::string> cc, double ac) {
    data::BlendRecord r;
    r.i = i;
    r.cs = 0x0302, r.cd = 0x0303, r.as = 1, r.ad = 0, r.cf = 0x8006, r.af = 0x800B;
    r.cc = std::move(cc);
    r.ac = ac;
    return r;
}

TEST(BlendModes, FactorsEquationsAndModeNumbers) {
    data::GameDocument doc;
    doc.blends = {record(0, std::nullopt, 0), record(3, "#4080ff", 0.5)};
    const auto modes = blendModes(doc);
    ASSERT_EQ(modes.size(), 2u);
    // Mode numbers are the record's `i` plus 10, so 0 and 3 become 10 and 13. Asserted because
    // `at` below throws on a missing key.
    ASSERT_TRUE(modes.count(10) && modes.count(13));
    const BlendModeDef& plain = modes.at(10);
    EXPECT_EQ(plain.cs, 0x0302u);
    EXPECT_EQ(plain.cd, 0x0303u);
    EXPECT_EQ(plain.as, 1u);
    EXPECT_EQ(plain.ad, 0u);
    EXPECT_EQ(plain.cf, 0x8006u);
    EXPECT_EQ(plain.af, 0x800Bu);
    EXPECT_FALSE(plain.hasColour);
    const BlendModeDef& coloured = modes.at(13);
    EXPECT_TRUE(coloured.hasColour);
    EXPECT_EQ(coloured.colour[0], 64 / 255.f);
    EXPECT_EQ(coloured.colour[1], 128 / 255.f);
    EXPECT_EQ(coloured.colour[2], 1.f);
    EXPECT_EQ(coloured.colour[3], 0.5f);
}

TEST(BlendModes, ColourTextEdges) {
    struct Row {
        const char* cc;
        float r, g, b;
    };
    // Three digits are doubled (8 becomes 0x88 = 136), the # is optional, and a pair is read up to
    // its first bad digit ("1z" is 1). Five or eight digits give black.
    const Row rows[] = {
        {"#fff", 1, 1, 1},             {"f80", 1, 136 / 255.f, 0},  {"#1z2233", 1 / 255.f, 34 / 255.f, 51 / 255.f},
        {"#12345", 0, 0, 0},           {"#ff8800ff", 0, 0, 0},      {"", 0, 0, 0},
    };
    for (const Row& row : rows) {
        const BlendModeDef d = blendMode(record(0, std::string(row.cc), 1));
        EXPECT_TRUE(d.hasColour) << row.cc;  // a colour given, even an unreadable one (black)
        EXPECT_EQ(d.colour[0], row.r) << row.cc;
        EXPECT_EQ(d.colour[1], row.g) << row.cc;
        EXPECT_EQ(d.colour[2], row.b) << row.cc;
        EXPECT_EQ(d.colour[3], 1.f) << row.cc;
    }
}

}  // namespace
}  // namespace ztr
