// No allocation per particle once a layer's list has reached its peak: a fountain of particles
// that fade, shrink, leave the view and trail afterimages, made, moved and dropped every frame,
// and a room change that keeps the tagged ones.
#include <gtest/gtest.h>

#include "alloc/alloc_counter.h"
#include "runtime/layer.h"

namespace ztr {
namespace {

TEST(ParticleAllocation, NoOperatorNewPerParticleOnceWarm) {
    SpriteInfo s;
    s.w = s.h = 16;
    s.frames = {0, 1, 2};
    Layer layer(4);
    ParticleFrame f;
    long frame = 0;
    auto run = [&](int frames) {
        for (int n = 0; n < frames; ++n, ++frame) {
            for (int k = 0; k < 12; ++k) {
                Particle& p = layer.e.push(400, 300, &s, 4);
                p.setSd(2 + k % 5, double((frame * 37 + k * 30) % 360));
                p.ims = 3;
                p.rot = 4;
                p.dspd = 1.5;
                p.ptc = k % 3;
                if (k % 3 == 0) p.aspd = 0.02;
                if (k % 3 == 1) p.xspd = p.yspd = -0.01;
                if (k % 4 == 0) p.shadow = std::array<double, 4>{3, 0.5, 0.1, -0.02};
            }
            layer.gc(f);
            if (frame % 120 == 119) layer.clear(1);
        }
    };
    // Directions repeat every 360 frames and clearing every 120: from the second round on
    // every round is the same, so the first rounds reach the peak.
    run(1080);
    ASSERT_GT(layer.e.size(), 300u);
    alloc::startCounting();
    run(1440);
    alloc::stopCounting();
    EXPECT_EQ(alloc::takeAllocations(), 0) << "operator new was called during the frames (see the stacks above)";
    EXPECT_GT(layer.e.size(), 300u);
}

}  // namespace
}  // namespace ztr
