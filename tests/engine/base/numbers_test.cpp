// The same table (tests/fixtures/numbers.json) is checked in the wasm build by the browser
// tests, so both builds are held to identical bits.
#include "base/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/fixture.h"

namespace {

// EXPECT_EQ treats 0.0 and -0.0 as equal, so this table fixes values only; the sign of zero is
// left to the bit comparison in the next test.
TEST(Numbers, RoundHalfUpTable) {
    auto doc = ztr::test::jsonFixture("numbers.json");
    for (const auto& c : doc["round"].GetArray()) {
        double in = c[0].GetDouble(), want = c[1].GetDouble();
        EXPECT_EQ(ztr::roundHalfUp(in), want) << "round(" << in << ")";
    }
}

// Bit for bit what the plain formula over std::floor gives, signed zeros included, at the
// edges (halves, the largest fractional doubles, huge values, NaN) and over random doubles
// of every size.
TEST(Numbers, RoundHalfUpMatchesFloorFormulaBitForBit) {
    // The reference compares the fraction instead of flooring v + 0.5: for 0.49999999999999994
    // that sum rounds up to 1, while here the fraction stays below 0.5 and gives 0. Halves go up
    // on both sides of zero: -2.5 floors to -3, the difference is 0.5, so the result is -2.
    auto plain = [](double v) {
        double f = std::floor(v);
        return (v - f >= 0.5) ? f + 1.0 : f;
    };
    // Comparing representations tells -0.0 from 0.0, which == would not.
    auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double tiny = std::numeric_limits<double>::denorm_min();
    // 4503599627370495.5 is 2^52 - 0.5, the last double with a fraction. For the infinities v - f
    // is NaN, the comparison is false and the floor itself is returned.
    std::vector<double> cases = {0.0, -0.0, 0.5, -0.5, 0.49999999999999994,
                                 -0.49999999999999994, 1.5, -1.5, 2.5, -2.5, 0.3, -0.3, -1.0,
                                 -0.9999999999999999, 4503599627370495.5, -4503599627370495.5,
                                 4503599627370496.0, -4503599627370497.0, 9007199254740993.0,
                                 1e300, -1e300, inf, -inf, tiny, -tiny};
    std::mt19937_64 rng(99);
    for (int i = 0; i < 200000; ++i) {
        double m = std::uniform_real_distribution<double>(-1, 1)(rng);
        // The exponent runs from -10 to 59, so the values reach past 2^52, where doubles are
        // already whole. The remainder is cast to int before 10 is taken off, otherwise the
        // unsigned subtraction would wrap.
        cases.push_back(std::ldexp(m, static_cast<int>(rng() % 70) - 10));
    }
    for (double v : cases) EXPECT_EQ(bits(ztr::roundHalfUp(v)), bits(plain(v))) << v;
    // NaN stays out of the bit comparison because only its being NaN matters here, not its
    // payload.
    EXPECT_TRUE(std::isnan(ztr::roundHalfUp(std::nan(""))));
}

TEST(Numbers, SeededSequenceMatchesRecordedDraws) {
    auto doc = ztr::test::jsonFixture("numbers.json");
    // One generator runs through all the draws, so their order in the fixture matters. Checking
    // the seed after each draw shows the first step that diverges.
    ztr::SeededRandom r;
    r.seed = doc["rand"]["start"].GetUint();
    for (const auto& d : doc["rand"]["draws"].GetArray()) {
        double v = r.rand(d["a"].GetDouble(), d["b"].GetDouble());
        EXPECT_EQ(v, d["value"].GetDouble());
        EXPECT_EQ(r.seed, d["seed"].GetUint());
    }
}

TEST(Numbers, SeedWrapsModulo2To32) {
    auto doc = ztr::test::jsonFixture("numbers.json");
    const auto& f = doc["randFrom"];
    ztr::SeededRandom r;
    r.seed = f["start"].GetUint();
    EXPECT_EQ(r.rand(f["a"].GetDouble(), f["b"].GetDouble()), f["value"].GetDouble());
    EXPECT_EQ(r.seed, f["seed"].GetUint());
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Same value, same sign of zero, or both NaN.
bool same(double a, double b) {
    // NaN needs its own branch since it never equals itself.
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

TEST(Numbers, ClampFollowsThePageIncludingNaNAndSignedZeros) {
    // Rows are value, lo, hi, result. A zero equal to a bound takes the bound's sign: -0.0 with lo
    // 0 gives 0.0.
    const double cases[][4] = {
        {5, 0, 3, 3}, {-5, 0, 3, 0}, {2, 0, 3, 2}, {kNaN, 0, 1, kNaN}, {0.5, kNaN, 1, kNaN},
        {1, 2, 0, 2},  // lo above hi: lo
        {-0.0, 0, 1, 0}, {0, -1, -0.0, -0.0}, {kInf, 0, 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(same(ztr::mM(c[0], c[1], c[2]), c[3]))
            << "mM(" << c[0] << ", " << c[1] << ", " << c[2] << ")";
}

TEST(Numbers, DirectionRule) {
    // Rows are x, y, degrees, with y growing downwards: (0, -1) is 90 and (0, 1) is 270.
    const double cases[][3] = {
        {0, 0, 0},      {1, 0, 0},      {0, -1, 90},   {-1, 0, 180},     {0, 1, 270},
        {1, -1, 45},    {-1, -1, 135},  {-1, 1, 225},  {1, 1, 315},      {-0.0, 1, 270},
        {-0.0, -1, 90}, {-0.0, -0.0, 0}, {-1, -0.0, 180}, {1, -0.0, 0},
        {1, 1e-300, 0},  // just below 360 rounds to 360, which must wrap to 0
        {2, -2 * 0.57735026918962573, 30},
        {kInf, 1, 0},   {1, kNaN, kNaN},
    };
    for (const auto& c : cases) {
        double d = ztr::dir(c[0], c[1]);
        EXPECT_TRUE(same(d, c[2]) || std::fabs(d - c[2]) < 1e-12)
            << "dir(" << c[0] << ", " << c[1] << ") = " << d;
        // The tolerance above would let a result such as -1e-13 pass for 0; this holds the range
        // to 0 up to but excluding 360.
        if (!std::isnan(d)) EXPECT_TRUE(d >= 0 && d < 360) << d;
    }
}

TEST(Numbers, DistanceDoesNotOverflow) {
    // Squaring 3e300 directly would give infinity, so the second case needs a method that avoids
    // it.
    EXPECT_EQ(ztr::dis(3, 4), 5);
    EXPECT_EQ(ztr::dis(-3e300, 4e300), 5e300);
    EXPECT_EQ(ztr::dis(0, -2), 2);
}

TEST(Numbers, ComparisonByOperatorNumber) {
    // Rows are left operand, operator number, right operand, expected truth. Numbers such as -1,
    // 0.5 or NaN match no operator and give false even for equal operands.
    const double cases[][4] = {
        {1, 0, 1, 1}, {2, 1, 1, 1}, {1, 2, 2, 1}, {2, 3, 2, 1}, {3, 4, 2, 0}, {1, 5, 2, 1},
        {1, 6, 2, 0}, {1, -1, 1, 0}, {1, 0.5, 1, 0}, {kNaN, 0, kNaN, 0}, {kNaN, 5, kNaN, 1},
        {1, kNaN, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ztr::comp(c[0], c[1], c[2]), c[3] != 0) << c[0] << " op" << c[1] << " " << c[2];
}

TEST(Numbers, SnapFloorsToTheGrid) {
    // Negative values go down, not towards zero: -1 on a grid of 32 is -32.
    const double cases[][3] = {
        {-1, 32, -32}, {65, 32, 64}, {64, 32, 64}, {0.5, 0.25, 0.5}, {-0.1, 0.25, -0.25},
    };
    for (const auto& c : cases) EXPECT_EQ(ztr::snap(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

TEST(Numbers, IdentifierAlphabet) {
    struct Case {
        double n;
        int width;
        const char* fill;
        const char* want;
    };
    // Width is a minimum: 4096 at width 2 keeps its three digits. The fill repeats and is cut to
    // fit, so "ab" before one digit at width 4 gives "aba5". For 100.5 the remainder 36.5 gives A
    // and the quotient 1.57 gives 1.
    const Case cases[] = {
        {0, 0, "0", "0"},       {0.5, 0, "0", "0"},       {-5, 0, "0", "0"},     {kNaN, 0, "0", "0"},
        {kInf, 0, "0", "0"},    {9, 0, "0", "9"},         {36, 0, "0", "A"},     {63, 0, "0", ")"},
        {64, 0, "0", "10"},     {4095, 0, "0", "))"},     {4096, 0, "0", "100"},
        {100.5, 0, "0", "1A"},  // digits from the unfloored quotients
        {5, 3, "0", "005"},     {5, 4, "ab", "aba5"},     {4096, 2, "0", "100"},  {7, 3, "", "7"},
    };
    for (const auto& c : cases) EXPECT_EQ(ztr::id(c.n, c.width, c.fill), c.want) << c.n;
    // A repeated character in the alphabet would fail here, as one lookup cannot return two
    // indices.
    for (size_t i = 0; i < ztr::kIdAlphabet.size(); ++i)
        EXPECT_EQ(ztr::idValue(ztr::kIdAlphabet[i]), static_cast<int>(i));
    EXPECT_EQ(ztr::kIdAlphabet.size(), 64u);
    EXPECT_EQ(ztr::idValue('A'), 36);
    EXPECT_EQ(ztr::idValue('#'), -1);
    // The terminating NUL must not count as a 65th digit.
    EXPECT_EQ(ztr::idValue('\0'), -1);
}

}  // namespace
