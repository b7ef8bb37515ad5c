#include "runtime/headless_run.h"

#include <cstdio>
#include <utility>

namespace ztr {

HeadlessRun::HeadlessRun(data::PreparedGame game, PagePort& port, uint32_t seed)
    : rng_{seed}, runner_(std::move(game), port, rng_, keys_) {}

bool HeadlessRun::begin(int room) {
    runner_.init();
    if (!runner_.ready()) return false;
    runner_.start(room);
    return true;
}

void HeadlessRun::steps(long count) {
    for (long s = 0; s < count; ++s) runner_.main();
}

uint64_t runHeadless(data::PreparedGame game, PagePort& port, uint32_t seed, int room, long steps) {
    HeadlessRun run(std::move(game), port, seed);
    run.begin(room);
    run.steps(steps);
    return run.stateHash();
}

std::string hashText(uint64_t hash) {
    char b[20];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(hash));
    return b;
}

}  // namespace ztr
