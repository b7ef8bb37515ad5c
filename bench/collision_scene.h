// The collision benchmark's scene, shared by the native benchmark and the WebAssembly timing
// run: 10,000 registered objects of 16 to 48 pixels in a 4,000 x 4,000 room.
#pragma once

#include <memory>
#include <vector>

#include "base/numbers.h"
#include "objects/collision.h"

namespace ztr::bench {

constexpr int kObjects = 10000;
constexpr double kRoom = 4000;
constexpr uint16_t kSolid = 3;

struct Scene {
    ztr::Collisions col;
    std::vector<std::unique_ptr<ztr::Collider>> objs;
    std::vector<double> dx, dy;

    explicit Scene(int rotatedPercent) {
        // The engine's own generator: the same scene in the native and the WebAssembly build.
        ztr::SeededRandom rng{7};
        col.init(22, kRoom, kRoom);
        for (int i = 0; i < kObjects; ++i) {
            // One draw per statement: argument evaluation order differs between compilers.
            double x = rng.rand(0, kRoom);
            double y = rng.rand(0, kRoom);
            auto o = std::make_unique<ztr::Collider>(x, y);
            o->_w = rng.rand(16, 48);
            o->_h = rng.rand(16, 48);
            o->setSize(o->_w, o->_h);
            if (rng.rand(0, 100) < rotatedPercent) o->setAng(rng.rand(0, 360));
            o->cmL = {kSolid};
            o->or_ = true;  // moves may wander past the edges; keep the count fixed
            col._.add(*o);
            objs.push_back(std::move(o));
            dx.push_back(rng.rand(-3, 3));
            dy.push_back(rng.rand(-3, 3));
        }
    }

    void moveAll(double sign) {
        for (size_t i = 0; i < objs.size(); ++i) {
            auto& o = *objs[i];
            o.setX(o.x + sign * dx[i]);
            o.setY(o.y + sign * dy[i]);
            col._.upd(o);
        }
    }
};

}  // namespace ztr::bench
