#include "script/colour_transition.h"

#include "base/numbers.h"
#include "objects/drawable.h"

namespace ztr::script {

bool startColourTransition(Drawable& o, const color::Triple& target, ColourWay way, double frames) {
    if (!(frames >= 1)) {
        o.rgb = target;
        o.rgbT = o.hslT = 0;
        return false;
    }
    if (way == ColourWay::rgb) {
        for (int c = 0; c < 3; ++c) o.rgbD[c] = (target[c] - o.rgb[c]) / frames;
        o.rgbT = frames;
        o.hslT = 0;
        return true;
    }
    const color::Triple to = color::r2yc(target[0], target[1], target[2]);
    o.hsl = color::r2yc(o.rgb[0], o.rgb[1], o.rgb[2]);
    double s = 0;
    if (o.hsl[1] == 0) {
        o.hsl[0] = to[0];
    } else if (to[1] != 0) {
        // Whole degrees; then the way's direction (a hue is below 6, so s is finite or NaN and
        // each loop runs at most twice).
        s = roundHalfUp(60 * (to[0] - o.hsl[0])) / 60;
        if (way == ColourWay::hueUp)
            while (s <= 0) s += 6;
        else
            while (s >= 0) s -= 6;
    }
    o.hslD = {s / frames, (to[1] - o.hsl[1]) / frames, (to[2] - o.hsl[2]) / frames};
    o.hslT = frames;
    o.rgbT = 0;
    return true;
}

}  // namespace ztr::script
