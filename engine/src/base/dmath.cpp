// Deterministic math. Only IEEE-754 basic operations (+, -, *, /, sqrt, and exact helpers such
// as floor, fmod and scaling by powers of two) are used: those round identically on every
// conforming platform, so the native and the wasm build agree bit for bit. The build turns off
// FMA contraction; nothing here may rely on a fused multiply-add.
//
// The kernels carry intermediate results as unevaluated sums hi + lo ("double-double") so that
// the final rounding is the only sizeable error: results stay within one ulp of the exact value
// and are usually the correctly rounded one. Constants come from scripts/dmath_constants.py.
#include "base/dmath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace ztr::dm {
namespace {

// One NaN for every NaN result: platforms disagree on the sign and payload of a NaN made by
// arithmetic, and bit-identical results must include NaNs.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

uint64_t bitsOf(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

double fromBits(uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// 2^k for -1022 <= k <= 1023, exactly.
double pow2(int k) { return fromBits(static_cast<uint64_t>(k + 1023) << 52); }

// v * 2^k with a single rounding (only when the result is subnormal) and overflow to infinity.
double scale(double v, int k) {
    if (k > 1023) {
        v *= pow2(1023);
        k -= 1023;
        if (k > 1023) k = 1023;
        return v * pow2(k);
    }
    if (k < -1022) {
        // Bring the value to the bottom of the normal range first (exact), then round once.
        int first = k + 54;
        if (first < -1022) first = -1022;
        return v * pow2(first) * pow2(k - first < -1022 ? -1022 : k - first);
    }
    return v * pow2(k);
}

// Unbiased binary exponent of a finite nonzero value (subnormals included).
int exponentOf(double v) {
    int e = static_cast<int>((bitsOf(v) >> 52) & 0x7ff);
    if (e == 0) return exponentOf(v * pow2(64)) - 64;
    return e - 1023;
}

// ---- double-double arithmetic -------------------------------------------------------------

struct DD {
    double hi, lo;
};

DD twoSum(double a, double b) {
    double s = a + b;
    double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// Requires |a| >= |b| (or a == 0).
DD fastTwoSum(double a, double b) {
    double s = a + b;
    return {s, b - (s - a)};
}

// Dekker's exact product (no FMA); valid while |a|, |b| < 2^996 and the product is normal.
void split(double a, double& h, double& l) {
    double c = 134217729.0 * a;  // 2^27 + 1
    h = c - (c - a);
    l = a - h;
}

DD twoProd(double a, double b) {
    double p = a * b;
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DD add(DD a, DD b) {
    DD s = twoSum(a.hi, b.hi);
    return fastTwoSum(s.hi, s.lo + a.lo + b.lo);
}

DD neg(DD a) { return {-a.hi, -a.lo}; }

DD mul(DD a, DD b) {
    DD p = twoProd(a.hi, b.hi);
    return fastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

DD mul(DD a, double b) {
    DD p = twoProd(a.hi, b);
    return fastTwoSum(p.hi, p.lo + a.lo * b);
}

DD div(DD a, DD b) {
    double q = a.hi / b.hi;
    DD p = twoProd(q, b.hi);
    double r = ((a.hi - p.hi) - p.lo + a.lo - q * b.lo) / b.hi;
    return fastTwoSum(q, r);
}

// Square root of a double-double (a.hi >= 0).
DD sqrtDD(DD a) {
    if (a.hi == 0) return {0, 0};
    double s = std::sqrt(a.hi);
    DD p = twoProd(s, s);
    return fastTwoSum(s, ((a.hi - p.hi) - p.lo + a.lo) / (2 * s));
}

// Nearest double; a zero low part leaves hi untouched so that -0 survives.
double round(DD a) { return a.lo == 0 ? a.hi : a.hi + a.lo; }

// ---- constants ----------------------------------------------------------------------------

constexpr DD kPi{0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
constexpr DD kPio2{0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr DD kRadPerDeg{0x1.1df46a2529d39p-6, 0x1.5c1d8becdd291p-62};
constexpr DD kDegPerRad{0x1.ca5dc1a63c1f8p+5, -0x1.1e7ab456405f9p-49};
constexpr DD kLn2{0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};
constexpr double kLn2Hi32 = 0x1.62e42fee00000p-1;  // 32 bits: k * kLn2Hi32 exact for |k| < 2^21
constexpr double kLn2Lo32 = 0x1.a39ef35793c76p-33;
constexpr double kInvLn2 = 0x1.71547652b82fep+0;

// pi/2 = kPio2_1 + kPio2_2 + kPio2_3 + kPio2_4; the first three have 33 bits, so n * piece is
// exact for n < 2^20.
constexpr double kPio2_1 = 0x1.921fb54400000p+0;
constexpr double kPio2_2 = 0x1.0b4611a600000p-34;
constexpr double kPio2_3 = 0x1.3198a2e000000p-69;
constexpr double kPio2_4 = 0x1.b839a252049c1p-104;
constexpr double kInvPio2 = 0x1.45f306dc9c883p-1;

// atan(k/8) for k = 0..8.
constexpr DD kAtanEighths[9] = {
    {0, 0},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};

// 2/pi in binary, 32 bits a word, most significant first (1280 bits: enough for any double).
constexpr uint32_t k2OverPi[40] = {
    0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599, 0x3c439041, 0xfe5163ab,
    0xdebbc561, 0xb7246e3a, 0x424dd2e0, 0x06492eea, 0x09d1921c, 0xfe1deb1c, 0xb129a73e,
    0xe88235f5, 0x2ebb4484, 0xe99c7026, 0xb45f7e41, 0x3991d639, 0x835339f4, 0x9c845f8b,
    0xbdf9283b, 0x1ff897ff, 0xde05980f, 0xef2f118b, 0x5a0a6d1f, 0x6d367ecf, 0x27cb09b7,
    0x4f463f66, 0x9e5fea2d, 0x7527bac7, 0xebe5f17b, 0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1,
    0x1f8d5d08, 0x56033046, 0xfc7b6bab, 0xf0cfbc20, 0x9af4361d,
};

constexpr double kSqrtHalf = 0x1.6a09e667f3bcdp-1;  // sin 45 degrees, correctly rounded

// ---- sine and cosine kernels on |x| <= ~pi/4 ----------------------------------------------

// sin(x.hi + x.lo) as a double-double. Taylor terms are enough at this range: the first
// omitted term is below 2^-62 of the result.
DD sinKernel(DD x) {
    double h = x.hi;
    if (std::fabs(h) < 0x1p-27) return x;  // x^3/6 is below half an ulp; keeps -0 and tiny values
    DD z = twoProd(h, h);
    double zh = z.hi;
    // sin x = x + x^3 * (-1/6 + z * q(z))
    double q = 1.0 / 120 +
               zh * (-1.0 / 5040 +
                     zh * (1.0 / 362880 +
                           zh * (-1.0 / 39916800 +
                                 zh * (1.0 / 6227020800.0 +
                                       zh * (-1.0 / 1307674368000.0 + zh * (1.0 / 355687428096000.0))))));
    DD p = fastTwoSum(-0x1.5555555555555p-3, -0x1.5555555555555p-57 + zh * q);
    DD x3 = mul(z, h);
    DD c = mul(x3, p);
    // d/dx sin = cos x ~ 1 - z/2 carries the low part.
    DD s = twoSum(h, c.hi);
    return fastTwoSum(s.hi, s.lo + c.lo + x.lo * (1 - 0.5 * zh));
}

DD cosKernel(DD x) {
    double h = x.hi;
    if (std::fabs(h) < 0x1p-27) return {1.0, -h * x.lo};
    DD z = twoProd(h, h);
    double zh = z.hi;
    // cos x = 1 - z/2 + z^2 * r(z)
    double r = 1.0 / 24 +
               zh * (-1.0 / 720 +
                     zh * (1.0 / 40320 +
                           zh * (-1.0 / 3628800 +
                                 zh * (1.0 / 479001600 +
                                       zh * (-1.0 / 87178291200.0 +
                                             zh * (1.0 / 20922789888000.0 +
                                                   zh * (-1.0 / 6402373705728000.0)))))));
    DD w = twoSum(1.0, -0.5 * zh);
    double tail = w.lo - 0.5 * z.lo + zh * zh * r - h * x.lo;
    return fastTwoSum(w.hi, tail);
}

// ---- argument reduction for radians -------------------------------------------------------

// Bits [pos, pos + 64) of a little-endian array of 64-bit limbs (zero beyond the end).
uint64_t bits64(const uint64_t* limbs, int count, int pos) {
    int i = pos / 64, s = pos % 64;
    uint64_t lo = i < count ? limbs[i] : 0;
    uint64_t hi = i + 1 < count ? limbs[i + 1] : 0;
    return s == 0 ? lo : (lo >> s) | (hi << (64 - s));
}

// 64 bits of 2/pi starting after `offset` bits past the binary point.
uint64_t twoOverPiBits(int offset) {
    int a = offset / 32, b = offset % 32;
    uint64_t v = (static_cast<uint64_t>(k2OverPi[a]) << 32) | k2OverPi[a + 1];
    if (b == 0) return v;
    return (v << b) | (k2OverPi[a + 2] >> (32 - b));
}

// x = n * pi/2 + r with |r| <= ~pi/4, for finite |x| >= 2^19: the exact product of the 53-bit
// significand with a 192-bit window of 2/pi gives n mod 4 and at least 120 bits of the fraction
// (no double comes closer than 2^-62 to a multiple of pi/2).
int reduceHuge(double ax, DD& r) {
    uint64_t b = bitsOf(ax);
    int e = static_cast<int>((b >> 52) & 0x7ff) - 1075;  // ax = m * 2^e
    uint64_t m = (b & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    // Bits of 2/pi at positions below e - 1 only add multiples of 4 to x * 2/pi.
    int first = e - 1 < 1 ? 1 : e - 1;  // first bit used (1 = first bit after the point)
    uint64_t w[3] = {twoOverPiBits(first - 1 + 128), twoOverPiBits(first - 1 + 64),
                     twoOverPiBits(first - 1)};  // little-endian
    // p = m * window (245 bits, little-endian limbs)
    using u128 = unsigned __int128;
    uint64_t p[4];
    u128 c = static_cast<u128>(m) * w[0];
    p[0] = static_cast<uint64_t>(c);
    c = (c >> 64) + static_cast<u128>(m) * w[1];
    p[1] = static_cast<uint64_t>(c);
    c = (c >> 64) + static_cast<u128>(m) * w[2];
    p[2] = static_cast<uint64_t>(c);
    p[3] = static_cast<uint64_t>(c >> 64);
    // x * 2/pi = p * 2^-point (mod 4)
    int point = first + 191 - e;
    int n = static_cast<int>(bits64(p, 4, point) & 3);
    u128 f = (static_cast<u128>(bits64(p, 4, point - 64)) << 64) | bits64(p, 4, point - 128);
    bool negative = (f >> 127) != 0;  // fraction >= 1/2: round n up, r negative
    if (negative) {
        f = -f;
        n = (n + 1) & 3;
    }
    if (f == 0) {
        r = {0, 0};
        return n;
    }
    int lz = 0;
    while (!(f >> 127)) {
        f <<= 1;
        ++lz;
    }
    // f * 2^(-128 - lz): its top 53 bits are hi, the next 64 bits lo.
    double hi = static_cast<double>(static_cast<uint64_t>(f >> 75)) * pow2(-53 - lz);
    double lo = static_cast<double>(static_cast<uint64_t>(f >> 11)) * pow2(-117 - lz);
    r = mul(fastTwoSum(hi, lo), kPio2);
    if (negative) r = neg(r);
    return n;
}


// x = n * pi/2 + r, |r| <= ~pi/4 (r as a double-double); returns n mod 4. x finite.
int reducePio2(double x, DD& r) {
    double ax = std::fabs(x);
    if (ax <= 0x1.921fb54442d18p-1) {
        r = {x, 0};
        return 0;
    }
    int n;
    if (ax < 0x1p19) {
        // Cody-Waite: pi/2 in 33-bit pieces, each product exact, each difference captured.
        double fn = std::floor(ax * kInvPio2 + 0.5);
        double r1 = ax - fn * kPio2_1;  // exact: the operands are within a factor of 2
        DD s = twoSum(r1, -fn * kPio2_2);
        DD u = twoSum(s.hi, -fn * kPio2_3);
        double tail = (s.lo + u.lo) - fn * kPio2_4;
        r = twoSum(u.hi, tail);
        n = static_cast<int>(fn) & 3;
    } else {
        n = reduceHuge(ax, r);
    }
    if (x < 0) {
        r = neg(r);
        n = (4 - n) & 3;
    }
    return n;
}

// sin and cos of a reduced argument in quadrant n, as double-doubles.
DD sinQuadrant(int n, DD r) {
    switch (n & 3) {
        case 0: return sinKernel(r);
        case 1: return cosKernel(r);
        case 2: return neg(sinKernel(r));
        default: return neg(cosKernel(r));
    }
}

DD cosQuadrant(int n, DD r) { return sinQuadrant(n + 1, r); }

// ---- degrees ------------------------------------------------------------------------------

// deg = 90 * n + t exactly, |t| <= 45; returns n mod 4. deg finite.
int reduceDegrees(double deg, double& t) {
    double r = std::fmod(deg, 360.0);  // exact
    double q = std::floor(r / 90 + 0.5);
    t = r - q * 90;  // exact: q * 90 is a whole number and |t| <= |r|
    return static_cast<int>(q) & 3;
}

DD degToRad(double t) {
    DD p = twoProd(t, kRadPerDeg.hi);
    return fastTwoSum(p.hi, p.lo + t * kRadPerDeg.lo);
}

// sin t for |t| <= 45 degrees, with the values that have an exact or symmetric answer fixed.
DD sinDegKernel(double t) {
    double a = std::fabs(t);
    if (a == 0) return {t, 0};
    if (a == 30) return {t > 0 ? 0.5 : -0.5, 0};
    if (a == 45) return {t > 0 ? kSqrtHalf : -kSqrtHalf, 0};
    return sinKernel(degToRad(t));
}

DD cosDegKernel(double t) {
    if (std::fabs(t) == 45) return {kSqrtHalf, 0};
    return cosKernel(degToRad(t));
}

// A zero result of a nonzero angle is +0, whatever quadrant produced it.
double zeroSign(double result, double arg) { return result == 0 && arg != 0 ? 0.0 : result; }

DD sinDegDD(double deg, int shift) {
    double t;
    int n = (reduceDegrees(deg, t) + shift) & 3;
    switch (n) {
        case 0: return sinDegKernel(t);
        case 1: return cosDegKernel(t);
        case 2: return neg(sinDegKernel(t));
        default: return neg(cosDegKernel(t));
    }
}

// ---- arc tangent --------------------------------------------------------------------------

// atan(b) for 0 <= b <= 1 (double-double): b = k/8 + d, atan b = atan(k/8) + atan(u) with
// u = (b - k/8) / (1 + b k/8), |u| <= 1/16, where a short Taylor series is exact to 2^-68.
DD atanUnit(DD b) {
    int k = static_cast<int>(b.hi * 8 + 0.5);
    DD u;
    if (k == 0) {
        u = b;
    } else {
        double c = k * 0.125;
        DD num = fastTwoSum(b.hi - c, b.lo);  // b.hi - c exact (Sterbenz)
        DD bc = twoProd(b.hi, c);
        DD one = twoSum(1.0, bc.hi);
        DD den = fastTwoSum(one.hi, one.lo + bc.lo + b.lo * c);
        u = div(num, den);
    }
    double v = u.hi * u.hi;
    double cubic = u.hi * v *
                   (-1.0 / 3 +
                    v * (1.0 / 5 + v * (-1.0 / 7 + v * (1.0 / 9 + v * (-1.0 / 11 + v * (1.0 / 13 + v * (-1.0 / 15)))))));
    DD a = kAtanEighths[k];
    DD s = twoSum(a.hi, u.hi);
    return fastTwoSum(s.hi, s.lo + a.lo + u.lo + cubic);
}

// atan(n / d) for n, d >= 0 (double-doubles, not both 0, finite, ratio within 2^-970..2^970).
DD atanRatio(DD n, DD d) {
    if (n.hi <= d.hi) return atanUnit(div(n, d));
    return add(kPio2, neg(atanUnit(div(d, n))));
}

// atan2 for finite, nonzero y and x, as a double-double.
DD atan2DD(double y, double x) {
    double ay = std::fabs(y), ax = std::fabs(x);
    int ey = exponentOf(ay), ex = exponentOf(ax);
    DD t;
    if (ey - ex > 60) {
        t = kPio2;  // the correction x/y is far below the last bit
    } else if (ex - ey > 60) {
        // atan q = q (1 - q^2/3 ...) with q^2 < 2^-120: q itself, with its rounding error kept
        // while q is far enough above the subnormals for the exact product to hold.
        if (ey - ex > -1000) {
            double ys = scale(ay, -ex), xs = scale(ax, -ex);  // exact: both stay normal
            double q = ys / xs;
            DD p = twoProd(q, xs);
            t = fastTwoSum(q, ((ys - p.hi) - p.lo) / xs);
        } else {
            t = {ay / ax, 0};
        }
    } else {
        // Same scale for both (exact): the larger near 1, the smaller still normal.
        int s = -(ey > ex ? ey : ex);
        t = atanRatio({scale(ay, s), 0}, {scale(ax, s), 0});
    }
    if (x < 0) t = add(kPi, neg(t));
    return y < 0 ? neg(t) : t;
}

// atan2 with the special operands (zeros, infinities) answered exactly; `full` is pi or 180.
// Returns false when the general case applies.
bool atan2Special(double y, double x, DD half, DD full, DD& out) {
    if (y == 0) {
        bool left = x < 0 || (x == 0 && std::signbit(x));
        out = left ? full : DD{0, 0};
        if (std::signbit(y)) out = neg(out);
        if (!left) out = {y, 0};
        return true;
    }
    if (std::isinf(x)) {
        if (std::isinf(y)) {
            DD q = mul(full, 0.25);
            out = x > 0 ? q : add(full, neg(q));
        } else {
            out = x > 0 ? DD{0, 0} : full;
        }
        if (y < 0) out = neg(out);
        return true;
    }
    if (x == 0 || std::isinf(y)) {
        out = y > 0 ? half : neg(half);
        return true;
    }
    return false;
}

// sqrt(1 - a^2) for 0 <= a <= 1, as a double-double.
DD cosOfAsin(double a) {
    DD d;
    if (a <= 0.5) {
        DD a2 = twoProd(a, a);
        DD one = twoSum(1.0, -a2.hi);
        d = fastTwoSum(one.hi, one.lo - a2.lo);
    } else {
        DD plus = twoSum(1.0, a);
        d = mul(plus, 1.0 - a);  // 1 - a exact (Sterbenz)
    }
    return sqrtDD(d);
}

// ---- exponential and logarithm ------------------------------------------------------------

// exp(t.hi + t.lo), for |t.hi| <= 746 (beyond that the caller answers).
double expDD(DD t) {
    double k = std::floor(t.hi * kInvLn2 + 0.5);
    double rh = t.hi - k * kLn2Hi32;  // exact: k has at most 11 bits, kLn2Hi32 32
    DD r = twoSum(rh, t.lo - k * kLn2Lo32);
    double x = r.hi;
    // exp x = 1 + x + x^2/2 + x^3 * p(x), |x| <= 0.35: Taylor to x^14 (error < 2^-62).
    double p = 1.0 / 6 +
               x * (1.0 / 24 +
                    x * (1.0 / 120 +
                         x * (1.0 / 720 +
                              x * (1.0 / 5040 +
                                   x * (1.0 / 40320 +
                                        x * (1.0 / 362880 +
                                             x * (1.0 / 3628800 +
                                                  x * (1.0 / 39916800 +
                                                       x * (1.0 / 479001600 +
                                                            x * (1.0 / 6227020800.0 +
                                                                 x * (1.0 / 87178291200.0)))))))))));
    DD s = twoSum(1.0, x);
    DD x2 = twoProd(x, x);
    DD s2 = twoSum(s.hi, 0.5 * x2.hi);
    double tail = s.lo + s2.lo + 0.5 * x2.lo + r.lo * (1 + x) + x * x2.hi * p;
    double m = s2.hi + tail;
    return scale(m, static_cast<int>(k));
}

// log x for finite x > 0, as a double-double (accurate enough for pow's y * log x).
DD logDD(double x) {
    int k = 0;
    if (x < 0x1p-1022) {
        x *= 0x1p54;
        k = -54;
    }
    uint64_t b = bitsOf(x);
    k += static_cast<int>((b >> 52) & 0x7ff) - 1023;
    double m = fromBits((b & ((uint64_t{1} << 52) - 1)) | (uint64_t{1023} << 52));  // [1, 2)
    if (m > 0x1.6a09e667f3bcdp+0) {
        m *= 0.5;
        ++k;
    }
    // log m = 2 atanh s, s = (m - 1)/(m + 1), |s| <= 0.1716:
    // 2s + 2s^3/3 + 2s^5/5 + ...; the series is cut where its terms fall below 2^-72.
    DD s = div({m - 1, 0}, twoSum(m, 1.0));  // m - 1 exact (Sterbenz)
    DD w = mul(s, s);
    double v = w.hi;
    double tp = v * (2.0 / 5 +
                     v * (2.0 / 7 +
                          v * (2.0 / 9 +
                               v * (2.0 / 11 +
                                    v * (2.0 / 13 +
                                         v * (2.0 / 15 +
                                              v * (2.0 / 17 +
                                                   v * (2.0 / 19 +
                                                        v * (2.0 / 21 +
                                                             v * (2.0 / 23 + v * (2.0 / 25)))))))))));
    DD t = fastTwoSum(0x1.5555555555555p-1, 0x1.5555555555555p-55 + tp);  // 2/3 + ...
    DD tail = mul(mul(w, s), t);
    DD lm = add({2 * s.hi, 2 * s.lo}, tail);
    if (k == 0) return lm;
    DD kl = twoProd(k, kLn2.hi);
    kl = fastTwoSum(kl.hi, kl.lo + k * kLn2.lo);
    return add(kl, lm);
}

bool isInteger(double y) { return std::floor(y) == y; }
bool isOddInteger(double y) {
    return std::fabs(y) < 0x1p53 && isInteger(y) && std::floor(y * 0.5) != y * 0.5;
}

}  // namespace

// ---- public functions ---------------------------------------------------------------------

double sqrt(double v) {
    if (!(v >= 0)) return v == 0 ? v : kNaN;  // -0 stays -0; negatives and NaN give NaN
    return std::sqrt(v);
}

double sin(double x) {
    if (!std::isfinite(x)) return kNaN;
    if (std::fabs(x) < 0x1p-27) return x;
    DD r;
    int n = reducePio2(x, r);
    return round(sinQuadrant(n, r));
}

double cos(double x) {
    if (!std::isfinite(x)) return kNaN;
    DD r;
    int n = reducePio2(x, r);
    return round(cosQuadrant(n, r));
}

double sinDeg(double deg) {
    if (!std::isfinite(deg)) return kNaN;
    return zeroSign(round(sinDegDD(deg, 0)), deg);
}

double cosDeg(double deg) {
    if (!std::isfinite(deg)) return kNaN;
    return zeroSign(round(sinDegDD(deg, 1)), 1);
}

double tanDeg(double deg) {
    if (!std::isfinite(deg)) return kNaN;
    double t;
    int n = reduceDegrees(deg, t);
    if (std::fabs(t) == 45) return (n & 1) == (t > 0 ? 0 : 1) ? 1.0 : -1.0;
    if (t == 0) return (n & 1) ? kInf : zeroSign(t, deg);
    DD s = sinDegKernel(t), c = cosDegKernel(t);
    // tan(t + 90) = -cos t / sin t
    DD q = (n & 1) ? neg(div(c, s)) : div(s, c);
    return round(q);
}

double atan(double v) {
    if (std::isnan(v)) return kNaN;
    double a = std::fabs(v);
    if (a < 0x1p-27) return v;
    DD t = a > 0x1p60 ? kPio2 : atanRatio({a, 0}, {1, 0});
    return round(v < 0 ? neg(t) : t);
}

double atanDeg(double v) {
    if (std::isnan(v)) return kNaN;
    double a = std::fabs(v);
    if (a == 0) return v;
    DD t = a > 0x1p60 ? kPio2 : atanRatio({a, 0}, {1, 0});
    double d = round(mul(t, kDegPerRad));
    return v < 0 ? -d : d;
}

double atan2(double y, double x) {
    if (std::isnan(y) || std::isnan(x)) return kNaN;
    DD out;
    if (atan2Special(y, x, kPio2, kPi, out)) return round(out);
    return round(atan2DD(y, x));
}

double atan2Deg(double y, double x) {
    if (std::isnan(y) || std::isnan(x)) return kNaN;
    DD out;
    if (atan2Special(y, x, {90, 0}, {180, 0}, out)) return round(out);
    double ay = std::fabs(y), ax = std::fabs(x);
    if (x > 0 && exponentOf(ax) - exponentOf(ay) > 900) {
        // A subnormal angle: convert a scaled quotient, then round once into the subnormals.
        double d = scale(round(mul(DD{scale(ay, 200) / ax, 0}, kDegPerRad)), -200);
        return y < 0 ? -d : d;
    }
    return round(mul(atan2DD(y, x), kDegPerRad));
}

double asinDeg(double v) {
    if (!(std::fabs(v) <= 1)) return kNaN;
    double a = std::fabs(v);
    if (a == 0) return v;
    double d = a == 1 ? 90 : round(mul(atanRatio({a, 0}, cosOfAsin(a)), kDegPerRad));
    return v < 0 ? -d : d;
}

double acosDeg(double v) {
    if (!(std::fabs(v) <= 1)) return kNaN;
    double a = std::fabs(v);
    DD t = atanRatio(cosOfAsin(a), {a, 0});
    if (v < 0) t = add(kPi, neg(t));
    return round(mul(t, kDegPerRad));
}

double exp(double v) {
    if (std::isnan(v)) return kNaN;
    if (v > 710) return kInf;
    if (v < -746) return 0;
    if (std::fabs(v) < 0x1p-54) return 1 + v;
    return expDD({v, 0});
}

double log(double v) {
    if (std::isnan(v) || v < 0) return kNaN;
    if (v == 0) return -kInf;
    if (std::isinf(v)) return v;
    return round(logDD(v));
}

double pow(double x, double y) {
    if (y == 0 || x == 1) return 1;
    if (std::isnan(x) || std::isnan(y)) return kNaN;
    double ax = std::fabs(x);
    if (std::isinf(y)) {
        if (ax == 1) return 1;
        return (ax > 1) == (y > 0) ? kInf : 0;
    }
    bool odd = isOddInteger(y);
    double sign = (x < 0 && odd) ? -1 : 1;
    if (x == 0 || std::isinf(x)) {
        // 0^y and inf^y: a signed zero or infinity; the sign survives only for odd y.
        bool big = (x == 0) == (y < 0);
        double mag = big ? kInf : 0;
        return std::signbit(x) && odd ? -mag : mag;
    }
    if (x < 0 && !isInteger(y)) return kNaN;
    if (ax == 1) return sign;  // (-1)^y for a whole y (also huge ones)
    DD l = logDD(ax);
    double th = y * l.hi;
    if (th > 710) return sign * kInf;
    if (th < -746) return sign * 0.0;
    DD t = twoProd(y, l.hi);
    t = fastTwoSum(t.hi, t.lo + y * l.lo);
    return sign * expDD(t);
}

double hypot(double x, double y) {
    if (std::isinf(x) || std::isinf(y)) return kInf;
    if (std::isnan(x) || std::isnan(y)) return kNaN;
    double a = std::fabs(x), b = std::fabs(y);
    if (a < b) {
        double t = a;
        a = b;
        b = t;
    }
    if (b == 0) return a;
    int ea = exponentOf(a), eb = exponentOf(b);
    if (ea - eb > 28) return a;  // (b/a)^2 / 2 < 2^-56: below half an ulp of a
    // Scale so that a is in [1, 2) (exact: b stays normal), square and add exactly, then
    // round the square root once.
    double as = scale(a, -ea), bs = scale(b, -ea);
    DD s = add(twoProd(as, as), twoProd(bs, bs));
    return scale(round(sqrtDD(s)), ea);
}

}  // namespace ztr::dm
