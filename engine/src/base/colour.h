// Colour conversions between RGB (channels 0 to 1) and a hue, chroma and luma form built on
// gamma-2.2 linear light and the Rec. 709 luma weights. Colour transitions and the bars of
// value-bar objects and of the player mix colours around the hue circle in this form.
// Hue runs from 0 to 6, a sixth of a turn per unit; all trigonometry is the engine's own.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace ztr::color {

using Triple = std::array<double, 3>;

inline constexpr double kKr = 0.2126, kKg = 0.7152, kKb = 0.0722, kGamma = 2.2;

// c = (R, G, B) replaced in place by (hue, chroma, luma). A colour without chroma (R = G = B)
// has no hue; it gets hue 0.
void r2y(Triple& c);

// (R, G, B) converted the same way into a new triple.
Triple r2yc(double r, double g, double b);

// The RGB colour of (hue, chroma, luma) written into out, each channel clamped to 0..1 before
// the gamma is undone. The exact inverse of r2y inside the RGB cube.
void y2r(Triple& out, double hue, double chroma, double luma);

// A blend with weight f on a and 1 - f on b. In hue mode a and b are (hue, chroma, luma)
// triples: the hue is blended and taken mod 6, chroma and luma blended alike, and out receives
// the RGB colour; otherwise out is the channel-by-channel blend.
void hT(Triple& out, const Triple& a, const Triple& b, double f, bool hueMode);

// The one reader of colour texts ("#rgb", "#rrggbb" and their kin). Each caller states its edge
// rules; the defaults are the document's strict form: "#" and three or six hexadecimal digits.
enum class Hash {
    required,  // "#" first
    optional,  // "#" first or not ("f80" as "#f80")
    none,      // no "#": the text is the digits alone (a "#" is a bad digit)
};
struct HexRules {
    Hash hash = Hash::required;
    // Four and eight digits too ("#rgba", "#rrggbbaa"): the last digit or two are the alpha.
    bool alpha = false;
    // Each channel's two digits (a digit given once counts twice) are read as std::strtol reads
    // them in base 16, as the page's blend colours always were: a bad second digit ends the
    // number ("1z" is 1), no digit reads 0 ("zz"), a leading space or "+" is skipped and a
    // leading "-" negates ("-f" is -15). Otherwise any bad digit rejects the whole text.
    bool strtolDigits = false;
};

// Channels red, green, blue, alpha as 0..255 (a digit given once counts twice: "f" is 255);
// alpha is 255 when the text has none.
using Channels = std::array<int, 4>;

// The channels of a colour text under the given rules; nothing when the text has another
// number of digits or (unless strtolDigits) a bad one.
std::optional<Channels> parseHex(std::string_view text, HexRules rules = {});

// The colour's red, green and blue as 0..1 (channel / 255.0); nothing as for parseHex.
std::optional<Triple> parse(std::string_view text, HexRules rules = {});

// Prepares a full and an empty colour (RGB) for mixing around the hue: both become hue form.
// A colour without chroma takes the other's hue; otherwise way 1 mixes with growing hue (6 is
// added to the empty colour's hue when the full one's is greater) and way 2 the other way round.
void chT(Triple& full, Triple& empty, int way);

}  // namespace ztr::color
