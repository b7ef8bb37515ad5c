// UTF-8 (or WTF-8) to 16-bit units. Every RoomCode string of a document passes through here
// once, with one-, two- and three-byte forms mixed at random, so a scalar loop mispredicts on
// nearly every code point. The vector path converts up to eight code points of one to three
// bytes per step with byte shuffles chosen by where the code points end; anything else
// (four-byte forms, invalid bytes, the last 15 bytes) takes the scalar step, which stays the
// reference: both give the same units for every input.
#include <cstdint>

#include "data/text.h"

#if defined(__wasm_simd128__) && defined(__SSSE3__)
#define ZTR_UNITS_SIMD 1
#define ZTR_UNITS_TARGET
#include <tmmintrin.h>
#elif defined(__x86_64__) && defined(__GNUC__)
#define ZTR_UNITS_SIMD 1
// SSSE3 is not in the x86-64 baseline: the vector path is compiled for it and chosen at run time.
#define ZTR_UNITS_TARGET __attribute__((target("ssse3")))
#include <tmmintrin.h>
#endif

namespace ztr::data {

// Writes cp as one unit or a surrogate pair; answers the units written.
[[gnu::always_inline]] static inline size_t putUnits(char16_t* o, unsigned cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        o[0] = char16_t(0xD800 + (cp >> 10));
        o[1] = char16_t(0xDC00 + (cp & 0x3FF));
        return 2;
    }
    o[0] = char16_t(cp);
    return 1;
}

[[gnu::always_inline]] static inline size_t scalarUnits(const unsigned char* p, const unsigned char* end, char16_t* out) {
    char16_t* o = out;
    while (p < end) {
        size_t len;
        unsigned cp = utf8Step(p, end, len);
        p += len;
        o += putUnits(o, cp);
    }
    return size_t(o - out);
}

size_t utf8ToUnitsScalar(std::string_view s, char16_t* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    return scalarUnits(p, p + s.size(), out);
}

#ifdef ZTR_UNITS_SIMD

namespace {

// What to do with 12 bytes, by the 12-bit mask of the bytes that end a code point (bit i: byte
// i + 1 is not a continuation byte). The code points are the groups from byte 0 up to each end,
// taken while they have one to three bytes and at most eight of them.
struct alignas(16) WindowStep {
    // Per 16-bit lane: low byte the group's last byte, high byte its middle byte (the lead of a
    // two-byte form) or zero.
    uint8_t lastMiddle[16];
    // Per lane: low byte the lead of a three-byte form, else zero; high byte zero.
    uint8_t first[16];
    // Starts of the groups of one, two and three bytes, as bit masks of byte positions.
    uint16_t starts1, starts2, starts3;
    uint8_t units, bytes;
};

struct WindowTable {
    WindowStep steps[4096];
    WindowTable() {
        for (unsigned mask = 0; mask < 4096; ++mask) {
            WindowStep& s = steps[mask];
            for (int i = 0; i < 16; ++i) s.lastMiddle[i] = s.first[i] = 0x80;  // 0x80: a zero byte
            s.starts1 = s.starts2 = s.starts3 = 0;
            unsigned pos = 0, units = 0;
            while (units < 8) {
                unsigned e = pos;
                while (e < 12 && !(mask >> e & 1)) ++e;
                if (e >= 12 || e - pos >= 3) break;
                const unsigned len = e - pos + 1;
                s.lastMiddle[2 * units] = uint8_t(e);
                if (len >= 2) s.lastMiddle[2 * units + 1] = uint8_t(e - 1);
                if (len == 3) s.first[2 * units] = uint8_t(pos);
                (len == 1 ? s.starts1 : len == 2 ? s.starts2 : s.starts3) |= uint16_t(1u << pos);
                ++units;
                pos = e + 1;
            }
            s.units = uint8_t(units);
            s.bytes = uint8_t(pos);
        }
    }
};

// Byte classes of one to four blocks of 16 bytes as bit masks (bit i: byte i).
struct Classes {
    uint64_t high, ends, two, three, e0, belowA0;
};

[[gnu::always_inline]] ZTR_UNITS_TARGET inline void classify(const unsigned char* p, Classes& c, int shift) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto mask = [&](__m128i v) { return uint64_t(unsigned(_mm_movemask_epi8(v))) << shift; };
    // Signed bytes: continuations 0x80..0xBF are -128..-65; 0x80..0x9F (after E0: overlong) -128..-97.
    c.high |= mask(in);
    c.ends |= mask(_mm_cmpgt_epi8(_mm_set1_epi8(-64), in));  // continuations, inverted below
    // Lead bytes the scalar fast path takes: C2..DF, and E0..EF (E0 only before A0..BF, below).
    c.two |= mask(_mm_and_si128(_mm_cmpgt_epi8(in, _mm_set1_epi8(int8_t(0xC1))), _mm_cmpgt_epi8(_mm_set1_epi8(int8_t(0xE0)), in)));
    c.three |= mask(_mm_and_si128(_mm_cmpgt_epi8(in, _mm_set1_epi8(int8_t(0xDF))), _mm_cmpgt_epi8(_mm_set1_epi8(int8_t(0xF0)), in)));
    c.e0 |= mask(_mm_cmpeq_epi8(in, _mm_set1_epi8(int8_t(0xE0))));
    c.belowA0 |= mask(_mm_cmpgt_epi8(_mm_set1_epi8(int8_t(0xA0)), in));
}

// Finishes the masks once all blocks are in (the E0 rule looks at the next block's first
// byte): ends gets bit i when byte i + 1 is not a continuation; the lead masks are inverted so
// that any start bit left in them rejects the window.
[[gnu::always_inline]] inline void finish(Classes& c) {
    c.ends = ~c.ends >> 1;
    c.two = ~c.two;
    c.three = ~(c.three & ~(c.e0 & (c.belowA0 >> 1)));
}

// Converts the window at p (16 bytes readable) as s says.
[[gnu::always_inline]] ZTR_UNITS_TARGET inline void convertWindow(const unsigned char* p, const WindowStep& s, char16_t* o) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i lm = _mm_shuffle_epi8(in, _mm_load_si128(reinterpret_cast<const __m128i*>(s.lastMiddle)));
    const __m128i f = _mm_shuffle_epi8(in, _mm_load_si128(reinterpret_cast<const __m128i*>(s.first)));
    // Last byte & 0x7F (ASCII keeps its bit 6, a continuation has it clear), middle & 0x3F
    // (a two-byte lead 110yyyyy keeps yyyyy), first & 0x0F.
    const __m128i u = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(lm, _mm_set1_epi16(0x7F)), _mm_srli_epi16(_mm_and_si128(lm, _mm_set1_epi16(0x3F00)), 2)),
        _mm_slli_epi16(f, 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), u);
}

[[gnu::always_inline]] ZTR_UNITS_TARGET inline void widenAscii(const unsigned char* p, char16_t* o) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(in, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(in, _mm_setzero_si128()));
}

// Windows starting at p + 0 .. p + last of a block whose classes are c (13 bytes of them past
// each window start, 16 readable bytes); answers the offset reached. Output room: fewer units
// than bytes lie before p, and at least 16 bytes remain past each window start.
[[gnu::always_inline]] ZTR_UNITS_TARGET inline size_t convertBlock(const unsigned char* p, const unsigned char* end,
                                                                   const Classes& c, size_t last, char16_t*& o,
                                                                   const WindowTable& table) {
    size_t off = 0;
    while (off <= last) {
        const uint64_t high = c.high >> off;
        if ((high & 0xFFFF) == 0) {
            widenAscii(p + off, o);
            off += 16;
            o += 16;
            continue;
        }
        const WindowStep& s = table.steps[(c.ends >> off) & 0xFFF];
        if (s.units == 0 || ((s.starts1 & high) | (s.starts2 & (c.two >> off)) | (s.starts3 & (c.three >> off))) != 0) {
            // Something only the general step reads: one code point, then the vector path again.
            size_t len;
            const unsigned cp = utf8Step(p + off, end, len);
            off += len;
            o += putUnits(o, cp);
            continue;
        }
        convertWindow(p + off, s, o);
        off += s.bytes;
        o += s.units;
    }
    return off;
}

ZTR_UNITS_TARGET size_t simdUnits(const unsigned char* p, const unsigned char* end, char16_t* out) {
    static const WindowTable table;
    char16_t* o = out;
#ifndef __wasm__
    // The classes of 64 bytes at once, so that each window only shifts masks: its start does
    // not wait for a load and a compare of the bytes it starts at (natively a quarter faster;
    // in WebAssembly under V8 a third slower than one block of 16 at a time, so not there).
    while (end - p >= 64) {
        Classes c{};
        classify(p, c, 0);
        classify(p + 16, c, 16);
        classify(p + 32, c, 32);
        classify(p + 48, c, 48);
        finish(c);
        p += convertBlock(p, end, c, 48, o, table);
    }
#endif
    while (end - p >= 16) {
        Classes c{};
        classify(p, c, 0);
        finish(c);
        p += convertBlock(p, end, c, 0, o, table);
    }
    return size_t(o - out) + scalarUnits(p, end, o);
}

}  // namespace

#endif

size_t utf8ToUnits(std::string_view s, char16_t* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
#if defined(ZTR_UNITS_SIMD) && defined(__wasm_simd128__)
    return simdUnits(p, p + s.size(), out);
#elif defined(ZTR_UNITS_SIMD)
    // cpu_init: the answer is right even when the first call comes from a static constructor.
    static const bool ssse3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    if (ssse3) return simdUnits(p, p + s.size(), out);
    return scalarUnits(p, p + s.size(), out);
#else
    return scalarUnits(p, p + s.size(), out);
#endif
}

}  // namespace ztr::data
