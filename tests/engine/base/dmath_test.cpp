// The deterministic math module: exact values at the angles games use, accuracy against the C
// library (within 1 ulp), and the recorded bit table that the wasm build must also reproduce
// (tests/e2e/dmath.test.js runs the same table in Chromium).
//
// Regenerate the table after a deliberate change of results:
//   ZTR_REWRITE_DMATH=1 build/tests/engine_tests --gtest_filter='DMath.RecordedTable'
// and say in the commit message why the bits changed.
#include "base/dmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/dmath_table.h"
#include "base/numbers.h"
#include "engine/fixture.h"

namespace {

namespace dm = ztr::dm;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kClosestToPio2 = 0x1.6ac5b262ca1ffp+849;  // 6381956970095103 * 2^797
constexpr long double kPiL = 3.141592653589793238462643383279502884L;

uint64_t bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

double fromBits(uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// Distance in representable doubles (0 for two NaNs, huge for NaN against a number).
uint64_t ulps(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : UINT64_MAX;
    auto ordered = [](double v) {
        int64_t i = static_cast<int64_t>(bits(v));
        return i < 0 ? std::numeric_limits<int64_t>::min() - i : i;
    };
    int64_t x = ordered(a), y = ordered(b);
    return x > y ? static_cast<uint64_t>(x - y) : static_cast<uint64_t>(y - x);
}

// Deterministic generator for the sweeps and the recorded table.
struct SplitMix {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
    double in(double a, double b) { return a + (b - a) * unit(); }
    // Any finite double with a uniformly chosen exponent in [lo, hi].
    double logUniform(int lo, int hi) {
        int e = lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1));
        double m = 1 + unit();
        return std::ldexp(m, e) * ((next() & 1) ? -1 : 1);
    }
};

// ---- references: the C library, in long double for the degree-based functions ----------

long double degToRadL(long double d) { return d * (kPiL / 180); }

// Exact reduction to 90 * q + t, then the long double library on t: a reference that is
// exact at multiples of 90 as ours is.
long double refTrigDeg(double d, int which) {  // 0 sin, 1 cos, 2 tan
    double r = std::fmod(d, 360.0);
    double q = std::nearbyint(r / 90);
    long double t = degToRadL(r - q * 90);
    int n = static_cast<int>(q) & 3;
    long double s = sinl(t), c = cosl(t);
    long double sn[4] = {s, c, -s, -c}, cs[4] = {c, -s, -c, s};
    if (which == 0) return sn[n];
    if (which == 1) return cs[n];
    if (t == 0 && (n & 1)) return INFINITY;  // tan at odd multiples of 90: our convention
    return sn[n] / cs[n];
}

struct Checked {
    const char* name;
    std::function<double(double, double)> ours;
    std::function<double(double, double)> ref;
};

std::vector<Checked> checkedFunctions() {
    auto deg = [](long double rad) { return static_cast<double>(rad * (180 / kPiL)); };
    return {
        {"sinDeg", [](double a, double) { return dm::sinDeg(a); },
         [](double a, double) { return static_cast<double>(refTrigDeg(a, 0)); }},
        {"cosDeg", [](double a, double) { return dm::cosDeg(a); },
         [](double a, double) { return static_cast<double>(refTrigDeg(a, 1)); }},
        {"tanDeg", [](double a, double) { return dm::tanDeg(a); },
         [](double a, double) { return static_cast<double>(refTrigDeg(a, 2)); }},
        {"asinDeg", [](double a, double) { return dm::asinDeg(a); },
         [=](double a, double) { return deg(asinl(a)); }},
        {"acosDeg", [](double a, double) { return dm::acosDeg(a); },
         [=](double a, double) { return deg(acosl(a)); }},
        {"atanDeg", [](double a, double) { return dm::atanDeg(a); },
         [=](double a, double) { return deg(atanl(a)); }},
        {"atan2Deg", [](double a, double b) { return dm::atan2Deg(a, b); },
         [=](double a, double b) { return deg(atan2l(a, b)); }},
        {"sin", [](double a, double) { return dm::sin(a); }, [](double a, double) { return std::sin(a); }},
        {"cos", [](double a, double) { return dm::cos(a); }, [](double a, double) { return std::cos(a); }},
        {"atan", [](double a, double) { return dm::atan(a); }, [](double a, double) { return std::atan(a); }},
        {"atan2", [](double a, double b) { return dm::atan2(a, b); },
         [](double a, double b) { return std::atan2(a, b); }},
        {"exp", [](double a, double) { return dm::exp(a); }, [](double a, double) { return std::exp(a); }},
        {"log", [](double a, double) { return dm::log(a); }, [](double a, double) { return std::log(a); }},
        {"pow", [](double a, double b) { return dm::pow(a, b); },
         [](double a, double b) { return std::pow(a, b); }},
        {"sqrt", [](double a, double) { return dm::sqrt(a); }, [](double a, double) { return std::sqrt(a); }},
        {"hypot", [](double a, double b) { return dm::hypot(a, b); },
         [](double a, double b) { return std::hypot(a, b); }},
    };
}

// ---- the inputs: edge cases of every kind, then ranges that games use --------------------

struct Case {
    double a, b;
};

const double kEdges[] = {0.0,
                         -0.0,
                         kInf,
                         -kInf,
                         kNaN,
                         fromBits(0x7ff0000000000001ULL),
                         fromBits(0xfff8000000000123ULL),
                         0x1p-1074,
                         -0x1p-1074,
                         0x0.fffffffffffffp-1022,
                         0x1p-1022,
                         -0x1p-1022,
                         0x1.fffffffffffffp+1023,
                         -0x1.fffffffffffffp+1023,
                         1.0,
                         -1.0,
                         0.5,
                         -0.5,
                         2.0,
                         -2.0,
                         0x1.0000000000001p0,
                         0x1.fffffffffffffp-1,
                         1e-300,
                         1e300,
                         3.0,
                         -3.0,
                         10.0};

std::vector<Case> casesFor(const std::string& name, SplitMix& g, int randomCount) {
    std::vector<Case> c;
    auto one = [&](double a) { c.push_back({a, 0}); };
    bool binary = dm::findFunction(name)->arity == 2;
    if (binary) {
        // Every pair of a smaller edge set: signs, zeros, infinities, NaN, extremes.
        const double pairs[] = {0.0,  -0.0, kInf, -kInf, kNaN,    0x1p-1074, 1.0,
                                -1.0, 0.5,  -2.0, 1e300, -1e-300, 3.0};
        for (double a : pairs)
            for (double b : pairs) c.push_back({a, b});
    } else {
        for (double a : kEdges) one(a);
    }
    if (name == "sinDeg" || name == "cosDeg" || name == "tanDeg") {
        for (int k = -48; k <= 48; ++k) one(k * 15.0);
        for (int k = -8; k <= 8; ++k) {
            one(std::nextafter(k * 90.0, kInf));
            one(std::nextafter(k * 90.0, -kInf));
            one(k * 90.0 + 45);
        }
        for (double big : {1e15, 0x1p53, 0x1p53 + 2, 1e22, 1e300, -7.5e200, 360.0 * 0x1p60 + 0x1p10})
            one(big);
        for (int i = 0; i < randomCount; ++i) one(g.in(-720, 720));
        for (int i = 0; i < randomCount / 4; ++i) one(g.logUniform(-30, 1000));
    } else if (name == "sin" || name == "cos") {
        for (int k = -20; k <= 20; ++k) one(k * 0x1.921fb54442d18p0);
        for (double big :
             {1e6, 0x1p19, 0x1p19 - 0.5, 1e15, 1e22, 1e300, kClosestToPio2, 0x1.921fb54442d18p+1023})
            one(big), one(-big);
        for (int i = 0; i < randomCount; ++i) one(g.in(-10, 10));
        for (int i = 0; i < randomCount / 4; ++i) one(g.in(-1e6, 1e6));
        for (int i = 0; i < randomCount / 4; ++i) one(g.logUniform(-1074, 1023));
    } else if (name == "atanDeg" || name == "atan") {
        for (double v : {0.125, 0.375, 0.5, 0.9375, 1.0625, 0x1p27, 0x1p60, 0x1p61, 1e-8, 0x1p-27,
                         0x1.0000000000001p-27, 0x1.fffffffffffffp-28})
            one(v), one(-v);
        for (int i = 0; i < randomCount; ++i) one(g.in(-4, 4));
        for (int i = 0; i < randomCount / 2; ++i) one(g.logUniform(-1074, 1023));
    } else if (name == "asinDeg" || name == "acosDeg") {
        for (int k = 1; k <= 8; ++k) one(1 - k * 0x1p-53), one(-1 + k * 0x1p-53);
        for (double v : {0.5, -0.5, 0x1.0000000000001p-1, 0x1.fffffffffffffp-2, 0.8660254037844386,
                         0.7071067811865476, 1e-20, 0x1p-27})
            one(v), one(-v);
        for (int i = 0; i < randomCount; ++i) one(g.in(-1, 1));
        for (int i = 0; i < randomCount / 4; ++i) one(g.logUniform(-1074, -1));
    } else if (name == "atan2Deg" || name == "atan2" || name == "dir") {
        for (int i = 0; i < randomCount; ++i) c.push_back({g.in(-1000, 1000), g.in(-1000, 1000)});
        for (int i = 0; i < randomCount / 2; ++i)
            c.push_back({g.logUniform(-1074, 1023), g.logUniform(-1074, 1023)});
        for (int i = 0; i < randomCount / 4; ++i) {
            double y = g.logUniform(-60, 60);
            c.push_back({y, std::ldexp(g.in(-2, 2), std::ilogb(y) + static_cast<int>(g.next() % 130) - 65)});
        }
    } else if (name == "exp") {
        for (double v : {709.782712893384, 709.7827128933841, 710.0, -708.3964185322641, -708.4,
                         -745.1332191019411, -745.1332191019412, -744.5, 0x1p-54, -0x1p-54, 0x1p-53,
                         0.34657359027997264, -0.34657359027997264, 1e-10})
            one(v);
        for (int i = 0; i < randomCount; ++i) one(g.in(-20, 20));
        for (int i = 0; i < randomCount / 2; ++i) one(g.in(-746, 710));
    } else if (name == "log") {
        for (int k = 1; k <= 8; ++k) one(1 + k * 0x1p-52), one(1 - k * 0x1p-53);
        for (double v : {0x1.6a09e667f3bcdp+0, 0x1.6a09e667f3bccp+0, 0x1.6a09e667f3bcep+0, 2.718281828459045,
                         0x1p-1074, 0x1p-1060, 0x1.23456p-1050})
            one(v);
        for (int i = 0; i < randomCount; ++i) one(g.in(0, 4));
        for (int i = 0; i < randomCount / 2; ++i) one(std::fabs(g.logUniform(-1074, 1023)));
    } else if (name == "pow") {
        for (int i = 0; i < randomCount; ++i) c.push_back({g.in(0, 10), g.in(-30, 30)});
        for (int i = 0; i < randomCount / 4; ++i) c.push_back({-g.in(0, 10), std::floor(g.in(-40, 40))});
        for (int i = 0; i < randomCount / 4; ++i) {
            // Large results: |y log x| up to ~740 (overflow and underflow edges included).
            double x = std::fabs(g.logUniform(-20, 20));
            double target = g.in(-745, 710);
            c.push_back(
                {x, x == 1 ? 3 : target / dm::log(x)});  // ours: inputs must not depend on the C library
        }
        for (double v : {0x1p52, 0x1p53, 1e300, -1e300}) c.push_back({1 + 0x1p-52, v});
        c.push_back({2, 0.5});
        c.push_back({2, -1074});
        c.push_back({2, -1075});
        c.push_back({2, 1023});
        c.push_back({2, 1024});
        c.push_back({10, 308});
        c.push_back({-8, 1.0 / 3});
    } else if (name == "hypot" || name == "dis") {
        for (int i = 0; i < randomCount; ++i) c.push_back({g.in(-1000, 1000), g.in(-1000, 1000)});
        for (int i = 0; i < randomCount / 2; ++i)
            c.push_back({g.logUniform(-1074, 1023), g.logUniform(-1074, 1023)});
        c.push_back({3, 4});
        c.push_back({0x1p1023, 0x1p1023});
        c.push_back({0x1p-1074, 0x1p-1074});
        c.push_back({1, 0x1p-27});
        c.push_back({1, 0x1p-26});
    } else if (name == "sqrt") {
        for (int i = 0; i < randomCount / 4; ++i) one(std::fabs(g.logUniform(-1074, 1023)));
    }
    return c;
}

// ---- exact values -------------------------------------------------------------------------

struct Exact {
    const char* name;
    double a, b, want;
};

TEST(DMath, ExactValuesAndSpecialOperands) {
    const Exact table[] = {
        {"sinDeg", 0, 0, 0},
        {"sinDeg", 30, 0, 0.5},
        {"sinDeg", 90, 0, 1},
        {"sinDeg", 150, 0, 0.5},
        {"sinDeg", 180, 0, 0},
        {"sinDeg", -30, 0, -0.5},
        {"sinDeg", 270, 0, -1},
        {"sinDeg", 360, 0, 0},
        {"sinDeg", -180, 0, 0},
        {"sinDeg", 390, 0, 0.5},
        {"sinDeg", -0.0, 0, -0.0},
        {"sinDeg", 7200, 0, 0},
        {"cosDeg", 0, 0, 1},
        {"cosDeg", 60, 0, 0.5},
        {"cosDeg", 90, 0, 0},
        {"cosDeg", 180, 0, -1},
        {"cosDeg", 270, 0, 0},
        {"cosDeg", -120, 0, -0.5},
        {"tanDeg", 45, 0, 1},
        {"tanDeg", 135, 0, -1},
        {"tanDeg", -45, 0, -1},
        {"tanDeg", 0, 0, 0},
        {"tanDeg", 180, 0, 0},
        {"tanDeg", 90, 0, kInf},
        {"tanDeg", -90, 0, kInf},
        {"asinDeg", 0.5, 0, 30},
        {"asinDeg", -1, 0, -90},
        {"asinDeg", 1, 0, 90},
        {"acosDeg", 0.5, 0, 60},
        {"acosDeg", -1, 0, 180},
        {"acosDeg", 0, 0, 90},
        {"acosDeg", 1, 0, 0},
        {"acosDeg", -0.5, 0, 120},
        {"atanDeg", 1, 0, 45},
        {"atanDeg", -1, 0, -45},
        {"atanDeg", kInf, 0, 90},
        {"atan2Deg", 1, -1, 135},
        {"atan2Deg", -1, -1, -135},
        {"atan2Deg", 0.0, -1, 180},
        {"atan2Deg", -0.0, -1, -180},
        {"atan2Deg", -0.0, 1, -0.0},
        {"atan2Deg", 1, 0, 90},
        {"atan2Deg", kInf, -kInf, 135},
        {"atan2Deg", 0.0, -0.0, 180},
        {"exp", 0, 0, 1},
        {"log", 1, 0, 0},
        {"pow", 2, 10, 1024},
        {"pow", 4, 0.5, 2},
        {"pow", -2, 3, -8},
        {"pow", kNaN, 0, 1},
        {"pow", 1, kNaN, 1},
        {"pow", -1, kInf, 1},
        {"pow", -0.0, -3, -kInf},
        {"pow", -8, 1.0 / 3, kNaN},
        {"pow", 10, -2, 0.01},
        {"hypot", 3, 4, 5},
        {"hypot", kNaN, kInf, kInf},
        {"sqrt", -0.0, 0, -0.0},
        {"sqrt", -1, 0, kNaN},
        {"sin", -0.0, 0, -0.0},
        // The double closest to a multiple of pi/2; the C library's cos is 8 ulps off there
        // (the value is from 3000-bit arithmetic), so the sweep below skips it.
        {"cos", kClosestToPio2, 0, -0x1.14ae72e6ba22fp-61},
        {"sin", kClosestToPio2, 0, 1},
        {"cos", 0, 0, 1},
        {"atan", -0.0, 0, -0.0},
    };
    for (const auto& e : table) {
        const auto* f = dm::findFunction(e.name);
        ASSERT_NE(f, nullptr) << e.name;
        double got = f->arity == 1 ? f->unary(e.a) : f->binary(e.a, e.b);
        EXPECT_EQ(bits(got), bits(e.want)) << e.name << "(" << e.a << ", " << e.b << ") = " << got;
    }
}

TEST(DMath, SinCosDegGivesTheSameBitsAsSinDegAndCosDeg) {
    SplitMix g{9};
    for (const Case& c : casesFor("sinDeg", g, 2000)) {
        double s, co;
        dm::sinCosDeg(c.a, s, co);
        EXPECT_EQ(bits(s), bits(dm::sinDeg(c.a))) << std::hexfloat << c.a;
        EXPECT_EQ(bits(co), bits(dm::cosDeg(c.a))) << std::hexfloat << c.a;
    }
}

TEST(DMath, HugeAnglesReduceExactly) {
    // 1e250 degrees is exactly 40 past a multiple of 360; a rounded reduction would be far off.
    ASSERT_EQ(std::fmod(1e250, 360.0), 40.0);
    EXPECT_EQ(bits(dm::cosDeg(1e250)), bits(dm::cosDeg(40)));
    EXPECT_EQ(bits(dm::sinDeg(-1e250)), bits(-dm::sinDeg(40)));
    EXPECT_EQ(bits(dm::tanDeg(1e22)), bits(dm::tanDeg(280)));
}

TEST(DMath, NaNResultsHaveOneBitPattern) {
    // Platforms disagree on the NaN that arithmetic makes; ours must not.
    const uint64_t canonical = bits(kNaN);
    const double negNaN = fromBits(0xfff8000000000123ULL);
    EXPECT_EQ(bits(dm::sin(negNaN)), canonical);
    EXPECT_EQ(bits(dm::sinDeg(kInf)), canonical);
    EXPECT_EQ(bits(dm::log(-1)), canonical);
    EXPECT_EQ(bits(dm::sqrt(-2)), canonical);
    EXPECT_EQ(bits(dm::asinDeg(1.0000000000000002)), canonical);
    EXPECT_EQ(bits(dm::pow(-2, 0.5)), canonical);
    EXPECT_EQ(bits(dm::atan2Deg(negNaN, 1)), canonical);
}

// ---- accuracy against the C library -------------------------------------------------------

// ZTR_DMATH_SWEEP=N sweeps N random inputs per range instead of 20000 (for a long check).
TEST(DMath, WithinOneUlpOfTheCLibrary) {
    SplitMix g{20261215};
    const char* env = std::getenv("ZTR_DMATH_SWEEP");
    const int count = env && std::atoi(env) > 0 ? std::atoi(env) : 20000;
    for (const auto& f : checkedFunctions()) {
        uint64_t worst = 0;
        Case worstCase{0, 0};
        size_t n = 0;
        for (const Case& c : casesFor(f.name, g, count)) {
            if (std::fabs(c.a) == kClosestToPio2 && std::string(f.name) == "cos") continue;  // above
            // The C library answers signalling NaNs differently (pow(sNaN, 0) is NaN there).
            double qa = std::isnan(c.a) ? kNaN : c.a, qb = std::isnan(c.b) ? kNaN : c.b;
            uint64_t d = ulps(f.ours(c.a, c.b), f.ref(qa, qb));
            ++n;
            if (d > worst) worst = d, worstCase = c;
        }
        EXPECT_LE(worst, 1u) << f.name << " over " << n << " inputs; worst at (" << std::hexfloat
                             << worstCase.a << ", " << worstCase.b << "): ours "
                             << f.ours(worstCase.a, worstCase.b) << ", reference "
                             << f.ref(worstCase.a, worstCase.b) << std::defaultfloat;
    }
}

// ---- the recorded table -------------------------------------------------------------------

const char* kTableName = "dmath_table.txt";

std::string generateTable() {
    std::string out =
        "# Deterministic math: inputs and result bits (hex) that every build must reproduce.\n"
        "# Generated by tests/engine/base/dmath_test.cpp (ZTR_REWRITE_DMATH=1); do not edit.\n";
    SplitMix g{5};
    size_t count;
    const auto* fs = dm::namedFunctions(count);
    for (size_t i = 0; i < count; ++i) {
        const auto& f = fs[i];
        for (const Case& c : casesFor(f.name, g, f.arity == 2 ? 120 : 160)) {
            double r = f.arity == 1 ? f.unary(c.a) : f.binary(c.a, c.b);
            out += dm::tableLine(f, c.a, c.b, r) + "\n";
        }
    }
    return out;
}

TEST(DMath, RecordedTable) {
    if (const char* w = std::getenv("ZTR_REWRITE_DMATH"); w && *w == '1') {
        std::ofstream(std::string(ZTR_FIXTURES) + "/" + kTableName, std::ios::binary) << generateTable();
    }
    std::string table = ztr::test::readFixture(kTableName);
    size_t checked = 0;
    std::string report = dm::checkTable(table, &checked);
    EXPECT_EQ(report, "");
    EXPECT_GT(checked, 3000u);
    // The recorded inputs are the generated ones: a changed generator must rewrite the table.
    EXPECT_TRUE(table == generateTable()) << "the generator changed: rewrite " << kTableName;
}

TEST(DMath, CheckerReportsChangedBitsAndBadLines) {
    const auto* sinDeg = dm::findFunction("sinDeg");
    std::string good = dm::tableLine(*sinDeg, 30, 0, 0.5);
    std::string flipped = dm::tableLine(*sinDeg, 30, 0, 0x1.0000000000001p-1);
    size_t checked = 0;
    EXPECT_EQ(dm::checkTable("# comment\n" + good + "\n", &checked), "");
    EXPECT_EQ(checked, 1u);
    EXPECT_NE(dm::checkTable(flipped + "\n"), "");
    for (const char* bad :
         {"sinDeg 403e", "nosuch 403e000000000000 3fe0000000000000",
          "atan2Deg 3ff0000000000000 3ff0000000000000", "sinDeg 403e00000000000g 3fe0000000000000"})
        EXPECT_NE(dm::checkTable(bad), "") << bad;
}

}  // namespace
