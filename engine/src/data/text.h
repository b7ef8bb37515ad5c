// Text helpers for game data: the document is UTF-8 JSON, RoomCode and marker strings are read
// as 16-bit code units, and strings that came from code units are kept as WTF-8 (UTF-8 that may
// also hold lone surrogates) so that no unit is ever lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ztr::data {

// The general case of utf8Step (lead bytes other than well-formed 1- to 3-byte forms).
unsigned utf8StepSlow(const unsigned char* p, const unsigned char* end, size_t& len);

// Reads one code point of UTF-8 (or WTF-8) at p (p < end) and sets len to the bytes it takes.
// An invalid sequence reads as U+FFFD taking its maximal valid prefix (at least one byte).
// Points above U+FFFF are returned whole: they are two 16-bit units.
[[gnu::always_inline]] inline unsigned utf8Step(const unsigned char* p, const unsigned char* end, size_t& len) {
    const unsigned b = p[0];
    if (b < 0x80) {
        len = 1;
        return b;
    }
    // Two- and three-byte forms are most of RoomCode: taken without the general path.
    const size_t avail = size_t(end - p);
    if (b >= 0xC2 && b <= 0xDF && avail >= 2 && (p[1] & 0xC0) == 0x80) {
        len = 2;
        return ((b & 0x1F) << 6) | (p[1] & 0x3F);
    }
    if (b >= 0xE0 && b <= 0xEF && avail >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 && (b != 0xE0 || p[1] >= 0xA0)) {
        len = 3;
        return ((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    }
    return utf8StepSlow(p, end, len);
}

// UTF-8 (or WTF-8) bytes to 16-bit code units. An invalid byte sequence becomes one U+FFFD.
std::u16string utf8ToUtf16(std::string_view s);
// The same into out, which has room for s.size() units (never more units than bytes);
// answers the number of units written. Vectorised where the target has byte shuffles
// (WebAssembly SIMD, x86-64 with SSSE3), unit for unit the same as utf8ToUnitsScalar.
size_t utf8ToUnits(std::string_view s, char16_t* out);
// The reference for utf8ToUnits: one utf8Step at a time.
size_t utf8ToUnitsScalar(std::string_view s, char16_t* out);

// 16-bit code units to WTF-8: pairs become 4-byte sequences, lone surrogates 3-byte ones.
std::string utf16ToUtf8(std::u16string_view s);

// Short plain decimals ("-12.5", "12345"): digits and a power of ten that are both exact
// doubles, so one division gives the correctly rounded result the general conversion would.
// False for anything else (which textToNumber then reads).
inline bool quickDecimal(const char16_t* s, size_t n, double& out) {
    if (n == 0 || n > 16) return false;
    static constexpr double kPow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    size_t i = s[0] == u'-';
    uint64_t mant = 0;
    int digits = 0, frac = -1;
    for (; i < n; ++i) {
        const unsigned d = unsigned(s[i]) - u'0';
        if (d < 10) {
            mant = mant * 10 + d;
            ++digits;
            frac += frac >= 0;
        } else if (s[i] == u'.' && frac < 0) {
            frac = 0;
        } else {
            return false;
        }
    }
    if (digits == 0 || digits > 15) return false;
    const double v = double(mant) / kPow10[frac < 0 ? 0 : frac];
    out = s[0] == u'-' ? -v : v;
    return true;
}

// The standard text-to-number conversion of the page's scripting language: surrounding white
// space is ignored, empty text is 0, decimal with sign, fraction and exponent, "Infinity" with
// a sign, and unsigned 0x / 0o / 0b integers; anything else is NaN.
double textToNumber(std::u16string_view s);

// Shortest decimal text that reads back to the same double ("-0" for negative zero,
// "NaN", "Infinity", "-Infinity" for the non-finite values).
std::string formatNumber(double v);

// The page's own text of a number (its String(v)): shortest digits as above, but -0 is "0",
// plain digits up to 21 places ("100000000000000000000") and exponents written as "1e+21"
// and "1.5e-7".
std::string formatNumberJs(double v);
// The same text appended to out (no new string once out has room: number displays rewrite
// theirs every frame).
void appendNumberJs(std::string& out, double v);

// The page's v.toFixed(digits), appended to out: the double's exact decimal value rounded to
// `digits` places, halves away from zero (2.5 -> "3", 0.125 -> "0.13", while 1.005 gives
// "1.00": that double lies below 1.005); magnitudes of 1e21 and above (and the infinities,
// NaN) in the String(v) form; -0 is "0" but a negative value that rounds to nothing keeps its
// sign ("-0.00"). `digits` is clamped to 0..100 (the page throws outside).
void appendFixedJs(std::string& out, double v, int digits);
std::string toFixedJs(double v, int digits);

// Appends s as a JSON string literal. Lone surrogates are written as \uXXXX escapes, so the
// text reads back unit for unit; everything else is plain UTF-8.
void appendJsonString(std::string& out, std::u16string_view s);
// The same for a WTF-8 string (the engine's strings), as its code units would be written.
void appendJsonString(std::string& out, std::string_view wtf8);

// Appends v as a JSON number; NaN and the infinities have no JSON form and are written as null.
void appendJsonNumber(std::string& out, double v);

}  // namespace ztr::data
