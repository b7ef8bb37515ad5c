/*
 * Reads hexadecimal colour texts and mixes colours by way of hue, chroma and luma. For a mix
 * around the hue circle, chT converts both ends with r2y and shifts one hue by a full turn where
 * needed; hT then blends them linearly and returns to RGB through y2r. The blue and red
 * differences from luma serve as the two axes of the hue plane, so hue 0 points along blue.
 */
#include "base/colour.h"

#include <cmath>

#include "base/dmath.h"
#include "base/numbers.h"

namespace ztr::color {

void r2y(Triple& c) {
    double r = dm::pow(c[0], kGamma), g = dm::pow(c[1], kGamma), b = dm::pow(c[2], kGamma);
    double y = kKr * r + kKg * g + kKb * b;
    double o = (b - y) / (1 - kKb);  // blue difference
    double l = (r - y) / (1 - kKr);  // red difference
    double hue = 0;
    if (o != 0 || l != 0) {
        // The arctangent covers only half a turn, -1.5 to 1.5 in hue units. A negative blue
        // difference therefore adds 3 for the opposite half, while the other case adds 6 to keep
        // the hue from going negative.
        double p = dm::atanDeg(l / o) / 60;
        hue = o < 0 ? std::fmod(p + 3, 6) : std::fmod(p + 6, 6);
    }
    c = {hue, dm::sqrt(o * o + l * l), y};
}

Triple r2yc(double r, double g, double b) {
    Triple c{r, g, b};
    r2y(c);
    return c;
}

void y2r(Triple& out, double hue, double chroma, double luma) {
    double p = 0, q = 0;
    if (chroma != 0) {  // no chroma: the hue does not matter (and may be anything, even NaN)
        double angle = 60 * hue;
        p = dm::cosDeg(angle) * chroma;
        q = dm::sinDeg(angle) * chroma;
    }
    const double inv = 1 / kGamma;
    out[0] = dm::pow(mM(luma + (1 - kKr) * q, 0, 1), inv);
    // Green follows from the luma equation once red and blue are known; this relies on the three
    // weights adding up to 1.
    out[1] = dm::pow(mM(luma - kKb / kKg * (1 - kKb) * p - kKr / kKg * (1 - kKr) * q, 0, 1), inv);
    out[2] = dm::pow(mM(luma + (1 - kKb) * p, 0, 1), inv);
}

// The result is computed before out is written, so out may be the same triple as a or b.
void hT(Triple& out, const Triple& a, const Triple& b, double f, bool hueMode) {
    double e = 1 - f;
    if (hueMode) {
        y2r(out, std::fmod(a[0] * f + b[0] * e, 6), a[1] * f + b[1] * e, a[2] * f + b[2] * e);
    } else {
        out = {a[0] * f + b[0] * e, a[1] * f + b[1] * e, a[2] * f + b[2] * e};
    }
}

namespace {

int hexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Two characters as std::strtol(…, nullptr, 16) reads them.
int strtolPair(char a, char b) {
    const int ha = hexDigit(a), hb = hexDigit(b);
    if (ha >= 0) return hb >= 0 ? ha * 16 + hb : ha;
    const bool space = a == ' ' || a == '\t' || a == '\n' || a == '\v' || a == '\f' || a == '\r';
    if (space || a == '+') return hb >= 0 ? hb : 0;
    if (a == '-') return hb >= 0 ? -hb : 0;
    return 0;
}

}  // namespace

std::optional<Channels> parseHex(std::string_view text, HexRules rules) {
    const bool hash = !text.empty() && text[0] == '#';
    if (rules.hash == Hash::required && !hash) return std::nullopt;
    // Under Hash::none the "#" stays and counts towards the length, so "#ff" passes as three
    // characters and is then handled as a bad digit.
    if (rules.hash != Hash::none && hash) text.remove_prefix(1);
    const size_t n = text.size();
    const bool once = n == 3 || (rules.alpha && n == 4);
    const bool twice = n == 6 || (rules.alpha && n == 8);
    if (!once && !twice) return std::nullopt;
    Channels out{0, 0, 0, 255};
    const size_t channels = n == 4 || n == 8 ? 4 : 3;
    for (size_t c = 0; c < channels; ++c) {
        // For single digits a and b are the same character, so "8" becomes 8 * 16 + 8 = 136.
        const char a = text[once ? c : 2 * c], b = text[once ? c : 2 * c + 1];
        if (rules.strtolDigits) {
            out[c] = strtolPair(a, b);
            continue;
        }
        const int ha = hexDigit(a), hb = hexDigit(b);
        if (ha < 0 || hb < 0) return std::nullopt;
        out[c] = ha * 16 + hb;
    }
    return out;
}

std::optional<Triple> parse(std::string_view text, HexRules rules) {
    const auto c = parseHex(text, rules);
    if (!c) return std::nullopt;
    return Triple{(*c)[0] / 255.0, (*c)[1] / 255.0, (*c)[2] / 255.0};
}

void chT(Triple& full, Triple& empty, int way) {
    r2y(full);
    r2y(empty);
    // The borrowed hue keeps a grey end from pulling the mix through unrelated hues. With way 1,
    // full hue 5 and empty hue 1, empty becomes 7; halfway is 6, which hT folds to 0.
    if (full[1] == 0) full[0] = empty[0];
    else if (empty[1] == 0) empty[0] = full[0];
    else if (way == 1 && full[0] > empty[0]) empty[0] += 6;
    else if (way == 2 && full[0] < empty[0]) full[0] += 6;
}

}  // namespace ztr::color
