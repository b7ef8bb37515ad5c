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
#include <cstddef>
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

// v * 2^k with overflow to infinity and a single rounding when the result is subnormal (for
// |v| >= 2^-10, which every caller passes).
double scale(double v, int k) {
    if (k > 1023) {
        v *= pow2(1023);
        k -= 1023;
        if (k > 1023) k = 1023;
        return v * pow2(k);
    }
    if (k < -1022) {
        // Scale within the normal range first (exact), then round once into the subnormals.
        int first = k + 64;
        if (first < -1022) first = -1022;
        int second = k - first;
        return v * pow2(first) * pow2(second < -1022 ? -1022 : second);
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
double nearest(DD a) { return a.lo == 0 ? a.hi : a.hi + a.lo; }

// c[0] + x * (c[1] + x * (c[2] + ...)), Horner's order.
template <size_t N>
double poly(double x, const double (&c)[N]) {
    double r = c[N - 1];
    for (size_t i = N - 1; i-- > 0;) r = c[i] + x * r;
    return r;
}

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
    0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599, 0x3c439041, 0xfe5163ab, 0xdebbc561,
    0xb7246e3a, 0x424dd2e0, 0x06492eea, 0x09d1921c, 0xfe1deb1c, 0xb129a73e, 0xe88235f5, 0x2ebb4484,
    0xe99c7026, 0xb45f7e41, 0x3991d639, 0x835339f4, 0x9c845f8b, 0xbdf9283b, 0x1ff897ff, 0xde05980f,
    0xef2f118b, 0x5a0a6d1f, 0x6d367ecf, 0x27cb09b7, 0x4f463f66, 0x9e5fea2d, 0x7527bac7, 0xebe5f17b,
    0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1, 0x1f8d5d08, 0x56033046, 0xfc7b6bab, 0xf0cfbc20, 0x9af4361d,
};

// log(j/64) for j = 45..91 as double-doubles.
constexpr DD kLogSixtyFourths[47] = {
    {-0x1.68ac83e9c6a14p-2, -0x1.a64eadd740178p-58},  // 45/64
    {-0x1.522ae0738a3d8p-2, 0x1.8f7e9b38a6979p-57},   // 46/64
    {-0x1.3c25277333184p-2, 0x1.2ad27e50a8ec6p-56},   // 47/64
    {-0x1.269621134db92p-2, -0x1.e0efadd9db02bp-56},  // 48/64
    {-0x1.1178e8227e47cp-2, 0x1.0e63a5f01c691p-57},   // 49/64
    {-0x1.f991c6cb3b379p-3, -0x1.f665066f980a2p-57},  // 50/64
    {-0x1.d1037f2655e7bp-3, -0x1.60629242471a2p-57},  // 51/64
    {-0x1.a93ed3c8ad9e3p-3, -0x1.bcafa9de97203p-57},  // 52/64
    {-0x1.823c16551a3c2p-3, 0x1.1232ce70be781p-57},   // 53/64
    {-0x1.5bf406b543db2p-3, 0x1.1f5b44c0df7e7p-61},   // 54/64
    {-0x1.365fcb0159016p-3, -0x1.7d411a5b944adp-58},  // 55/64
    {-0x1.1178e8227e47cp-3, 0x1.0e63a5f01c691p-58},   // 56/64
    {-0x1.da727638446a2p-4, -0x1.401fa71733019p-58},  // 57/64
    {-0x1.9335e5d594989p-4, 0x1.478a85704ccb7p-58},   // 58/64
    {-0x1.4d3115d207eacp-4, -0x1.769f42c7842ccp-58},  // 59/64
    {-0x1.08598b59e3a07p-4, 0x1.dd7009902bf32p-58},   // 60/64
    {-0x1.894aa149fb343p-5, -0x1.a8be97660a23dp-60},  // 61/64
    {-0x1.0415d89e74444p-5, -0x1.c05cf1d753622p-59},  // 62/64
    {-0x1.0205658935847p-6, -0x1.27c8e8416e71fp-60},  // 63/64
    {0x0.0p+0, 0x0.0p+0},                             // 64/64
    {0x1.fc0a8b0fc03e4p-7, -0x1.83092c59642a1p-62},   // 65/64
    {0x1.f829b0e783300p-6, 0x1.33e3f04f1ef23p-60},    // 66/64
    {0x1.77458f632dcfcp-5, 0x1.18d3ca87b9296p-59},    // 67/64
    {0x1.f0a30c01162a6p-5, 0x1.85f325c5bbacdp-59},    // 68/64
    {0x1.341d7961bd1d1p-4, -0x1.b599f227becbbp-58},   // 69/64
    {0x1.6f0d28ae56b4cp-4, -0x1.906d99184b992p-58},   // 70/64
    {0x1.a926d3a4ad563p-4, 0x1.942f48aa70ea9p-58},    // 71/64
    {0x1.e27076e2af2e6p-4, -0x1.61578001e0162p-60},   // 72/64
    {0x1.0d77e7cd08e59p-3, 0x1.9a5dc5e9030acp-57},    // 73/64
    {0x1.29552f81ff523p-3, 0x1.301771c407dbfp-57},    // 74/64
    {0x1.44d2b6ccb7d1ep-3, 0x1.9f4f6543e1f88p-57},    // 75/64
    {0x1.5ff3070a793d4p-3, -0x1.bc60efafc6f6ep-58},   // 76/64
    {0x1.7ab890210d909p-3, 0x1.be36b2d6a0608p-59},    // 77/64
    {0x1.9525a9cf456b4p-3, 0x1.d904c1d4e2e26p-57},    // 78/64
    {0x1.af3c94e80bff3p-3, -0x1.398cff3641985p-58},   // 79/64
    {0x1.c8ff7c79a9a22p-3, -0x1.4f689f8434012p-57},   // 80/64
    {0x1.e27076e2af2e6p-3, -0x1.61578001e0162p-59},   // 81/64
    {0x1.fb9186d5e3e2bp-3, -0x1.caaae64f21acbp-57},   // 82/64
    {0x1.0a324e27390e3p-2, 0x1.7dcfde8061c03p-56},    // 83/64
    {0x1.1675cababa60ep-2, 0x1.ce63eab883717p-61},    // 84/64
    {0x1.22941fbcf7966p-2, -0x1.76f5eb09628afp-56},   // 85/64
    {0x1.2e8e2bae11d31p-2, -0x1.8f4cdb95ebdf9p-56},   // 86/64
    {0x1.3a64c556945eap-2, -0x1.c68651945f97cp-57},   // 87/64
    {0x1.4618bc21c5ec2p-2, 0x1.f42decdeccf1dp-56},    // 88/64
    {0x1.51aad872df82dp-2, 0x1.3927ac19f55e3p-59},    // 89/64
    {0x1.5d1bdbf5809cap-2, 0x1.4236383dc7fe1p-56},    // 90/64
    {0x1.686c81e9b14afp-2, -0x1.ddea0f7f58e3dp-57},   // 91/64
};

// sin and cos of the whole degrees 0..45 as double-doubles: {sin hi, sin lo, cos hi, cos lo}.
constexpr double kWholeDegrees[46][4] = {
    {0x0.0p+0, 0x0.0p+0, 0x1.0000000000000p+0, 0x0.0p+0},                                          // 0
    {0x1.1df0b2b89dd1ep-6, 0x1.5834d68148788p-60, 0x1.ffec097f5af8ap-1, -0x1.18945ff801a15p-55},   // 1
    {0x1.1de58c9f7dc27p-5, 0x1.6a29acafffa4cp-59, 0x1.ffb0278bf0567p-1, -0x1.282e2ce2238c1p-55},   // 2
    {0x1.acbc748efc90ep-5, -0x1.1aac9507cfe2ep-59, 0x1.ff4c5ed12e61dp-1, 0x1.7605c7f798be8p-55},   // 3
    {0x1.1db8f6d6a5128p-4, -0x1.eab8ddc6fd5e1p-60, 0x1.fec0b7170fff6p-1, 0x1.cccd75c56b11fp-55},   // 4
    {0x1.64fd6b8c28103p-4, -0x1.c8b5c051cd2dcp-58, 0x1.fe0d3b41815a2p-1, -0x1.dc0ff3c26b1bep-57},  // 5
    {0x1.ac2609b3c576cp-4, 0x1.46278894ee35fp-61, 0x1.fd31f94f867c6p-1, 0x1.b2107407b26fbp-55},    // 6
    {0x1.f32d44c4f62d3p-4, 0x1.71db46a5c3e9ep-58, 0x1.fc2f025a23e8bp-1, 0x1.de40913111faap-55},    // 7
    {0x1.1d06c968d9e19p-3, 0x1.ce41cc5da7ce2p-58, 0x1.fb046a930947ap-1, -0x1.b0888ea4fc47fp-55},   // 8
    {0x1.4060b67a85375p-3, 0x1.dcc510fdcc9c4p-65, 0x1.f9b24942fe45cp-1, -0x1.974e46efc6627p-55},   // 9
    {0x1.63a1a7e0b738ap-3, -0x1.744603e3937c7p-57, 0x1.f838b8c811c17p-1, 0x1.682ec6bde69d5p-55},   // 10
    {0x1.86c6ddd76624fp-3, 0x1.28f0bc3a8cf76p-57, 0x1.f697d6938b6c2p-1, -0x1.99d15a2cab020p-56},   // 11
    {0x1.a9cd9ac4258f6p-3, -0x1.93e458481ed0ap-58, 0x1.f4cfc327a0080p-1, -0x1.d582906f0e46fp-55},  // 12
    {0x1.ccb3236cdc675p-3, -0x1.8ca1c7b0f9233p-58, 0x1.f2e0a214e870fp-1, -0x1.3ff9654e4d475p-56},  // 13
    {0x1.ef74bf2e4b91dp-3, -0x1.143d8df6f6888p-57, 0x1.f0ca99f79ba25p-1, -0x1.77907e4ebb232p-61},  // 14
    {0x1.0907dc1930690p-2, 0x1.a5ec4dc53f528p-56, 0x1.ee8dd4748bf15p-1, -0x1.d5ba34b10d383p-56},   // 15
    {0x1.1a40add328e29p-2, 0x1.9bc8cbb922504p-56, 0x1.ec2a7e35e7b80p-1, -0x1.294d8b709433cp-55},   // 16
    {0x1.2b637cf83d5c7p-2, 0x1.06ee1a1c0b777p-56, 0x1.e9a0c6e7bdb1fp-1, 0x1.a6ba2d98e8fd3p-55},    // 17
    {0x1.3c6ef372fe950p-2, -0x1.f506319fcfd19p-56, 0x1.e6f0e134454ffp-1, 0x1.798ddb868c354p-55},   // 18
    {0x1.4d61bd000cddbp-2, 0x1.c12551f7dc083p-56, 0x1.e41b02bfeb4cbp-1, -0x1.4a4b213edc43fp-55},   // 19
    {0x1.5e3a8748a0bf5p-2, 0x1.7371a64afcbd6p-56, 0x1.e11f642522d1cp-1, -0x1.94741676559d4p-55},   // 20
    {0x1.6ef801fced33cp-2, 0x1.7a7c2ec0e8901p-58, 0x1.ddfe40effb805p-1, 0x1.ba37ac9812146p-58},    // 21
    {0x1.7f98deee59681p-2, 0x1.7ce7221fdb4d2p-56, 0x1.dab7d7997cb58p-1, -0x1.b12f63f5c16f5p-56},   // 22
    {0x1.901bd2298ffabp-2, -0x1.2b17ccd9e8858p-56, 0x1.d74c6982c666fp-1, -0x1.b4737903637a7p-55},  // 23
    {0x1.a07f921061ad1p-2, -0x1.300958f09a077p-61, 0x1.d3bc3aeff7f95p-1, 0x1.0a9585526bd01p-55},   // 24
    {0x1.b0c2d77379853p-2, -0x1.784bf8168bfb9p-58, 0x1.d0079302dd767p-1, 0x1.ea1affbfa8e0fp-56},   // 25
    {0x1.c0e45dabe05c8p-2, 0x1.f64aed2c5990ep-57, 0x1.cc2ebbb5638cap-1, -0x1.9d86cf47b63ecp-55},   // 26
    {0x1.d0e2e2b44de01p-2, -0x1.dcad11f226a79p-57, 0x1.c83201d3d2c6dp-1, -0x1.502f18ecea53dp-55},  // 27
    {0x1.e0bd274245078p-2, 0x1.d97f1131c42afp-56, 0x1.c411b4f6d2708p-1, -0x1.abc92c5ff4313p-55},   // 28
    {0x1.f071eedefa0ecp-2, 0x1.e08e08d88a29ap-56, 0x1.bfce277d339c7p-1, -0x1.dedb255224689p-55},   // 29
    {0x1.0000000000000p-1, 0x0.0p+0, 0x1.bb67ae8584caap-1, 0x1.cec95d0b5c1e3p-55},                 // 30
    {0x1.07b3120fddf13p-1, 0x1.f7249b9bb949dp-55, 0x1.b6dea1e76eadep-1, -0x1.a99ccc062eac6p-55},   // 31
    {0x1.0f5193eacdd2ap-1, 0x1.eb124a84fa5e7p-55, 0x1.b2335c2cda945p-1, 0x1.f650e3542f522p-57},    // 32
    {0x1.16daed770771dp-1, -0x1.2cef38bdd979fp-59, 0x1.ad663a8ae2fdcp-1, -0x1.7d089f38daab4p-56},  // 33
    {0x1.1e4e88411fd12p-1, 0x1.4f3aba7a54adcp-55, 0x1.a8779cda8eea5p-1, -0x1.8e3108597e53dp-55},   // 34
    {0x1.25abcf87c4978p-1, 0x1.b805821236b88p-55, 0x1.a367e59158747p-1, -0x1.476f2057c7a75p-57},   // 35
    {0x1.2cf2304755a5ep-1, -0x1.24bd9a522ca0dp-57, 0x1.9e3779b97f4a8p-1, -0x1.f506319fcfd19p-56},  // 36
    {0x1.342119455beb6p-1, 0x1.cf31de7818f57p-57, 0x1.98e6c0ea27a14p-1, 0x1.3aa23c4fc810ap-56},    // 37
    {0x1.3b37fb1bdc939p-1, -0x1.bbf07ed3a7b9ep-57, 0x1.9376253f463d1p-1, 0x1.eda014796a4e9p-55},   // 38
    {0x1.4236484487abep-1, -0x1.c69dccc7e3747p-55, 0x1.8de613515a328p-1, -0x1.926077627a614p-56},  // 39
    {0x1.491b7523c161dp-1, -0x1.518a0c6797c16p-55, 0x1.8836fa2cf5039p-1, 0x1.913ad5051e83cp-56},   // 40
    {0x1.4fe6f81384fd4p-1, 0x1.4a12a7b6f1ebap-57, 0x1.82694b4a11c37p-1, -0x1.290ea09aff038p-56},   // 41
    {0x1.5698496e20bd8p-1, -0x1.b5feef3e4cbc6p-56, 0x1.7c7d7a833bec2p-1, -0x1.4fd665c1bfc2cp-57},  // 42
    {0x1.5d2ee398c9c2bp-1, 0x1.b9188095a7413p-56, 0x1.7673fe0c86982p-1, 0x1.b09ccd1e10433p-56},    // 43
    {0x1.63aa430e07310p-1, 0x1.2c3d582a33eb5p-55, 0x1.704d4e6a54d39p-1, -0x1.e43e27f2d691ap-55},   // 44
    {0x1.6a09e667f3bcdp-1, -0x1.bdd3413b26456p-55, 0x1.6a09e667f3bcdp-1, -0x1.bdd3413b26456p-55},  // 45
};

// ---- sine and cosine kernels on |x| <= ~pi/4 ----------------------------------------------

// sin(x.hi + x.lo) as a double-double. Taylor terms are enough at this range: the first
// omitted term is below 2^-62 of the result.
DD sinKernel(DD x) {
    double h = x.hi;
    if (std::fabs(h) < 0x1p-27) return x;  // x^3/6 is below half an ulp; keeps -0 and tiny values
    DD z = twoProd(h, h);
    double zh = z.hi;
    // sin x = x + x^3 * (-1/6 + z * q(z))
    // Taylor coefficients 1/5!, -1/7!, ... 1/17!
    static constexpr double kQ[] = {1.0 / 120,           -1.0 / 5040,          1.0 / 362880,
                                    -1.0 / 39916800,     1.0 / 6227020800.0,   -1.0 / 1307674368000.0,
                                    1.0 / 355687428096000.0};
    double q = poly(zh, kQ);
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
    // Taylor coefficients 1/4!, -1/6!, ... -1/18!
    static constexpr double kR[] = {1.0 / 24,          -1.0 / 720,          1.0 / 40320,
                                    -1.0 / 3628800,    1.0 / 479001600,     -1.0 / 87178291200.0,
                                    1.0 / 20922789888000.0, -1.0 / 6402373705728000.0};
    double r = poly(zh, kR);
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
    double r = deg;
    if (!(std::fabs(r) < 360)) {
        if (std::fabs(r) < 0x1p40) {
            // r - 360 n is exact for any whole n near r / 360 (both are multiples of r's last
            // bit and the difference is small); a misestimated n is corrected by one turn.
            double n = std::trunc(r * (1.0 / 360));
            r -= n * 360;
            if (r >= 360) r -= 360;
            if (r <= -360) r += 360;
        } else {
            r = std::fmod(r, 360.0);  // exact, but slow in both C libraries
        }
    }
    // Any whole q near r / 90 will do: |t| stays within 45 and a hair.
    int q = static_cast<int>(r * (1.0 / 90) + 4.5) - 4;
    t = r - q * 90.0;  // exact: q * 90 is a whole number and |t| <= |r|
    return q & 3;
}

// sin t and cos t for |t| <= 45 degrees, as double-doubles: t = k + f with k whole (from the
// table) and |f| <= 1/2, so sin t = sin k cos f + cos k sin f with short series in f. Whole
// degrees (30, 45, 60 ...) come straight from the table, correctly rounded.
struct SinCos {
    DD s, c;
};

SinCos sinCosDegKernel(double t) {
    double a = std::fabs(t);
    int k = static_cast<int>(a + 0.5);
    double f = a - k;  // exact
    const double* w = kWholeDegrees[k];
    DD sk{w[0], w[1]}, ck{w[2], w[3]};
    SinCos out{sk, ck};
    if (f != 0) {
        // f in radians as a double-double; |fr| <= 0.0088, so the series for sin f (to fr^7)
        // and cos f - 1 (to fr^6) leave out less than 2^-70 of the result.
        DD p = twoProd(f, kRadPerDeg.hi);
        double fr = p.hi, frLo = p.lo + f * kRadPerDeg.lo;
        double z = fr * fr;
        double sfLo = frLo + fr * z * (-1.0 / 6 + z * (1.0 / 120 + z * (-1.0 / 5040)));
        double cf1 = z * (-0.5 + z * (1.0 / 24 + z * (-1.0 / 720)));
        // sin t = sk + (ck sin f + sk (cos f - 1)); the large product is kept exact.
        DD b = twoProd(ck.hi, fr);
        DD s = twoSum(sk.hi, b.hi);
        out.s = fastTwoSum(s.hi, s.lo + sk.lo + b.lo + ck.lo * fr + ck.hi * sfLo + sk.hi * cf1);
        // cos t = ck - (sk sin f - ck (cos f - 1))
        DD d = twoProd(sk.hi, fr);
        DD c = twoSum(ck.hi, -d.hi);
        out.c = fastTwoSum(c.hi, c.lo + ck.lo - d.lo - sk.lo * fr - sk.hi * sfLo + ck.hi * cf1);
    }
    if (t < 0 || (t == 0 && std::signbit(t))) out.s = neg(out.s);
    return out;
}

// A zero result of a nonzero angle is +0, whatever quadrant produced it.
double zeroSign(double result, double arg) { return result == 0 && arg != 0 ? 0.0 : result; }

// sin of deg + 90 * shift as a double-double.
DD sinDegDD(double deg, int shift) {
    double t;
    int n = (reduceDegrees(deg, t) + shift) & 3;
    SinCos k = sinCosDegKernel(t);
    switch (n) {
        case 0: return k.s;
        case 1: return k.c;
        case 2: return neg(k.s);
        default: return neg(k.c);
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
    static constexpr double kT[] = {-1.0 / 3, 1.0 / 5, -1.0 / 7, 1.0 / 9, -1.0 / 11, 1.0 / 13, -1.0 / 15};
    double cubic = u.hi * v * poly(v, kT);
    DD a = kAtanEighths[k];
    DD s = twoSum(a.hi, u.hi);
    return fastTwoSum(s.hi, s.lo + a.lo + u.lo + cubic);
}

// atan(n / d) for n, d >= 0 (double-doubles, not both 0, finite, ratio within 2^-970..2^970).
DD atanRatio(DD n, DD d) {
    if (n.hi <= d.hi) return atanUnit(div(n, d));
    return add(kPio2, neg(atanUnit(div(d, n))));
}

// atan a for finite a >= 0, as a double-double.
DD atanOf(double a) {
    if (a <= 1) return atanUnit({a, 0});
    if (a > 0x1p60) return kPio2;  // pi/2 - 1/a: the correction is far below the last bit
    return add(kPio2, neg(atanUnit(div({1, 0}, {a, 0}))));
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
        // On the left half-axis (x negative or -0) the angle is +-full, else y's own zero.
        bool left = x < 0 || (x == 0 && std::signbit(x));
        out = !left ? DD{y, 0} : std::signbit(y) ? neg(full) : full;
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
    // Taylor coefficients 1/3!, 1/4!, ... 1/14!
    static constexpr double kP[] = {1.0 / 6,        1.0 / 24,        1.0 / 120,          1.0 / 720,
                                    1.0 / 5040,     1.0 / 40320,     1.0 / 362880,       1.0 / 3628800,
                                    1.0 / 39916800, 1.0 / 479001600, 1.0 / 6227020800.0, 1.0 / 87178291200.0};
    double p = poly(x, kP);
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
    // m = c (1 + u) with c = j/64 the nearest sixty-fourth: log m = log c + 2 atanh s with
    // s = (m - c)/(m + c), |s| <= 0.0056, and 2 atanh s = 2s + 2s^3/3 + ... + 2s^9/9 to 2^-85.
    int j = static_cast<int>(m * 64 + 0.5);
    double c = j * (1.0 / 64);
    DD s = div({m - c, 0}, twoSum(m, c));  // m - c exact (Sterbenz)
    double v = s.hi * s.hi;
    double tail = s.hi * v * (2.0 / 3 + v * (2.0 / 5 + v * (2.0 / 7 + v * (2.0 / 9))));
    DD lm = add(kLogSixtyFourths[j - 45], {2 * s.hi, 2 * s.lo});
    lm = fastTwoSum(lm.hi, lm.lo + tail);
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
    return nearest(sinQuadrant(n, r));
}

double cos(double x) {
    if (!std::isfinite(x)) return kNaN;
    DD r;
    int n = reducePio2(x, r);
    return nearest(cosQuadrant(n, r));
}

double sinDeg(double deg) {
    if (!std::isfinite(deg)) return kNaN;
    return zeroSign(nearest(sinDegDD(deg, 0)), deg);
}

double cosDeg(double deg) {
    if (!std::isfinite(deg)) return kNaN;
    return zeroSign(nearest(sinDegDD(deg, 1)), 1);
}

double tanDeg(double deg) {
    if (!std::isfinite(deg)) return kNaN;
    double t;
    int n = reduceDegrees(deg, t);
    if (t == 0) return (n & 1) ? kInf : zeroSign(t, deg);
    SinCos k = sinCosDegKernel(t);
    // tan(t + 90) = -cos t / sin t
    DD q = (n & 1) ? neg(div(k.c, k.s)) : div(k.s, k.c);
    return nearest(q);
}

void sinCosDeg(double deg, double& s, double& c) {
    if (!std::isfinite(deg)) {
        s = c = kNaN;
        return;
    }
    double t;
    int n = reduceDegrees(deg, t);
    SinCos k = sinCosDegKernel(t);
    DD sn[4] = {k.s, k.c, neg(k.s), neg(k.c)};
    s = zeroSign(nearest(sn[n]), deg);
    c = zeroSign(nearest(sn[(n + 1) & 3]), 1);
}

double atan(double v) {
    if (std::isnan(v)) return kNaN;
    double a = std::fabs(v);
    if (a < 0x1p-27) return v;
    DD t = atanOf(a);
    return nearest(v < 0 ? neg(t) : t);
}

double atanDeg(double v) {
    if (std::isnan(v)) return kNaN;
    double a = std::fabs(v);
    if (a == 0) return v;
    double d = std::isinf(a) ? 90 : nearest(mul(atanOf(a), kDegPerRad));
    return v < 0 ? -d : d;
}

double atan2(double y, double x) {
    if (std::isnan(y) || std::isnan(x)) return kNaN;
    DD out;
    if (atan2Special(y, x, kPio2, kPi, out)) return nearest(out);
    return nearest(atan2DD(y, x));
}

double atan2Deg(double y, double x) {
    if (std::isnan(y) || std::isnan(x)) return kNaN;
    DD out;
    if (atan2Special(y, x, {90, 0}, {180, 0}, out)) return nearest(out);
    double ay = std::fabs(y), ax = std::fabs(x);
    if (x > 0 && exponentOf(ax) - exponentOf(ay) > 900) {
        // A subnormal angle: convert a scaled quotient, then round once into the subnormals.
        double d = scale(nearest(mul(DD{scale(ay, 200) / ax, 0}, kDegPerRad)), -200);
        return y < 0 ? -d : d;
    }
    return nearest(mul(atan2DD(y, x), kDegPerRad));
}

double asinDeg(double v) {
    if (!(std::fabs(v) <= 1)) return kNaN;
    double a = std::fabs(v);
    if (a == 0) return v;
    double d = a == 1 ? 90 : nearest(mul(atanRatio({a, 0}, cosOfAsin(a)), kDegPerRad));
    return v < 0 ? -d : d;
}

double acosDeg(double v) {
    if (!(std::fabs(v) <= 1)) return kNaN;
    double a = std::fabs(v);
    DD t = atanRatio(cosOfAsin(a), {a, 0});
    if (v < 0) t = add(kPi, neg(t));
    return nearest(mul(t, kDegPerRad));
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
    return nearest(logDD(v));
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
    return scale(nearest(sqrtDD(s)), ea);
}

}  // namespace ztr::dm
