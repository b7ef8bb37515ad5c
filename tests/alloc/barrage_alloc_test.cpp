// No allocation per frame in a full barrage once its storage is reserved: 65,536 bullets moved,
// the destroyed removed (holes closed now and then) and replaced by joining ones, the player's
// class 2 tests and the recording into the batch (bench/barrage_scene.h).
#include <gtest/gtest.h>

#include "alloc/alloc_counter.h"
#include "barrage_scene.h"

namespace ztr {
namespace {

TEST(BarrageAllocation, NoOperatorNewPerFrameOfAFullBarrage) {
    bench::BarrageScene s;  // reserved at the first bullet, then 300 frames of warm-up
    std::vector<Collider*> hits;
    hits.reserve(1024);
    // The all-hits query keeps its answers' stand-ins for the next one: warm them up to the peak.
    for (int i = 0; i < 300; ++i) {
        s.step();
        s.player->meetAll(s.col, CollisionClasses::kBarrage, hits);
        hits.clear();
    }
    // The scene's own time samples: room for the counted frames.
    for (auto* v : {&s.move, &s.remove, &s.query, &s.draw, &s.whole}) v->clear(), v->reserve(400);
    const uint32_t before = s.emitted;
    alloc::startCounting();
    for (int i = 0; i < 300; ++i) {
        s.step();
        s.player->meetAll(s.col, CollisionClasses::kBarrage, hits);
        hits.clear();
    }
    alloc::stopCounting();
    EXPECT_EQ(alloc::takeAllocations(), 0) << "operator new was called during the frames (see the stacks above)";
    // The list stayed full while bullets kept leaving and joining.
    EXPECT_EQ(s.pool().size(), BarragePool::kCapacity);
    EXPECT_GT(s.emitted - before, 30000u);
}

}  // namespace
}  // namespace ztr
