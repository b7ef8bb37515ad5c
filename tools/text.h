// Pre-rendering of text styles into pictures (the runner never draws text itself).
#pragma once

#include <string>
#include <vector>

#include "image.h"

namespace ztr::tool {

struct Rgba {
    uint8_t r = 255, g = 255, b = 255, a = 255;
};
// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", with or without "#" (color::parseHex). False when
// malformed.
bool parseColour(const std::string& text, Rgba& out);

struct TextLine {
    std::string text;            // UTF-8, may hold line breaks
    std::string fontFile;        // TrueType/OpenType file
    double size = 16;            // pixels
    Rgba fill, stroke, shadow;
    double strokeWidth = 0;      // outline thickness in pixels
    double shadowBlur = 0;       // shadow spread in pixels (0: none)
    int align = 0;               // 0 left, 1 centre, 2 right
};

// Renders lines stacked top to bottom into one picture of the smallest size that holds them
// (or exactly boxW x boxH when both are positive, the text centred vertically and aligned
// horizontally). Returns "" or an error.
std::string renderText(const std::vector<TextLine>& lines, int boxW, int boxH, Image& out);

struct Glyph {
    std::string ch;  // one character, UTF-8
    int advance = 0;
};
// Renders each character into one cell of a horizontal strip (cell size cellW x cellH).
std::string renderGlyphs(const TextLine& style, const std::vector<std::string>& chars, Image& out, int& cellW,
                         int& cellH, std::vector<int>& advances);

// The system font used when a style names no font of the game: bit 0 bold, bit 1 italic.
std::string defaultFontFile(int styleBits);

}  // namespace ztr::tool
