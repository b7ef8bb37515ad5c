// The page's toFixed and String(v) as number displays write them. Every expected text below is
// what Node printed for the same double and digits.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "data/text.h"

namespace ztr::data {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FixedText, MatchesThePagesToFixed) {
    const struct {
        double v;
        int digits;
        const char* text;
    } cases[] = {
        {-0.0, 0, "0"},
        {-0.0, 2, "0.00"},
        {-0.0001, 2, "-0.00"},  // below zero: the sign stays
        {1e-7, 0, "0"},
        {1e-7, 10, "0.0000001000"},
        {0.000001, 7, "0.0000010"},
        {5e-324, 0, "0"},
        {5e-324, 100, "0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"},
        {0.1 + 0.2, 2, "0.30"},
        {0.1 + 0.2, 20, "0.30000000000000004441"},
        // Exact ties go away from zero.
        {0.5, 0, "1"},
        {1.5, 0, "2"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {9.5, 0, "10"},
        {0.125, 2, "0.13"},
        {0.375, 2, "0.38"},
        // Decimal-looking ties are decided by the double's exact value.
        {1.005, 2, "1.00"},   // 1.00499999999999989...
        {1.45, 1, "1.4"},     // 1.44999999999999995...
        {4.35, 1, "4.3"},     // 4.34999999999999964...
        {8.345, 2, "8.35"},   // 8.34500000000000063...
        {0.05, 1, "0.1"},     // 0.05000000000000000277...
        {99.995, 2, "100.00"},  // carries into a new digit
        {123.456, 0, "123"},
        // Every digit of the double, up to 100 places and 21 whole digits.
        {1234.5678, 100, "1234.5678000000000338332029059529304504394531250000000000000000000000000000000000000000000000000000000000"},
        {1e20, 3, "100000000000000000000.000"},
        {123456789012345680000.0, 0, "123456789012345683968"},
        {9.999999999999999e20, 2, "999999999999999868928.00"},
        // From 1e21 on, and for what is not finite, the String(v) form.
        {1e21, 2, "1e+21"},
        {-1e21, 2, "-1e+21"},
        {kNaN, 2, "NaN"},
        {kInf, 1, "Infinity"},
        {-kInf, 0, "-Infinity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " digits " + std::to_string(c.digits));
        EXPECT_EQ(toFixedJs(c.v, c.digits), c.text);
    }
}

TEST(FixedText, DigitsOutsideTheRangeAreClamped) {
    EXPECT_EQ(toFixedJs(2.5, -3), "3");
    EXPECT_EQ(toFixedJs(0.25, 1000), toFixedJs(0.25, 100));
    EXPECT_EQ(toFixedJs(0.25, 1000).size(), 102u);
}

TEST(FixedText, AppendingKeepsWhatIsThere) {
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {-0.0, "0"},
        {1e-7, "1e-7"},
        {1e-6, "0.000001"},
        {1e21, "1e+21"},
        {123456789012345680000.0, "123456789012345680000"},
        {5e-324, "5e-324"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-1234.5, "-1234.5"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-kInf, "-Infinity"},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        appendNumberJs(out, c.v);
        EXPECT_EQ(out, std::string("x") + c.text);
        EXPECT_EQ(formatNumberJs(c.v), c.text);
        out = "y";
        appendFixedJs(out, c.v, 1);
        EXPECT_EQ(out, "y" + toFixedJs(c.v, 1));
    }
}

}  // namespace
}  // namespace ztr::data
