/*
 * Parses a gradient's text into colour stops sorted by position and samples them, one point at a
 * time or as a whole bitmap. parseGradient reads positions and the angle through jsNumber and
 * refuses the text if a part fails. For sampling, Geometry turns a point into a position t along
 * the gradient and colourAt turns t into a colour. renderGradient works out the Geometry once for
 * the picture, while gradientAt rebuilds it on each call. colourAt searches forwards through the
 * stops, so a Gradient built by hand must have them sorted too.
 */
#include "render/gradient.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/colour.h"
#include "base/dmath.h"

namespace ztr {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#" + text as a CSS hex colour: 3, 4 or 6 digits (the page passes at most six characters).
std::optional<std::array<double, 4>> hexColour(std::string_view s) {
    const auto c = color::parseHex(s, {.hash = color::Hash::none, .alpha = true});
    if (!c) return std::nullopt;
    return std::array<double, 4>{(*c)[0] / 255.0, (*c)[1] / 255.0, (*c)[2] / 255.0, (*c)[3] / 255.0};
}

}  // namespace

double jsNumber(std::string_view text) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    if (text.empty()) return 0;
    std::string_view body = text;
    bool negative = false;
    if (body[0] == '+' || body[0] == '-') {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (body == "Infinity") return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // Hexadecimal, octal and binary integers, without a sign.
    if (body.size() > 2 && body[0] == '0' && body.size() == text.size()) {
        // Removing a sign made body shorter than text, so "-0x1F" skips this branch and ends as
        // NaN when the decimal scan stops at the x; "0x1F" gives 31.
        const char p = body[1];
        const int base = (p == 'x' || p == 'X') ? 16 : (p == 'o' || p == 'O') ? 8 : (p == 'b' || p == 'B') ? 2 : 0;
        if (base) {
            double v = 0;
            for (char c : body.substr(2)) {
                const int d = hexDigit(c);
                if (d < 0 || d >= base) return nan;
                v = v * base + d;
            }
            return v;
        }
    }
    // Decimal: digits with an optional point, at least one digit, an optional exponent.
    size_t i = 0, digits = 0;
    while (i < body.size() && isDigit(body[i])) ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && isDigit(body[i])) ++i, ++digits;
    }
    // "5." and ".5" pass, a lone "." or "+" does not.
    if (digits == 0) return nan;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        size_t j = i + 1;
        if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
        size_t e = j;
        while (e < body.size() && isDigit(body[e])) ++e;
        if (e == j) return nan;
        i = e;
    }
    if (i != body.size()) return nan;
    // The scan above has already refused forms that strtod alone would accept, such as "nan" or
    // "12px". The copy supplies the terminating zero a string_view lacks.
    return std::strtod(std::string(text).c_str(), nullptr);
}

std::optional<Gradient> parseGradient(int mode, std::string_view text) {
    Gradient g;
    g.radial = mode >= 5;
    std::string_view list = text;
    if (!g.radial) {
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos) return std::nullopt;  // no angle: the CSS text breaks
        // "90:" gives 0 (up) and "0:" gives 90 (right); nothing before the colon reads as 0.
        g.angle = 90 - jsNumber(text.substr(0, colon));
        list = text.substr(colon + 1);
        if (!std::isfinite(g.angle)) return std::nullopt;
    }
    size_t from = 0;
    for (;;) {
        const size_t comma = list.find(',', from);
        const std::string_view item = list.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
        const auto colour = hexColour(item.substr(0, 6));
        // The character at index 6 is skipped unread. The size test also keeps substr from
        // throwing on an item shorter than seven characters.
        const double at = item.size() > 7 ? jsNumber(item.substr(7)) : 0;
        if (!colour || !std::isfinite(at)) return std::nullopt;
        g.stops.push_back({*colour, at});
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    // Stops at equal positions keep their text order, which makes a hard edge: at that exact
    // position between other stops, colourAt takes the later one.
    std::stable_sort(g.stops.begin(), g.stops.end(), [](const GradientStop& a, const GradientStop& b) { return a.at < b.at; });
    return g;
}

namespace {

// Where a point lies along the gradient, with the box's geometry worked out once.
struct Geometry {
    Geometry(const Gradient& g, int w, int h) : radial(g.radial), cx(w / 2.0), cy(h / 2.0) {
        if (radial) {
            // Half the diagonal: a 300 by 400 box gives 250, so t is 1 at each corner.
            scale = dm::hypot(cx, cy);
        } else {
            // The gradient line runs through the centre towards the angle (0 up, 90 right);
            // its length makes the perpendiculars through the corners its 0 % and 100 %.
            dm::sinCosDeg(g.angle, s, c);
            scale = std::abs(w * s) + std::abs(h * c);
        }
    }
    double t(double x, double y) const {
        const double dx = x - cx, dy = y - cy;
        if (scale <= 0) return 0.5;
        // y grows downwards while angle 0 points up, hence the minus. At 90 degrees and width 200,
        // the left edge gives -100 / 200 + 0.5 = 0 and the right edge 1.
        return radial ? dm::sqrt(dx * dx + dy * dy) / scale : (dx * s - dy * c) / scale + 0.5;
    }
    bool radial;
    double cx, cy, s = 0, c = 0, scale = 0;
};

std::array<double, 4> colourAt(const std::vector<GradientStop>& st, double t) {
    if (st.empty()) return {0, 0, 0, 0};
    if (t <= st.front().at) return st.front().rgba;
    if (t >= st.back().at) return st.back().rgba;
    size_t i = 1;
    while (t >= st[i].at) ++i;  // st[i - 1].at <= t < st[i].at
    const GradientStop& a = st[i - 1];
    const GradientStop& b = st[i];
    // The loop stopped with a.at <= t < b.at, so the divisor is above zero even when stops share a
    // position.
    const double f = (t - a.at) / (b.at - a.at);
    const double alpha = a.rgba[3] + f * (b.rgba[3] - a.rgba[3]);
    if (alpha <= 0) return {0, 0, 0, 0};
    std::array<double, 4> out{0, 0, 0, alpha};
    for (size_t k = 0; k < 3; ++k) {
        const double pa = a.rgba[k] * a.rgba[3], pb = b.rgba[k] * b.rgba[3];
        // Dividing by alpha undoes the premultiplying. Halfway from opaque red to fully
        // transparent black, red is 0.5 / 0.5 = 1, so it fades without darkening.
        out[k] = std::clamp((pa + f * (pb - pa)) / alpha, 0.0, 1.0);
    }
    return out;
}

}  // namespace

std::array<double, 4> gradientAt(const Gradient& g, double x, double y, int w, int h) {
    return colourAt(g.stops, Geometry(g, w, h).t(x, y));
}

Bitmap renderGradient(const Gradient& g, int w, int h) {
    Bitmap out;
    out.width = w;
    out.height = h;
    out.rgba.resize(size_t(w) * size_t(h) * 4);
    // Rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
    auto byte = [](double v) { return uint8_t(std::floor(std::clamp(v, 0.0, 1.0) * 255 + 0.5)); };
    const Geometry geo(g, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A picture two pixels wide with a left-to-right gradient samples t at 0.25 and 0.75,
            // not at the ends.
            const auto c = colourAt(g.stops, geo.t(x + 0.5, y + 0.5));
            uint8_t* p = &out.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            for (size_t k = 0; k < 4; ++k) p[k] = byte(c[k]);
        }
    return out;
}

}  // namespace ztr
