// Rectangle packing for the texture atlas.
#pragma once

#include <string>
#include <vector>

namespace ztr::tool {

struct PackRect {
    int w = 0, h = 0;  // size to place (padding included by the caller)
    int x = 0, y = 0;  // placed position
};

// Places every rectangle without overlap inside the smallest power-of-two atlas (at most
// maxSide on each side) that fits them all; sets atlasW, atlasH. Returns "" or an error.
std::string packRects(std::vector<PackRect>& rects, int maxSide, int& atlasW, int& atlasH);

}  // namespace ztr::tool
