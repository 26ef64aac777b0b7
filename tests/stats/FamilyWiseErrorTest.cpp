// Under the null hypothesis the corrected thresholds and extreme
// probabilities hold the family-wise error rate: over many simulated
// experiments on smoothed (correlated) images, the observed extreme passes
// the 5% threshold, and its extreme probability is at most 0.05, in about 5%
// of them.
#include <gtest/gtest.h>

#include "Progress.h"
#include "RandEngines.h"
#include "StatsFixtures.h"

namespace {

constexpr int kVars = 64;
constexpr int kSimulations = 1000;
constexpr int kNrand = 1000;

// Subject rows of white noise smoothed over five neighbouring variables.
TMatrix SmoothedNoise(int n, TNormalSource& z) {
    std::vector<double> raw(kVars + 4);
    TMatrix m;
    AllocMatrix(n, kVars, m);
    for (int i = 1; i <= n; ++i) {
        for (double& x : raw) x = z();
        for (int j = 1; j <= kVars; ++j) {
            double s = 0;
            for (int k = 0; k < 5; ++k) s += raw[static_cast<size_t>(j - 1 + k)];
            m[i][j] = static_cast<float>(s);
        }
    }
    return m;
}

struct TRates {
    int max = 0, min = 0, abs = 0, pmax = 0, pmin = 0, pabs = 0;
    void Add(const TVector& stat, const TRandResult& r) {
        float mx, mn, ab;
        StatExtremes(stat, mx, mn, ab);
        max += mx > r.ThrMax05;
        min += mn < r.ThrMin05;
        abs += ab > r.ThrAbs05;
        pmax += r.ExtremePMax <= 0.05f;
        pmin += r.ExtremePMin <= 0.05f;
        pabs += r.ExtremePAbs <= 0.05f;
    }
    void Expect(const char* design) const {
        for (int count : {max, min, abs, pmax, pmin, pabs}) {
            const double rate = static_cast<double>(count) / kSimulations;
            EXPECT_GE(rate, 0.035) << design;
            EXPECT_LE(rate, 0.065) << design;
        }
    }
};

TEST(FamilyWiseError, PairedAndIndependentTestsHoldFivePercent) {
    TGeneratorScope scope(31337);
    TThreadScope oneThread(1);  // small problems: threads would cost more than they bring
    THeadlessProgress progress;
    TNormalSource z(2024);
    TRates paired, independent;
    for (int sim = 0; sim < kSimulations; ++sim) {
        TVector stat;
        TRandResult r;
        const TMatrix d = SmoothedNoise(8, z);
        ASSERT_TRUE(RandPairedTestCrss(progress, kNrand, d, 0, stat, r));
        paired.Add(stat, r);

        const TMatrix g = SmoothedNoise(12, z);
        TIntVector groups = MakeInts({1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2});
        FreeVector(stat);
        ASSERT_TRUE(RandIndependentTestCrss(progress, kNrand, g, 0, stat, r, groups));
        independent.Add(stat, r);
    }
    paired.Expect("paired");
    independent.Expect("independent");
    std::printf("paired: %d %d %d %d %d %d; independent: %d %d %d %d %d %d (of %d)\n", paired.max, paired.min,
                paired.abs, paired.pmax, paired.pmin, paired.pabs, independent.max, independent.min, independent.abs,
                independent.pmax, independent.pmin, independent.pabs, kSimulations);
}

}  // namespace
