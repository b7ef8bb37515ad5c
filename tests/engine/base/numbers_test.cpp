// The same table (tests/fixtures/numbers.json) is checked in the wasm build by the browser
// tests, so both builds are held to identical bits.
#include "base/numbers.h"

#include <gtest/gtest.h>

#include "engine/fixture.h"

namespace {

TEST(Numbers, RoundHalfUpTable) {
    auto doc = ztr::test::jsonFixture("numbers.json");
    for (const auto& c : doc["round"].GetArray()) {
        double in = c[0].GetDouble(), want = c[1].GetDouble();
        EXPECT_EQ(ztr::roundHalfUp(in), want) << "round(" << in << ")";
    }
}

TEST(Numbers, SeededSequenceMatchesRecordedDraws) {
    auto doc = ztr::test::jsonFixture("numbers.json");
    ztr::SeededRandom r;
    r.seed = doc["rand"]["start"].GetUint();
    for (const auto& d : doc["rand"]["draws"].GetArray()) {
        double v = r.rand(d["a"].GetDouble(), d["b"].GetDouble());
        EXPECT_EQ(v, d["value"].GetDouble());
        EXPECT_EQ(r.seed, d["seed"].GetUint());
    }
}

TEST(Numbers, SeedWrapsModulo2To32) {
    auto doc = ztr::test::jsonFixture("numbers.json");
    const auto& f = doc["randFrom"];
    ztr::SeededRandom r;
    r.seed = f["start"].GetUint();
    EXPECT_EQ(r.rand(f["a"].GetDouble(), f["b"].GetDouble()), f["value"].GetDouble());
    EXPECT_EQ(r.seed, f["seed"].GetUint());
}

}  // namespace
