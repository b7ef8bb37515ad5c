/*
 * Rasterises styled text with FreeType into RGBA pictures. renderText first measures the whole
 * input, because the picture size and common margin must be known before drawing, then draws each
 * TextLine into a coverage map as large as the picture. That map is widened for the outline,
 * blurred for the shadow and painted back to front. renderGlyphs reuses renderText for one
 * character at a time and copies the results into a strip.
 */
#include "text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/colour.h"

namespace ztr::tool {

bool parseColour(const std::string& text, Rgba& out) {
    const auto c = color::parseHex(text, {.hash = color::Hash::optional, .alpha = true});
    if (!c) return false;
    out = {uint8_t((*c)[0]), uint8_t((*c)[1]), uint8_t((*c)[2]), uint8_t((*c)[3])};
    return true;
}

std::string defaultFontFile(int styleBits) {
    static const char* files[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                                  "DejaVuSans-BoldOblique.ttf"};
    // The mask keeps the index within the four names: 3 picks bold oblique, and 6 is cut to 2,
    // oblique.
    return std::string("/usr/share/fonts/truetype/dejavu/") + files[styleBits & 3];
}

namespace {

std::vector<char32_t> decodeUtf8(const std::string& s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        // The lead byte tells how many continuation bytes follow, each adding six bits. For C3 A9,
        // n is 1 and cp starts as 3, then becomes 3 * 64 + 0x29 = 0xE9.
        int n = c < 0x80 ? 0 : c < 0xe0 ? 1 : c < 0xf0 ? 2 : 3;
        char32_t cp = n == 0 ? c : n == 1 ? c & 0x1f : n == 2 ? c & 0x0f : c & 0x07;
        ++i;
        for (int k = 0; k < n && i < s.size(); ++k, ++i) cp = (cp << 6) | (s[i] & 0x3f);
        out.push_back(cp);
    }
    return out;
}

struct FtLib {
    FT_Library lib = nullptr;
    FtLib() { FT_Init_FreeType(&lib); }
    ~FtLib() { FT_Done_FreeType(lib); }
};
FT_Library library() {
    // Initialised on the first call and released at program exit, so faces have to be closed
    // before then; here they live only as locals of the render functions.
    static FtLib l;
    return l.lib;
}

struct Face {
    FT_Face face = nullptr;
    ~Face() {
        if (face) FT_Done_Face(face);
    }
};

// Coverage map (0..1) of one line set in one face.
struct Coverage {
    int w = 0, h = 0;
    std::vector<float> a;
    float& at(int x, int y) { return a[size_t(y) * w + x]; }
};

std::string openFace(const TextLine& l, Face& f) {
    if (FT_New_Face(library(), l.fontFile.c_str(), 0, &f.face)) return "cannot open font " + l.fontFile;
    // Sizes round to whole pixels and never fall below 1: 15.6 gives 16, 0.3 gives 1.
    int px = std::max(1, int(std::lround(l.size)));
    if (FT_Set_Pixel_Sizes(f.face, 0, px)) return "font " + l.fontFile + " has no size " + std::to_string(px);
    return "";
}

int advanceOf(FT_Face face, char32_t cp) {
    // A glyph that fails to load counts as zero width, matching drawRun, which skips it without
    // moving the pen.
    if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT)) return 0;
    // Advances are in 1/64 pixel, so 608 becomes 9 pixels.
    return int(face->glyph->advance.x >> 6);
}

// Draws one row of text with its pen starting at (penX, baseline).
void drawRun(FT_Face face, const std::vector<char32_t>& cps, int penX, int baseline, Coverage& c) {
    for (char32_t cp : cps) {
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER)) continue;
        FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        for (unsigned y = 0; y < bm.rows; ++y)
            for (unsigned x = 0; x < bm.width; ++x) {
                // bitmap_top counts upwards from the baseline while picture rows run downwards,
                // hence the subtraction: baseline 20 and top 12 put the first row at 8.
                int X = penX + g->bitmap_left + int(x), Y = baseline - g->bitmap_top + int(y);
                if (X < 0 || Y < 0 || X >= c.w || Y >= c.h) continue;
                float v = bm.buffer[y * bm.pitch + x] / 255.f;
                // Taking the maximum keeps overlapping glyphs within 0..1, where a sum could
                // exceed it.
                c.at(X, Y) = std::max(c.at(X, Y), v);
            }
        penX += int(g->advance.x >> 6);
    }
}

// Gives each pixel the strongest coverage within radius, faded over the last pixel: with radius 2,
// a neighbour 1 away counts fully and one 2 away counts half. Results go to a copy, so pixels
// already widened do not spread further.
Coverage dilate(const Coverage& c, double radius) {
    Coverage o = c;
    int r = int(std::ceil(radius));
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            float m = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    int X = x + dx, Y = y + dy;
                    if (X < 0 || Y < 0 || X >= c.w || Y >= c.h) continue;
                    double d = std::sqrt(double(dx * dx + dy * dy));
                    if (d > radius + 0.5) continue;
                    float edge = float(std::clamp(radius + 0.5 - d, 0.0, 1.0));
                    m = std::max(m, c.a[size_t(Y) * c.w + X] * edge);
                }
            o.at(x, y) = m;
        }
    return o;
}

// Box blur split into a horizontal pass into t and a vertical pass from t into o. Radius 4 gives r
// = 2, a window of 5 pixels. Samples beyond the picture count as zero but stay in the divisor, so
// coverage fades at the borders.
Coverage blur(const Coverage& c, double radius) {
    int r = std::max(1, int(std::lround(radius / 2)));
    Coverage t = c, o = c;
    for (int pass = 0; pass < 2; ++pass) {
        Coverage& src = pass == 0 ? const_cast<Coverage&>(c) : t;
        Coverage& dst = pass == 0 ? t : o;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                float s = 0;
                for (int d = -r; d <= r; ++d) {
                    int X = pass == 0 ? x + d : x, Y = pass == 0 ? y : y + d;
                    if (X >= 0 && Y >= 0 && X < c.w && Y < c.h) s += src.a[size_t(Y) * c.w + X];
                }
                dst.at(x, y) = s / float(2 * r + 1);
            }
    }
    return o;
}

// Source-over compositing of a colour with coverage onto straight-alpha pixels.
void paint(Image& img, const Coverage& c, Rgba col) {
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            float sa = c.a[size_t(y) * c.w + x] * col.a / 255.f;
            // Besides saving work, this keeps oa above zero, and mix divides by it.
            if (sa <= 0) continue;
            uint8_t* p = img.at(x, y);
            float da = p[3] / 255.f, oa = sa + da * (1 - sa);
            auto mix = [&](uint8_t s, uint8_t d) { return uint8_t(std::lround((s * sa + d * da * (1 - sa)) / oa)); };
            p[0] = mix(col.r, p[0]);
            p[1] = mix(col.g, p[1]);
            p[2] = mix(col.b, p[2]);
            p[3] = uint8_t(std::lround(oa * 255));
        }
}

// Measurements of one TextLine, kept from the measuring pass to the drawing pass. rows and widths
// run in parallel, and the pointer gives each FreeType face a single owner.
struct Laid {
    std::unique_ptr<Face> face;
    std::vector<std::vector<char32_t>> rows;
    std::vector<int> widths;
    int ascent = 0, lineH = 0, margin = 0;
};

}  // namespace

std::string renderText(const std::vector<TextLine>& lines, int boxW, int boxH, Image& out) {
    std::vector<Laid> laid(lines.size());
    int contentW = 0, contentH = 0, margin = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        Laid& L = laid[i];
        L.face = std::make_unique<Face>();
        if (auto e = openFace(lines[i], *L.face); !e.empty()) return e;
        FT_Face f = L.face->face;
        L.ascent = int(f->size->metrics.ascender >> 6);
        L.lineH = int(f->size->metrics.height >> 6);
        // Leaves room for outline and shadow outside the glyphs, plus one pixel: stroke 2 and blur
        // 3 give 6. The largest margin then serves all lines, so their edges agree.
        L.margin = int(std::ceil(lines[i].strokeWidth + lines[i].shadowBlur)) + 1;
        margin = std::max(margin, L.margin);
        std::vector<char32_t> row;
        auto cps = decodeUtf8(lines[i].text);
        // The extra line break flushes the last row, so even an empty text takes up one row of
        // height.
        cps.push_back(U'\n');
        for (char32_t cp : cps) {
            if (cp == U'\r') continue;
            if (cp == U'\n') {
                int w = 0;
                for (char32_t c : row) w += advanceOf(f, c);
                L.rows.push_back(row);
                L.widths.push_back(w);
                contentW = std::max(contentW, w);
                contentH += L.lineH;
                row.clear();
            } else {
                row.push_back(cp);
            }
        }
    }
    int W = boxW > 0 && boxH > 0 ? boxW : contentW + 2 * margin;
    int H = boxW > 0 && boxH > 0 ? boxH : contentH + 2 * margin;
    if (W <= 0 || H <= 0 || W > 4096 || H > 4096) return "text picture of " + std::to_string(W) + "x" + std::to_string(H) + " pixels is out of range";
    Image img(W, H);
    // Without a box this equals the margin. In a box lower than the text it goes negative, and
    // drawRun clips what falls outside.
    int top = (H - contentH) / 2;
    for (size_t i = 0; i < lines.size(); ++i) {
        Coverage c{W, H, std::vector<float>(size_t(W) * H, 0.f)};
        int y = top;
        for (size_t r = 0; r < laid[i].rows.size(); ++r) {
            // With W 100, margin 3 and a row 60 wide, slack is 34: centred text starts at 20,
            // right-aligned text at 37, ending at 97.
            int slack = W - 2 * margin - laid[i].widths[r];
            int x = margin + (lines[i].align == 1 ? slack / 2 : lines[i].align == 2 ? slack : 0);
            drawRun(laid[i].face->face, laid[i].rows[r], x, y + laid[i].ascent, c);
            y += laid[i].lineH;
        }
        top = y;
        Coverage outline = lines[i].strokeWidth > 0 ? dilate(c, lines[i].strokeWidth) : c;
        // The shadow is blurred from the widened shape so that it reaches past the outline, and it
        // is painted first so that outline and fill cover it.
        if (lines[i].shadowBlur > 0) paint(img, blur(outline, lines[i].shadowBlur), lines[i].shadow);
        if (lines[i].strokeWidth > 0) paint(img, outline, lines[i].stroke);
        paint(img, c, lines[i].fill);
    }
    out = std::move(img);
    return "";
}

std::string renderGlyphs(const TextLine& style, const std::vector<std::string>& chars, Image& out, int& cellW,
                         int& cellH, std::vector<int>& advances) {
    Face face;
    if (auto e = openFace(style, face); !e.empty()) return e;
    int margin = int(std::ceil(style.strokeWidth + style.shadowBlur)) + 1;
    advances.clear();
    // Starting at 1 keeps the cell width positive when no character has an advance.
    int maxAdv = 1;
    for (const auto& ch : chars) {
        auto cps = decodeUtf8(ch);
        // Only the first code point sets the advance, though the whole string is drawn.
        advances.push_back(cps.empty() ? 0 : advanceOf(face.face, cps[0]));
        maxAdv = std::max(maxAdv, advances.back());
    }
    cellW = maxAdv + 2 * margin;
    cellH = int(face.face->size->metrics.height >> 6) + 2 * margin;
    Image img(cellW * int(chars.size()), cellH);
    for (size_t k = 0; k < chars.size(); ++k) {
        TextLine one = style;
        one.text = chars[k];
        // Left alignment starts the pen at the margin in each cell, whatever the glyph's width, so
        // cells share one origin.
        one.align = 0;
        Image cell;
        if (auto e = renderText({one}, cellW, cellH, cell); !e.empty()) return e;
        blit(cell, 0, 0, cellW, cellH, img, int(k) * cellW, 0);
    }
    out = std::move(img);
    return "";
}

}  // namespace ztr::tool
