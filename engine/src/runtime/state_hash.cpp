// The state hash: a digest of what a run computed (room, generator, transition, flash, every
// active instance's kind, place and frame, the player and the camera). Natively and in the page
// the same run gives the same hash; tests/fixtures/golden_hashes.txt records expected ones.
#include <cstring>

#include "runtime/world.h"

namespace ztr {

namespace {

void hashBytes(uint64_t& h, const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        h ^= b[i];
        h *= 0x100000001b3ull;
    }
}

void hashNum(uint64_t& h, double v) {
    if (v == 0) v = 0;  // -0 and 0 hash alike
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    hashBytes(h, &bits, sizeof bits);
}

}  // namespace

uint64_t stateHash(const World& w) {
    uint64_t h = 0xcbf29ce484222325ull;
    hashNum(h, w.room);
    hashNum(h, double(w.rng.seed));
    hashNum(h, w.trans.countdown);
    hashNum(h, w.flf);
    for (const Layer& l : w.L) {
        hashNum(h, double(l.o.size()));
        hashNum(h, double(l.a.size()));
        for (const Instance* o : l.a) {
            hashNum(h, o->kind);
            hashNum(h, o->x);
            hashNum(h, o->y);
            hashNum(h, o->ind);
        }
    }
    if (w.$p) {
        hashNum(h, w.$p->x);
        hashNum(h, w.$p->y);
    }
    hashNum(h, w.view->cameraX);
    hashNum(h, w.view->cameraY);
    return h;
}

}  // namespace ztr
