/*
 * Pins the program's random generator: its first uniform deviates after a fixed start state, the
 * permutations ShuffleIntVector produces, reseeding from a replaceable tick source, and the system
 * tick. TGeneratorScope sets the start state for each test, so the exact draws can be compared
 * across runs.
 */
#include <gtest/gtest.h>

#include "StatsFixtures.h"
#include "uRandom05.h"

namespace {

TEST(Generator, FirstDeviatesFromTheStartState) {
    TGeneratorScope scope;
    const double expected[] = {0.258189199399, 0.647907035417, 0.953578844661,
                               0.434271830432, 0.200276102788, 0.267660021925};
    for (double e : expected) EXPECT_NEAR(static_cast<double>(Mrg32k5aUniform()), e, 5e-13);
}

TEST(Generator, ShufflesFromProgramStartAndShortVectors) {
    TGeneratorScope scope;
    TIntVector v = MakeInts({1, 2, 3, 4, 5});
    ShuffleIntVector(v);
    // The two shuffles run back to back from one start state, so the second result depends on the
    // first having advanced the generator.
    EXPECT_EQ(std::vector<int32_t>(v.begin(), v.end()), (std::vector<int32_t>{2, 4, 3, 5, 1}));
    TIntVector w = MakeInts({1, 2, 3, 4, 5});
    ShuffleIntVector(w);
    EXPECT_EQ(std::vector<int32_t>(w.begin(), w.end()), (std::vector<int32_t>{5, 4, 1, 3, 2}));

    const uint32_t state = ShuffleState();
    TIntVector one = MakeInts({7}), none;
    ShuffleIntVector(one);
    ShuffleIntVector(none);
    EXPECT_EQ(one[1], 7);
    // A vector of one item and an empty vector must leave ShuffleState unchanged.
    EXPECT_EQ(ShuffleState(), state) << "fewer than two items do not advance the generator";
}

TEST(Generator, ReseedingFromTheTickCounter) {
    TGeneratorScope scope(123456);
    RandomizeMrg();
    std::vector<long double> first;
    for (int i = 0; i < 5; ++i) first.push_back(Mrg32k5aUniform());
    // Resetting restores the start state; with the same tick, RandomizeMrg must then reproduce the
    // first five draws exactly.
    ResetMrgState();
    RandomizeMrg();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Mrg32k5aUniform(), first[i]) << "same state and tick, same draws";

    // Another tick gives other draws; the fractional state keeps every deviate
    // strictly inside (0, 1).
    SetTickSource([] { return 4294967295u; });
    RandomizeMrg();
    long double lo = 1, hi = 0;
    for (int i = 0; i < 1000000; ++i) {
        const long double u = Mrg32k5aUniform();
        lo = std::min(lo, u);
        hi = std::max(hi, u);
    }
    EXPECT_GT(lo, 0.0L);
    EXPECT_LT(hi, 1.0L);
    EXPECT_LT(lo, 1e-4L);
    EXPECT_GT(hi, 1 - 1e-4L);
}

TEST(Generator, SystemTickIsMillisecondsSinceBoot) {
    // Passing an empty function restores the system tick.
    SetTickSource({});
    const uint32_t a = TickCountMs();
    const uint32_t b = TickCountMs();
    // The subtraction is done in uint32_t, so a counter wrap between the two reads still yields a
    // small difference.
    EXPECT_LE(static_cast<uint32_t>(b - a), 1000u);
}

}  // namespace
