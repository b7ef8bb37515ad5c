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

ZTR_UNITS_TARGET size_t simdUnits(const unsigned char* p, const unsigned char* end, char16_t* out) {
    static const WindowTable table;
    char16_t* o = out;
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned high = unsigned(_mm_movemask_epi8(in));
        if (high == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(in, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(in, zero));
            p += 16;
            o += 16;
            continue;
        }
        // Signed bytes: continuations 0x80..0xBF are -128..-65.
        const unsigned cont = unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_set1_epi8(-64), in)));
        const WindowStep& s = table.steps[(~cont >> 1) & 0xFFF];
        // Lead bytes the scalar fast path takes: C2..DF, and E0..EF with E0 followed by A0 or more.
        const unsigned two = unsigned(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpgt_epi8(in, _mm_set1_epi8(int8_t(0xC1))), _mm_cmpgt_epi8(_mm_set1_epi8(int8_t(0xE0)), in))));
        const __m128i next = _mm_srli_si128(in, 1);
        const __m128i overlongE0 = _mm_and_si128(_mm_cmpeq_epi8(in, _mm_set1_epi8(int8_t(0xE0))),
                                                 _mm_cmpgt_epi8(_mm_set1_epi8(int8_t(0xA0)), next));
        const unsigned three = unsigned(_mm_movemask_epi8(
            _mm_andnot_si128(overlongE0, _mm_and_si128(_mm_cmpgt_epi8(in, _mm_set1_epi8(int8_t(0xDF))),
                                                       _mm_cmpgt_epi8(_mm_set1_epi8(int8_t(0xF0)), in)))));
        if (s.units == 0 || ((s.starts1 & high) | (s.starts2 & ~two) | (s.starts3 & ~three)) != 0) {
            // Something only the general step reads: one code point, then the vector path again.
            size_t len;
            const unsigned cp = utf8Step(p, end, len);
            p += len;
            o += putUnits(o, cp);
            continue;
        }
        const __m128i lm = _mm_shuffle_epi8(in, _mm_load_si128(reinterpret_cast<const __m128i*>(s.lastMiddle)));
        const __m128i f = _mm_shuffle_epi8(in, _mm_load_si128(reinterpret_cast<const __m128i*>(s.first)));
        // Last byte & 0x7F (ASCII keeps its bit 6, a continuation has it clear), middle & 0x3F
        // (a two-byte lead 110yyyyy keeps yyyyy), first & 0x0F.
        const __m128i u = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(lm, _mm_set1_epi16(0x7F)), _mm_srli_epi16(_mm_and_si128(lm, _mm_set1_epi16(0x3F00)), 2)),
            _mm_slli_epi16(f, 12));
        // Eight units fit: fewer units than bytes are written before p, at least 16 bytes remain.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), u);
        p += s.bytes;
        o += s.units;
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
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) return simdUnits(p, p + s.size(), out);
    return scalarUnits(p, p + s.size(), out);
#else
    return scalarUnits(p, p + s.size(), out);
#endif
}

}  // namespace ztr::data
