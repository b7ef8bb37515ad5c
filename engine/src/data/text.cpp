#include "data/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <limits>

namespace ztr::data {

unsigned utf8StepSlow(const unsigned char* p, const unsigned char* end, size_t& len) {
    const size_t n = size_t(end - p);
    const unsigned b = p[0];
    unsigned need = 0, cp = 0, lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1; cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        // ED A0..BF is a surrogate: accepted so that WTF-8 reads back unit for unit.
        need = 2; cp = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3; cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        len = 1;
        return 0xFFFD;
    }
    size_t j = 1;
    for (unsigned k = 0; k < need; ++k, ++j) {
        unsigned l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
        if (j >= n || p[j] < l || p[j] > h) {
            // The maximal valid prefix becomes one replacement character.
            len = j;
            return 0xFFFD;
        }
        cp = (cp << 6) | (p[j] & 0x3F);
    }
    len = j;
    return cp;
}

std::u16string utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.resize(s.size());
    out.resize(utf8ToUnits(s, out.data()));
    return out;
}

static void putUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

std::string utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned u = s[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            putUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else {
            putUtf8(out, u);
        }
    }
    return out;
}

static bool isJsSpace(char16_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

static bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits of base 2, 8 or 16 as a hexadecimal literal, so strtod does the one correct rounding.
static double radixInteger(std::string_view digits, int bitsPerDigit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (digits.empty()) return nan;
    std::string bits;
    for (char c : digits) {
        int d;
        if (isDigit(c)) d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return nan;
        if (d >= (1 << bitsPerDigit)) return nan;
        for (int b = bitsPerDigit - 1; b >= 0; --b) bits.push_back(char('0' + ((d >> b) & 1)));
    }
    std::string hex = "0x";
    size_t lead = bits.size() % 4;
    if (lead) bits.insert(0, 4 - lead, '0');
    for (size_t i = 0; i < bits.size(); i += 4) {
        int d = (bits[i] - '0') * 8 + (bits[i + 1] - '0') * 4 + (bits[i + 2] - '0') * 2 + (bits[i + 3] - '0');
        hex.push_back("0123456789abcdef"[d]);
    }
    return std::strtod(hex.c_str(), nullptr);
}

double textToNumber(std::u16string_view s) {
    double quick;
    if (quickDecimal(s.data(), s.size(), quick)) return quick;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    size_t b = 0, e = s.size();
    while (b < e && isJsSpace(s[b])) ++b;
    while (e > b && isJsSpace(s[e - 1])) --e;
    if (b == e) return 0;
    std::string t;
    t.reserve(e - b);
    for (size_t i = b; i < e; ++i) {
        if (s[i] > 0x7F) return nan;
        t.push_back(char(s[i]));
    }
    if (t.size() > 2 && t[0] == '0') {
        char k = t[1];
        if (k == 'x' || k == 'X') return radixInteger(std::string_view(t).substr(2), 4);
        if (k == 'o' || k == 'O') return radixInteger(std::string_view(t).substr(2), 3);
        if (k == 'b' || k == 'B') return radixInteger(std::string_view(t).substr(2), 1);
    }
    size_t i = 0;
    bool neg = false;
    if (t[i] == '+' || t[i] == '-') neg = t[i++] == '-';
    if (t.compare(i, std::string::npos, "Infinity") == 0)
        return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // StrDecimalLiteral: digits [. digits] | . digits, then an optional exponent.
    size_t intDigits = 0, fracDigits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++intDigits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) ++i, ++fracDigits;
    }
    if (intDigits + fracDigits == 0) return nan;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < t.size() && isDigit(t[i])) ++i, ++expDigits;
        if (!expDigits) return nan;
    }
    if (i != t.size()) return nan;
    return std::strtod(t.c_str(), nullptr);
}

namespace {

// printf's %g (or %e) form of v with the fewest significant digits (1 to 17) that read back to v.
// Any decimal of up to 15 digits comes back from its nearest double when printed to 15 digits, so
// if v has a shortest form of 15 digits or fewer, the 15-digit print is that form with zeros
// after it (which %g drops and are cut here); else the correctly rounded 16 or 17 digits are the
// closest of their length.
void shortestDigits(double v, bool exponent, char (&buf)[40]) {
    // Subnormal numbers carry fewer digits than that: they take the search from one digit.
    if (std::fabs(v) < std::numeric_limits<double>::min()) {
        for (int digits = 1; digits <= 17; ++digits) {
            if (exponent) std::snprintf(buf, sizeof buf, "%.*e", digits - 1, v);
            else std::snprintf(buf, sizeof buf, "%.*g", digits, v);
            if (std::strtod(buf, nullptr) == v) return;
        }
    }
    int digits = 15;
    for (; digits < 17; ++digits) {
        if (exponent) std::snprintf(buf, sizeof buf, "%.*e", digits - 1, v);
        else std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    if (digits == 17) {
        if (exponent) std::snprintf(buf, sizeof buf, "%.*e", 16, v);
        else std::snprintf(buf, sizeof buf, "%.*g", 17, v);
    }
    if (!exponent || digits != 15) return;
    char* e = std::strchr(buf, 'e');
    char* cut = e;
    while (cut[-1] == '0') --cut;
    if (cut[-1] == '.') --cut;
    std::memmove(cut, e, std::strlen(e) + 1);
}

}  // namespace

std::string formatNumber(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    if (v == 0) return std::signbit(v) ? "-0" : "0";
    char buf[40];
    if (std::fabs(v) < 9007199254740992.0 && v == std::trunc(v)) {
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    shortestDigits(v, false, buf);
    return buf;
}

std::string formatNumberJs(double v) {
    std::string out;
    appendNumberJs(out, v);
    return out;
}

void appendNumberJs(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "NaN";
        return;
    }
    if (std::isinf(v)) {
        out += v > 0 ? "Infinity" : "-Infinity";
        return;
    }
    if (v == 0) {
        out += '0';
        return;
    }
    // Whole numbers that a double holds exactly are their digits: the common case (counters,
    // ids, positions) without the search for the shortest digits.
    if (std::fabs(v) < 9007199254740992.0 && v == std::trunc(v)) {
        char whole[24];
        const auto end = std::to_chars(whole, whole + sizeof whole, static_cast<long long>(v)).ptr;
        out.append(whole, end);
        return;
    }
    char digits[24];
    int k = 0;  // significant digits
    int n = 0;  // the decimal point sits after n digits
    const double a = std::fabs(v);
    // Few decimals (positions, speeds): the fewest places f whose rounded multiple reads back is
    // the shortest form. Below 2^31 a place of 10^-6 is wider than the number's unit in the last
    // place, so at most one multiple of each place can read back as it.
    bool found = false;
    if (a < 2147483648.0) {
        double scale = 1;
        for (int f = 1; f <= 6 && !found; ++f) {
            scale *= 10;
            const double r = std::nearbyint(a * scale);
            if (r / scale != a) continue;
            k = int(std::to_chars(digits, digits + sizeof digits, static_cast<long long>(r)).ptr - digits);
            n = k - f;
            found = true;
        }
    }
    if (!found) {
        char buf[40];
        // d.ddde±x: the shortest digits never end in 0 (one digit fewer would read back too).
        shortestDigits(a, true, buf);
        const char* p = buf;
        for (; *p != 'e'; ++p)
            if (*p != '.') digits[k++] = *p;
        n = std::atoi(p + 1) + 1;
    }
    if (v < 0) out += '-';
    if (k <= n && n <= 21) {
        out.append(digits, size_t(k));
        out.append(size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        out.append(digits, size_t(n));
        out += '.';
        out.append(digits + n, size_t(k - n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(size_t(-n), '0');
        out.append(digits, size_t(k));
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits + 1, size_t(k - 1));
        }
        out += n - 1 < 0 ? "e-" : "e+";
        char e[8];
        const int len = std::snprintf(e, sizeof e, "%d", std::abs(n - 1));
        out.append(e, size_t(len));
    }
}

void appendFixedJs(std::string& out, double v, int digits) {
    digits = std::clamp(digits, 0, 100);
    if (!(std::fabs(v) < 1e21)) {  // NaN and the infinities too
        appendNumberJs(out, v);
        return;
    }
    if (v < 0) out += '-';  // -0 is not below 0
    const double a = std::fabs(v);
    // a is a whole multiple of 2^(e - 53), whose decimal expansion ends after 53 - e places
    // (1074 at most): printed to that many places, every digit is exact, so the digit after
    // the last one kept says whether the rest is at least half a unit.
    int e = 0;
    std::frexp(a, &e);
    const int places = std::max(digits + 1, std::clamp(53 - e, 0, 1074));
    char buf[1120];  // 21 whole digits, the point, 1074 places
    const int len = std::snprintf(buf, sizeof buf, "%.*f", places, a);
    const int point = len - places - 1;
    const int keep = digits == 0 ? point : point + 1 + digits;
    if (buf[point + 1 + digits] >= '5') {
        int i = keep - 1;
        for (; i >= 0; --i) {
            if (buf[i] == '.') continue;
            if (buf[i] != '9') {
                ++buf[i];
                break;
            }
            buf[i] = '0';
        }
        if (i < 0) out += '1';
    }
    out.append(buf, size_t(keep));
}

std::string toFixedJs(double v, int digits) {
    std::string out;
    appendFixedJs(out, v, digits);
    return out;
}

void appendJsonString(std::string& out, std::u16string_view s) {
    static const char hex[] = "0123456789abcdef";
    auto esc = [&](unsigned u) {
        out += "\\u";
        for (int sh = 12; sh >= 0; sh -= 4) out.push_back(hex[(u >> sh) & 15]);
    };
    out.push_back('"');
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned u = s[i];
        if (u == '"') out += "\\\"";
        else if (u == '\\') out += "\\\\";
        else if (u == '\n') out += "\\n";
        else if (u == '\r') out += "\\r";
        else if (u == '\t') out += "\\t";
        else if (u < 0x20) esc(u);
        else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            putUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) esc(u);
        else putUtf8(out, u);
    }
    out.push_back('"');
}

void appendJsonString(std::string& out, std::string_view wtf8) {
    // Printable ASCII without quotes or backslashes is written as it is; anything else takes the
    // code-unit path, which escapes and pairs surrogates.
    for (unsigned char c : wtf8)
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') return appendJsonString(out, utf8ToUtf16(wtf8));
    out.push_back('"');
    out.append(wtf8);
    out.push_back('"');
}

void appendJsonNumber(std::string& out, double v) {
    if (!std::isfinite(v)) out += "null";
    else out += formatNumber(v);
}

}  // namespace ztr::data
