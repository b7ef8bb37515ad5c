// OverlayRecord must read exactly like a copy of its base with the same changes applied.
#include "data/value.h"

#include <gtest/gtest.h>

#include <random>

using namespace ztr::data;

TEST(OverlayRecord, ReadsLikeACopyWithTheSameChanges) {
    PropertyRecord base;
    base.set("a", 1.0);
    base.set("b", 2.0);
    base.set("dep", 9.0);
    const char* keys[] = {"a", "b", "c", "d", "dep"};
    std::mt19937 rng(7);
    OverlayArena arena;
    for (int round = 0; round < 2000; ++round) {
        PropertyRecord copy = base;
        OverlayRecord overlay(&base);
        for (int op = rng() % 8; op > 0; --op) {
            const char* k = keys[rng() % 5];
            if (rng() % 3 == 0) {
                copy.remove(k);
                overlay.remove(k);
            } else {
                double v = double(rng() % 100);
                copy.set(k, v);
                overlay.set(k, v);
            }
        }
        int layer = int(rng() % 70);  // past the shared layer values too
        copy.set("dep", double(layer));
        overlay.setDep(layer);
        ASSERT_EQ(overlay.merged(), copy) << "round " << round;
        // Kept in an arena it reads the same; changing a copy of it leaves it alone.
        OverlayRecord kept = arena.keep(overlay);
        ASSERT_EQ(kept.merged(), copy) << "round " << round;
        EXPECT_EQ(overlay.merged(), base) << "keep() leaves the base only";
        OverlayRecord changed = kept;
        changed.set("a", -1.0);
        changed.remove("b");
        ASSERT_EQ(kept.merged(), copy);
        EXPECT_EQ(changed.find("a")->number(), -1);
        EXPECT_EQ(changed.find("b"), nullptr);
        overlay = kept;
        for (const char* k : keys) {
            const PropertyValue* a = overlay.find(k);
            const PropertyValue* b = copy.find(k);
            ASSERT_EQ(a == nullptr, b == nullptr) << k;
            if (a) ASSERT_EQ(*a, *b) << k;
        }
    }
    // The base is never changed.
    EXPECT_EQ(base.find("a")->number(), 1);
    EXPECT_EQ(base.size(), 3u);
}
