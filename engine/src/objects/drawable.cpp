#include "objects/drawable.h"

#include <algorithm>
#include <cmath>

#include "base/dmath.h"

namespace ztr {

namespace {
constexpr double kKr = 0.2126, kKg = 0.7152, kKb = 0.0722;
constexpr double kInvGamma = 1 / 2.2;
}  // namespace

std::array<double, 3> hueToRgb(double hue, double chroma, double luma) {
    double a = 60 * hue;
    double pu = dm::cosDeg(a) * chroma;
    double pv = dm::sinDeg(a) * chroma;
    double r = std::clamp(luma + (1 - kKr) * pv, 0.0, 1.0);
    double g = std::clamp(luma - kKb / kKg * (1 - kKb) * pu - kKr / kKg * (1 - kKr) * pv, 0.0, 1.0);
    double b = std::clamp(luma + (1 - kKb) * pu, 0.0, 1.0);
    return {dm::pow(r, kInvGamma), dm::pow(g, kInvGamma), dm::pow(b, kInvGamma)};
}

void Drawable::colourStep() {
    if (hslT > 0) {
        hsl[0] = std::fmod(hsl[0] + hslD[0] + 6, 6.0);
        hsl[1] += hslD[1];
        hsl[2] += hslD[2];
        rgb = hueToRgb(hsl[0], hsl[1], hsl[2]);
        hslT -= 1;
    } else if (rgbT > 0) {
        for (int c = 0; c < 3; ++c) rgb[c] += rgbD[c];
        rgbT -= 1;
    }
}

void moveOxy(Drawable& o, double nx, double ny) {
    double e = (nx - o.sprX) * o.scx;
    double f = (ny - o.sprY) * o.scy;
    if (e == 0 && f == 0) return;
    o.sprX = nx;
    o.sprY = ny;
    if (o.ang == 0) {
        o.setX(o.x + e);
        o.setY(o.y + f);
    } else {
        double c = dm::cosDeg(o.ang), s = dm::sinDeg(o.ang);
        o.setX(o.x + (e * c + f * s));
        o.setY(o.y + (-e * s + f * c));
    }
}

}  // namespace ztr
