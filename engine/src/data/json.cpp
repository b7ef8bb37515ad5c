#include "data/json.h"

#include <cstdlib>
#include <string>

namespace ztr::data {

double jsonNumber(const char* s, size_t n) {
    // Most numbers have at most 15 significant digits and a power of ten up to 22: both are
    // exact doubles, and one multiplication or division of them rounds correctly.
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    size_t i = 0;
    const bool negative = n > 0 && s[0] == '-';
    if (negative) ++i;
    uint64_t mantissa = 0;
    int digits = 0;  // significant ones taken into the mantissa
    int scale = 0;   // the power of ten the mantissa is multiplied by
    bool inexact = false;
    auto digit = [&](char c, bool fraction) {
        if (digits < 18) {
            mantissa = mantissa * 10 + unsigned(c - '0');
            if (mantissa) ++digits;
            if (fraction) --scale;
        } else {
            inexact = true;
        }
    };
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) digit(s[i], false);
    if (i < n && s[i] == '.')
        for (++i; i < n && s[i] >= '0' && s[i] <= '9'; ++i) digit(s[i], true);
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool down = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) down = s[i++] == '-';
        int e = 0;
        for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) e = e < 100000 ? e * 10 + (s[i] - '0') : e;
        scale += down ? -e : e;
    }
    if (!inexact && digits <= 15 && scale >= -22 && scale <= 22) {
        double v = double(mantissa);
        v = scale < 0 ? v / kPow10[-scale] : v * kPow10[scale];
        return negative ? -v : v;
    }
    // The rest (long mantissas, far exponents): strtod rounds correctly.
    return std::strtod(std::string(s, n).c_str(), nullptr);
}

}  // namespace ztr::data
