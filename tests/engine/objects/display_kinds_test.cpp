// The display kinds on their own: a shape's parameters, a value bar's frames and draw, a number
// display's texts, anchors and draw, read back from the batch's records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/port/recording_port.h"
#include "objects/builtin_object.h"
#include "objects/kind_bar.h"
#include "objects/kind_number.h"
#include "objects/kind_shape.h"
#include "render/null_gpu.h"
#include "render/sprite_batch.h"
#include "script/program.h"

namespace ztr {
namespace {

using data::PropertyList;
using data::PropertyRecord;
using data::PropertyValue;

// Settings go in as small property records, pass through the record readers, and become the state
// of a builtin object that a local fixture sets up. A bar then takes its value through follow and
// a number display through showNumber, after which render writes instances into a sprite batch.
// The draw tests compare those instances as plain floats, so positions, sizes, tints and blend
// runs are checked without a real GPU. A value has to be given, or the fraction set by hand,
// before render, because what is drawn comes from the stored state.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The batch is built from gpu and port, and members initialise in declaration order, so both must
// stay declared above it. The constructor leaves a frame open, ready for render. Nothing here
// begins another one, so repeated renders in a test append their records.
struct Batch {
    NullGpu gpu;
    test::RecordingPort port;
    SpriteBatch batch{gpu, port};
    Batch() {
        auto atlas = std::make_shared<Bitmap>(Bitmap{64, 64, std::vector<uint8_t>(64 * 64 * 4)});
        // Four numbers a frame: x, y, width and height. Frame 2 is therefore 16, 0, 8, 8, which is
        // how a glyph with that frame id starts its record.
        batch.setAtlas(atlas, {0, 0, 8, 8, 8, 0, 8, 8, 16, 0, 8, 8, 24, 0, 8, 8});  // frames 0 to 3
        batch.init();
        batch.beginFrame();
    }
    // Copies one record out, so a whole instance compares in one expectation and a failure prints
    // all its floats. Callers check instanceCount first, since i must be a record already written.
    std::vector<float> rec(size_t i) const {
        return std::vector<float>(batch.record(i), batch.record(i) + SpriteBatch::kFloats);
    }
};

// Sets the pairs in the order listed. PropertyValue lets one call mix numbers, texts and nested
// lists.
PropertyRecord record(std::initializer_list<std::pair<const char*, PropertyValue>> kv) {
    PropertyRecord r;
    for (const auto& [k, v] : kv) r.set(k, v);
    return r;
}

TEST(ShapeKind, ParametersFromShp) {
    // A bare number is the shape's index, and the index picks the first width: 1 for the outlines
    // 1 and 3, 0 for 0 and 5. In a list the first entry is the index and the others fill lw from
    // the front, so 3, 4 gives 4, 1, 1.
    const struct {
        PropertyValue shp;
        std::array<double, 3> lw;
    } cases[] = {
        {1.0, {1, 1, 1}},                         // rectangle outline: line width 1
        {3.0, {1, 1, 1}},                         // ellipse outline
        {0.0, {0, 1, 1}},                         // filled shapes: 0
        {5.0, {0, 1, 1}},
        {PropertyList{3.0, 4.0}, {4, 1, 1}},     // the rest of the list, the renderer's 1 after
        {PropertyList{4.0, 0.25, 2.0, 0.5}, {0.25, 2, 0.5}},
        {PropertyList{1.0}, {1, 1, 1}},          // a list of the index alone
    };
    for (const auto& c : cases) {
        const auto r = readShapeRecord(record({{"shp", c.shp}}));
        EXPECT_EQ(r->lw, c.lw);
    }
    EXPECT_EQ(readShapeRecord(record({{"ind", 3.0}}))->lw, (std::array<double, 3>{1, 1, 1})) << "no shp: its index";
}

// A bar of the shape set's box (origin at its centre) at (100, 50).
struct Bar {
    // The object keeps a pointer to this sprite and to upd below, so a Bar must not be copied or
    // moved. Declared before o, it also outlives it.
    SpriteInfo shapes;
    BuiltinObject o{55, 100, 50, 3};
    bool upd = false;
    explicit Bar(const PropertyRecord& add) {
        script::Program prog;
        // Index 0 holds -1 and index 1 holds -2. These ids come back as the first float of a
        // record: -1 marks the fill and -2 the border.
        for (int f = -1; f >= -7; --f) shapes.frames.push_back(f);
        o.spr = &shapes;
        // Half of the 32-pixel shape box, which puts the origin at its centre.
        o.sprX = o.sprY = 16;
        o.layerUpd = &upd;
        // The program lives only as long as this constructor. That is enough here, since the tests
        // hand values straight to follow instead of resolving the bar's sources.
        o.ks = std::make_unique<BarState>(readBarRecord(add, prog));
    }
    BarState& s() { return o.state<BarState>(); }
};

TEST(BarKind, FollowsItsValueFrameByFrame) {
    // The hpt list turns smoothing on, with a step of 5 percent of the full bar. Green is the full
    // colour and red the empty one, so the tint's first two parts show the mix directly.
    Bar bar(record({{"hpt", PropertyList{1.0, 5.0}}, {"hcf", "#00ff00"}, {"hce", "#ff0000"}}));
    BarState& s = bar.s();
    // A negative fraction means no value has been shown yet, which is what lets the first follow
    // jump.
    EXPECT_EQ(s.fraction, -1);
    EXPECT_TRUE(s.follow(10, 10)) << "the first value shows at once, smoothing or not";
    EXPECT_EQ(s.fraction, 1);
    EXPECT_EQ(s.tint, (color::Triple{0, 1, 0}));
    int frames = 0;
    // The cap of 100 ends the loop if the bar stops moving short of 0. At 0.05 a call, going from
    // 1 to 0 takes 20.
    while (s.fraction > 0 && frames < 100) {
        EXPECT_TRUE(s.follow(0, 10));
        ++frames;
    }
    EXPECT_EQ(frames, 20) << "5 % of the bar a frame";
    // The last mix was made at fraction 0.05: 0.95 of red and 0.05 of green. Reaching 0 does not
    // mix again, so red stays at 0.95 and not 1.
    EXPECT_NEAR(s.tint[0], 0.95, 1e-12) << "the last tint mixed above 0 stays";
    EXPECT_FALSE(s.follow(0, 10)) << "nothing changed";
    // The target becomes 0.5, but one call moves the fraction a single step, from 0 to 0.05.
    EXPECT_TRUE(s.follow(5, 10));
    EXPECT_NEAR(s.fraction, 0.05, 1e-15);
    EXPECT_NEAR(s.tint[0], 0.95, 1e-12);  // mixed at the shown fraction, in RGB
    EXPECT_NEAR(s.tint[1], 0.05, 1e-12);
    // The call still counts as a frame: the fraction goes on from 0.05 to 0.1 towards the old
    // target of 0.5.
    s.follow(kNaN, 10);
    EXPECT_EQ(s.target, 0.5) << "not a number: the target stays";
    EXPECT_NEAR(s.fraction, 0.1, 1e-15);
    s.follow(30, 10);
    EXPECT_EQ(s.target, 1) << "clamped";
}

TEST(BarKind, JumpsWithoutSmoothingAndMixesAroundTheHue) {
    // Without hpt the fraction goes straight to value over maximum, 1 / 4 = 0.25. White over black
    // then makes each part of the tint equal to the fraction.
    Bar rgb(record({{"hcf", "#ffffff"}, {"hce", "#000000"}}));
    EXPECT_TRUE(rgb.s().follow(1, 4));
    EXPECT_EQ(rgb.s().fraction, 0.25);
    EXPECT_EQ(rgb.s().tint, (color::Triple{0.25, 0.25, 0.25}));
    EXPECT_TRUE(rgb.s().follow(3, 4));
    EXPECT_EQ(rgb.s().fraction, 0.75);

    Bar hue(record({{"hcf", "#ff0000"}, {"hce", "#0000ff"}, {"hct", 1.0}}));
    hue.s().follow(1, 2);
    // The expected tint comes from the colour functions themselves, chT on both ends first and
    // then hT at fraction 0.5. This pins down which mix hct selects, not the numbers of the mix.
    color::Triple full = {1, 0, 0}, empty = {0, 0, 1}, want{};
    color::chT(full, empty, 1);
    color::hT(want, full, empty, 0.5, true);
    EXPECT_EQ(hue.s().tint, want);
    EXPECT_NE(want, (color::Triple{0.5, 0, 0.5})) << "not the RGB mix";
}

TEST(BarKind, SourcesAreReadOnceWithTheirNamesInterned) {
    script::Program prog;
    // The two properties number their kinds differently: a save is 3 for the maximum in hpf but 2
    // for the value in hp. The one name in both must end up as the one id in the program.
    const auto r = readBarRecord(record({{"hpf", PropertyList{3.0, "best"}}, {"hp", PropertyList{2.0, "best"}}}), prog);
    script::NameId id = 0;
    ASSERT_TRUE(prog.exprs().lookUp("best", id));
    EXPECT_EQ(r->max.kind, BarRecord::Source::Kind::save) << "the maximum's 3";
    EXPECT_EQ(r->cur.kind, BarRecord::Source::Kind::save) << "the value's 2";
    EXPECT_EQ(r->max.name, id);
    const auto bad = readBarRecord(record({{"hpf", PropertyList{5.0, 1.0}}, {"hp", PropertyList{4.0, "x"}}}), prog);
    EXPECT_EQ(bad->max.kind, BarRecord::Source::Kind::none);
    EXPECT_EQ(bad->cur.kind, BarRecord::Source::Kind::none) << "the value has no kind 4";
    // The same leading 0 means a fixed number for the maximum and a counter for the value.
    const auto num = readBarRecord(record({{"hpf", PropertyList{0.0, 40.0}}, {"hp", PropertyList{0.0, 7.0}}}), prog);
    EXPECT_EQ(num->max.kind, BarRecord::Source::Kind::number);
    EXPECT_EQ(num->max.number, 40);
    EXPECT_EQ(num->cur.kind, BarRecord::Source::Kind::counter);
    EXPECT_EQ(num->cur.number, 7);
}

TEST(BarKind, DrawsTheFillInsideTheBorderTurnedAboutItsPosition) {
    // Full and empty colours are both red, so the fill's tint does not depend on the fraction.
    Bar bar(record({{"hbw", 3.0}, {"hbc", "#336699"}, {"hcf", "#ff0000"}, {"hce", "#ff0000"}}));
    BuiltinObject& o = bar.o;
    o.scx = 2;
    o.scy = 0.5;
    o.setAng(30);
    o.al = 0.5;
    bar.s().follow(1, 2);
    Batch b;
    o.render(b.batch);
    ASSERT_EQ(b.batch.instanceCount(), 2u);
    // Border t = min(3, 32, 8); the fill is half of 64 - 6 wide, 16 - 6 high, 3 pixels inside
    // the corner at (-32, -8): in units of its size, at (-1, -0.5).
    EXPECT_EQ(b.rec(0), (std::vector<float>{-1, 1, 1, 1, 100, 50, -1, -0.5f, 29, 10, 30, 0, 1, 0, 0, 0.5f}));
    // The border comes second, over the fill. The scaled box is 32 * 2 = 64 by 32 * 0.5 = 16, and
    // the corner at (-32, -8) is -0.5 of each size. The second float is the line width, and
    // #336699 is 0.2, 0.4, 0.6.
    EXPECT_EQ(b.rec(1), (std::vector<float>{-2, 3, 1, 1, 100, 50, -0.5f, -0.5f, 64, 16, 30, 0, 0.2f, 0.4f, 0.6f, 0.5f}));

    o.scx = -2;  // mirrored: the fill grows from the other end, the border keeps its width
    o.render(b.batch);
    ASSERT_EQ(b.batch.instanceCount(), 4u);
    // Only the width changes sign. An offset of -1 times -29 starts the fill at +29, and it runs
    // back to the centre.
    EXPECT_EQ(b.rec(2), (std::vector<float>{-1, 1, 1, 1, 100, 50, -1, -0.5f, -29, 10, 30, 0, 1, 0, 0, 0.5f}));
    EXPECT_EQ(b.rec(3)[1], 3);
}

TEST(BarKind, DrawsOnlyWhatItHas) {
    // The last column lists the expected shape ids in draw order. In the wide border case the box
    // is 32 * 0.25 = 8 across, so the border is cut to 4 and 8 - 2 * 4 leaves no room for a fill.
    const struct {
        const char* what;
        double hbw, fraction, scx;
        bool hidden;
        std::vector<float> shapes;
    } cases[] = {
        {"empty: the border", 2, 0, 1, false, {-2}},
        {"before the first value: the border", 2, -1, 1, false, {-2}},
        {"no border: the fill", 0, 0.5, 1, false, {-1}},
        {"a border wider than half the bar: the whole box", 40, 0.5, 0.25, false, {-2}},
        {"hidden", 2, 0.5, 1, true, {}},
        {"no width", 2, 0.5, 0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bar bar(record({{"hbw", c.hbw}}));
        bar.o.scx = c.scx;
        bar.o.hd = c.hidden;
        // Set directly, past follow, so that -1 and 0 can be tested as drawing states of their
        // own.
        bar.s().fraction = c.fraction;
        Batch b;
        bar.o.render(b.batch);
        std::vector<float> shapes;
        for (size_t i = 0; i < b.batch.instanceCount(); ++i) shapes.push_back(b.rec(i)[0]);
        EXPECT_EQ(shapes, c.shapes);
    }
}

TEST(BarKind, DrawsUnderItsBlendMode) {
    Bar bar(record({}));
    bar.o.bm = 3;
    bar.s().fraction = 1;
    Batch b;
    bar.o.render(b.batch);
    // A run is a mode and the first record it applies to, so mode 3 must be in force from record
    // 0. The last run going back to 0 keeps the mode from reaching later draws.
    EXPECT_EQ(b.batch.runs().front(), (SpriteBatch::Run{3, 0}));
    EXPECT_EQ(b.batch.runs().back().mode, 0);
}

TEST(NumberKind, TextsByFormat) {
    using script::Value;
    // Format 0 is the plain number text and ignores the digits. Format 1 rounds to the digits;
    // 1.005 gives 1.00 because the nearest double lies just below it. Format 2 is minutes and
    // seconds, cut to whole seconds, with minutes running past 59. Format 3 cuts towards zero, yet
    // 0.29 must give 29% although 0.29 * 100 is 28.999999999999996 in doubles.
    const struct {
        Value v;
        int format, digits;
        const char* text;
    } cases[] = {
        {Value::number(0.1 + 0.2), 0, 0, "0.30000000000000004"},
        {Value::number(-0.0), 0, 3, "0"},
        {Value::number(1e21), 0, 0, "1e+21"},
        {Value::boolean(true), 0, 0, "true"},
        {Value::number(2.5), 1, 0, "3"},
        {Value::number(1.005), 1, 2, "1.00"},
        {Value::boolean(true), 1, 1, "1.0"},
        {Value::number(75), 2, 0, "01:15"},
        {Value::number(75.9), 2, 0, "01:15"},
        {Value::number(5), 2, 0, "00:05"},
        {Value::number(3600), 2, 0, "60:00"},
        {Value::number(6000.5), 2, 0, "100:00"},
        {Value::number(-75), 2, 0, "-01:15"},
        {Value::number(kNaN), 2, 0, "NaN"},
        // Percent, as the page computes it (texts from Node).
        {Value::number(0.567), 3, 0, "56%"},
        {Value::number(0.5678), 3, 1, "56.7%"},
        {Value::number(0.5678), 3, 2, "56.78%"},
        {Value::number(1), 3, 0, "100%"},
        {Value::number(0.0049), 3, 0, "0%"},
        {Value::number(0.29), 3, 0, "29%"},
        {Value::number(-0.567), 3, 0, "-56%"},
        {Value::number(0.125), 3, 1, "12.5%"},
        {Value::number(1.0 / 3), 3, 3, "33.333%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The leading character shows that the text is appended and what was there is kept.
        std::string out = "<";
        appendNumberText(out, c.v, c.format, c.digits);
        EXPECT_EQ(out, std::string("<") + c.text);
    }
}

TEST(NumberKind, SettingsAreReadOnce) {
    using Source = NumberRecord::Source;
    script::Program prog;
    // The list's first entry picks the source and the second is its argument. An argument out of
    // range, of the wrong type or absent gives none.
    const struct {
        PropertyValue sh;
        Source source;
    } sources[] = {
        {PropertyList{0.0, 12.0}, Source::counter},
        {PropertyList{0.0, 10000.0}, Source::none},  // no such Counter
        {PropertyList{1.0, "best"}, Source::save},
        {PropertyList{2.0, "best"}, Source::instance},
        {PropertyList{3.0, 2.0}, Source::player},
        {PropertyList{3.0, 3.0}, Source::none},
        {PropertyList{4.0, "best"}, Source::room},
        {PropertyList{5.0, PropertyList{1.0, 2.0, 3.0}}, Source::expression},
        {PropertyList{6.0, 1.0}, Source::none},
        {PropertyList{1.0, 4.0}, Source::none},  // a name that is no text
        {PropertyList{0.0}, Source::none},
    };
    for (const auto& c : sources) EXPECT_EQ(readNumberRecord(record({{"sh", c.sh}}), prog)->source, c.source);
    // Sources that come out as none are not reported as problems. The list also has to be empty
    // here for the count of 1 below to belong to the malformed expression.
    EXPECT_TRUE(prog.problems().empty());
    readNumberRecord(record({{"sh", PropertyList{5.0, PropertyList{23.0}}}}), prog);
    EXPECT_EQ(prog.problems().size(), 1u) << "a malformed expression is reported";

    // Digits are cut to a whole number and held to 0..100, and are 0 when absent. An unknown
    // format falls back to 0 but keeps its digits.
    const struct {
        PropertyValue fm;
        int format, digits;
    } formats[] = {
        {PropertyList{1.0, 2.0}, 1, 2},
        {PropertyList{1.0, 2.9}, 1, 2},
        {PropertyList{1.0, 101.0}, 1, 100},  // the page would throw; the display keeps to 0..100
        {PropertyList{3.0, -1.0}, 3, 0},
        {PropertyList{4.0, 1.0}, 0, 1},
        {PropertyList{2.0}, 2, 0},
    };
    for (const auto& c : formats) {
        const auto r = readNumberRecord(record({{"fm", c.fm}}), prog);
        EXPECT_EQ(r->format, c.format);
        EXPECT_EQ(r->digits, c.digits);
    }
}

// A display whose sheet has '1', '2' and '%' (frames 0 to 2, 6, 8 and 10 wide) and a '-' that
// has a width but no frame.
struct Display {
    // The object points to this sheet and to upd, so a Display stays where it was built, like a
    // Bar.
    PoolSprite sheet;
    BuiltinObject o{64, 200, 100, 11};
    bool upd = false;
    explicit Display(const PropertyRecord& add, int align) {
        sheet.info.frames = {1, 2, 3};
        const auto widths = record({{"1", 6.0}, {"2", 8.0}, {"%", 10.0}, {"-", 4.0}});
        // The entry with two characters, 12, must not act as a glyph: the text 12 still measures 6
        // + 8 and draws two records.
        sheet.glyphs = readGlyphSheet(record({{"1", 0.0}, {"2", 1.0}, {"%", 2.0}, {"12", 0.0}}), &widths);
        o.setSprite(&sheet);
        o.align = align;
        o.sprY = 5;
        o.layerUpd = &upd;
        script::Program prog;
        o.ks = std::make_unique<NumberState>(readNumberRecord(add, prog));
    }
    const NumberState& s() { return o.state<NumberState>(); }
};

TEST(NumberKind, AnchorsByAlignment) {
    // The width is the sum of the glyph widths, so 121 is 6 + 8 + 6 = 20. The '-' counts its 4
    // although it has no frame.
    const struct {
        int align, format;
        double v;
        const char* text;
        double sprX;
    } cases[] = {
        {0, 0, 12, "12", 0},
        {1, 0, 12, "12", 0},        // k = 0: left
        {2, 0, 12, "12", 7 + 1},    // k = 1: half of 14, plus the stroke
        {2, 0, 121, "121", 10 + 1}, // half of 20
        {2, 0, -1, "-1", 5 + 1},    // half of 10
        {3, 3, 0.12, "12%", 24 + 2},  // k = 2: all of 24, plus twice the stroke
        {4, 0, 12, "12", 7 + 1},    // k = 3: bit 0 first
        {5, 0, 12, "12", 0},        // k = 4: vertical only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Display d(record({{"fm", PropertyList{double(c.format), 0.0}}, {"fst", 1.0}}), c.align);
        // A value no case expects, so an anchor of 0 proves that showNumber wrote it.
        d.o.sprX = 99;
        EXPECT_TRUE(showNumber(d.o, script::Value::number(c.v)));
        EXPECT_EQ(d.s().text, c.text);
        EXPECT_EQ(d.o.sprX, c.sprX);
    }
}

TEST(NumberKind, RedrawsOnlyWhenTheTextChanges) {
    Display d(record({{"fm", PropertyList{1.0, 0.0}}}), 0);
    EXPECT_TRUE(showNumber(d.o, script::Value::number(12)));
    EXPECT_TRUE(d.upd);
    // showNumber only raises the flag, so it is cleared by hand to see whether the next calls
    // raise it again.
    d.upd = false;
    EXPECT_FALSE(showNumber(d.o, script::Value::number(12)));
    EXPECT_FALSE(showNumber(d.o, script::Value::number(12.2))) << "a new value, the same text";
    EXPECT_FALSE(d.upd);
    // 21 is as wide as 12, so it is the text and not the size that decides on a redraw.
    EXPECT_TRUE(showNumber(d.o, script::Value::number(21)));
    EXPECT_EQ(d.s().text, "21");
    EXPECT_TRUE(d.upd);
}

TEST(NumberKind, DrawsEachCharactersFrameAlongThePen) {
    Display d(record({}), 0);
    showNumber(d.o, script::Value::number(-12));  // "-12": the '-' has no frame
    // Set after showNumber, which places the anchor itself and would overwrite it.
    d.o.sprX = 3;
    d.o.scx = 2;
    d.o.setAng(90);
    d.o.al = 0.5;
    d.o.rgb = {1, 0.5, 0.25};
    Batch b;
    d.o.render(b.batch);
    ASSERT_EQ(b.batch.instanceCount(), 2u);
    // '1' (frame id 1) with the pen at -3 + 4, '2' (frame id 2) 6 further on.
    EXPECT_EQ(b.rec(0), (std::vector<float>{8, 0, 8, 8, 200, 100, 1, -5, 2, 1, 90, 0, 1, 0.5f, 0.25f, 0.5f}));
    // The '-' moves the pen by 4 without a record, so '1' starts at 1 and '2' at 1 + 6 = 7. These
    // offsets are unscaled; the scale of 2 and the angle are separate floats in the record.
    EXPECT_EQ(b.rec(1), (std::vector<float>{16, 0, 8, 8, 200, 100, 7, -5, 2, 1, 90, 0, 1, 0.5f, 0.25f, 0.5f}));

    d.o.bm = 2;
    d.o.render(b.batch);
    const auto& runs = b.batch.runs();
    // Guards the index below, which would wrap around with fewer than two runs.
    ASSERT_GE(runs.size(), 2u);
    // One blend run covers both glyphs: mode 2 starts at record 2, and mode 0 is back from record
    // 4.
    EXPECT_EQ(runs[runs.size() - 2], (SpriteBatch::Run{2, 2}));
    EXPECT_EQ(runs.back(), (SpriteBatch::Run{0, 4}));
    d.o.hd = true;
    d.o.render(b.batch);
    d.o.hd = false;
    d.o.scy = 0;
    d.o.render(b.batch);
    EXPECT_EQ(b.batch.instanceCount(), 4u) << "nothing hidden or without height";
    Display blank(record({}), 0);
    blank.o.render(b.batch);
    EXPECT_EQ(b.batch.instanceCount(), 4u) << "no text yet";
}

}  // namespace
}  // namespace ztr
