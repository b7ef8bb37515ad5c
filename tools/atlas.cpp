// MaxRects with best-short-side fit: keeps the list of maximal free rectangles, puts each
// rectangle (largest first) where it leaves the least short side, then splits and prunes.
#include "atlas.h"

#include <algorithm>
#include <climits>
#include <numeric>

namespace ztr::tool {

namespace {
// Entries of the free list may overlap one another, so a placed rectangle has to be cut out of
// each entry it touches, not only the one it was put in.
struct Free {
    int x, y, w, h;
};

// Shared edges count as inside, so two equal rectangles contain each other; the pruning in tryPack
// has to break that tie.
bool contains(const Free& a, const Free& b) {
    return b.x >= a.x && b.y >= a.y && b.x + b.w <= a.x + a.w && b.y + b.h <= a.y + a.h;
}

// Positions are written into `rects` as it goes, so a failed attempt leaves some behind; the next
// attempt starts from a fresh free list and overwrites them.
bool tryPack(std::vector<PackRect>& rects, const std::vector<size_t>& order, int W, int H) {
    std::vector<Free> free{{0, 0, W, H}};
    for (size_t idx : order) {
        PackRect& r = rects[idx];
        int best = -1, bestShort = INT_MAX, bestLong = INT_MAX;
        for (size_t i = 0; i < free.size(); ++i) {
            const Free& f = free[i];
            if (r.w > f.w || r.h > f.h) continue;
            int dw = f.w - r.w, dh = f.h - r.h;
            int s = std::min(dw, dh), l = std::max(dw, dh);
            // A 30x20 rectangle leaves 34 and 12 in a 64x32 space but 10 and 44 in a 40x64 one, so
            // the second wins with short side 10. The longer leftover only settles ties.
            if (s < bestShort || (s == bestShort && l < bestLong)) best = int(i), bestShort = s, bestLong = l;
        }
        if (best < 0) return false;
        r.x = free[best].x;
        r.y = free[best].y;
        Free used{r.x, r.y, r.w, r.h};
        std::vector<Free> next;
        next.reserve(free.size() + 4);
        for (const Free& f : free) {
            // The comparisons are strict: a free rectangle that merely touches the placed one
            // keeps its full size.
            bool overlap = used.x < f.x + f.w && used.x + used.w > f.x && used.y < f.y + f.h && used.y + used.h > f.y;
            if (!overlap) {
                next.push_back(f);
                continue;
            }
            // Up to four strips remain, each spanning the full height or width of `f`, so they
            // overlap at the corners. Placing 16x8 at the origin of a free 64x64 leaves 48x64 at
            // (16, 0) and 64x56 at (0, 8).
            if (used.x > f.x) next.push_back({f.x, f.y, used.x - f.x, f.h});
            if (used.x + used.w < f.x + f.w) next.push_back({used.x + used.w, f.y, f.x + f.w - used.x - used.w, f.h});
            if (used.y > f.y) next.push_back({f.x, f.y, f.w, used.y - f.y});
            if (used.y + used.h < f.y + f.h) next.push_back({f.x, used.y + used.h, f.w, f.y + f.h - used.y - used.h});
        }
        // Drop free rectangles contained in others (keeps the list small).
        free.clear();
        for (size_t i = 0; i < next.size(); ++i) {
            bool inside = false;
            for (size_t j = 0; j < next.size() && !inside; ++j) {
                if (i == j) continue;
                // Of several equal rectangles the one with the lowest index stays; without the
                // index test they would all remove each other.
                inside = contains(next[j], next[i]) && (!contains(next[i], next[j]) || j < i);
            }
            if (!inside) free.push_back(next[i]);
        }
    }
    return true;
}
}  // namespace

std::string packRects(std::vector<PackRect>& rects, int maxSide, int& atlasW, int& atlasH) {
    long long area = 0;
    int maxW = 1, maxH = 1;
    for (const auto& r : rects) {
        if (r.w <= 0 || r.h <= 0) return "cannot pack an empty rectangle";
        if (r.w > maxSide || r.h > maxSide)
            return "a picture of " + std::to_string(r.w) + "x" + std::to_string(r.h) + " does not fit an atlas of at most " +
                   std::to_string(maxSide) + "x" + std::to_string(maxSide);
        area += (long long)r.w * r.h;
        maxW = std::max(maxW, r.w);
        maxH = std::max(maxH, r.h);
    }
    std::vector<size_t> order(rects.size());
    std::iota(order.begin(), order.end(), 0);
    // Only the indices are sorted, so the caller's rectangles keep their order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        int ma = std::max(rects[a].w, rects[a].h), mb = std::max(rects[b].w, rects[b].h);
        if (ma != mb) return ma > mb;
        return rects[a].w * rects[a].h > rects[b].w * rects[b].h;
    });
    // Candidate sizes in order of area, then squarer first.
    std::vector<std::pair<int, int>> sizes;
    for (int w = 1; w <= maxSide; w *= 2)
        for (int h = 1; h <= maxSide; h *= 2)
            if (w >= maxW && h >= maxH && (long long)w * h >= area) sizes.push_back({w, h});
    // With equal areas 64x64 comes before 128x32, and 128x32 before 32x128.
    std::sort(sizes.begin(), sizes.end(), [](auto a, auto b) {
        long long aa = (long long)a.first * a.second, bb = (long long)b.first * b.second;
        if (aa != bb) return aa < bb;
        if (std::max(a.first, a.second) != std::max(b.first, b.second)) return std::max(a.first, a.second) < std::max(b.first, b.second);
        return a.first > b.first;
    });
    for (auto [w, h] : sizes) {
        if (tryPack(rects, order, w, h)) {
            atlasW = w;
            atlasH = h;
            return "";
        }
    }
    return "the pictures do not fit an atlas of " + std::to_string(maxSide) + "x" + std::to_string(maxSide);
}

}  // namespace ztr::tool
