/*
 * Finds a sprite's pose variants by searching the pool for its key, swapping the suffix and
 * caching the result by sprite pointer. Misses are cached too, so pose sprites must be in the pool
 * before the first look-up.
 */
#include "runtime/player_look.h"

#include <string>

#include "runtime/world.h"

namespace ztr {

const PoolSprite* posedSprite(World& w, const PoolSprite* current, Pose pose) {
    const PoolSprite* idle = w.player ? w.player->poses[0] : nullptr;
    if (!current) return idle;
    auto it = w.poseCache.find(current);
    if (it == w.poseCache.end()) {
        PoseSprites found{};
        for (const auto& [key, sprite] : w.prep.pool) {
            if (sprite.get() != current) continue;
            std::string base = key;
            // At most one suffix is dropped: "hero_r" becomes "hero", from which every pose key is
            // built.
            for (const char* suffix : kPoseSuffix)
                if (base.size() > 2 && base.compare(base.size() - 2, 2, suffix) == 0) {
                    base.resize(base.size() - 2);
                    break;
                }
            for (int k = 0; k < kPoses; ++k) found[size_t(k)] = w.prep.sprite(base + kPoseSuffix[k]);
            break;
        }
        it = w.poseCache.emplace(current, found).first;
    }
    const PoolSprite* s = it->second[size_t(pose)];
    return s ? s : idle;
}

}  // namespace ztr
