/*
 * Checks the distribution helpers against known values: the half-argument log-gamma function,
 * upper-tail t and F probabilities, the regularised incomplete beta function, the FDR step-up
 * adjustment and the signed FDR maps. Each expectation compares one call with a value worked out
 * by hand or with the standard library.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Distr.h"
#include "StatsFixtures.h"
#include "uFDR01.h"

namespace {

TEST(Distributions, KnownAnswers) {
    const long double pi = 3.141592653589793238L;
    // LnGammaHalf(k) is compared with ln Γ(k/2): k = 1 gives ln √π, k = 2 and 4 give ln Γ(1) = ln
    // Γ(2) = 0, and k = 5 gives ln(0.75 √π).
    EXPECT_NEAR(LnGammaHalf(1), std::log(std::sqrt(pi)), 1e-15);
    EXPECT_EQ(LnGammaHalf(4), 0);
    EXPECT_EQ(LnGammaHalf(2), 0);
    EXPECT_NEAR(LnGammaHalf(5), std::log(0.75L * std::sqrt(pi)), 1e-15);
    EXPECT_NEAR(LnGammaHalf(501), std::lgamma(250.5L), 1e-12) << "Stirling branch";
    EXPECT_NEAR(LnGammaHalf(500), std::lgamma(250.0L), 1e-10);

    struct Case {
        const char* what;
        long double got, want, tol;
    };
    // Each case keeps its own tolerance; a tolerance of 0 demands the exact value, for example t =
    // 0 at any degrees of freedom giving exactly one half.
    const Case cases[] = {
        {"TProbUpper(5, 2.015048)", TProbUpper(5, 2.015048L), 0.0500000238L, 1e-9},
        {"FProbUpper(1, 39, 4)", FProbUpper(1, 39, 4.0L), 0.0524990153L, 1e-9},
        {"TProbUpper(n, 0)", TProbUpper(17, 0), 0.5L, 0},
        {"TProbUpper(1, 1)", TProbUpper(1, 1), 0.25L, 1e-18},
        {"TProbUpper(10, 2.228139)", TProbUpper(10, 2.228139L), 0.025L, 1e-6},
        {"TProbUpper(30, 2.042272), large df", TProbUpper(30, 2.042272L), 0.025L, 1e-6},
        {"TProbUpper(10, -2.228139)", TProbUpper(10, -2.228139L), 0.975L, 1e-6},
        {"FProbUpper(7, 7, 1)", FProbUpper(7, 7, 1), 0.5L, 0},
        {"FProbUpper(5, 10, 3.325835)", FProbUpper(5, 10, 3.325835L), 0.05L, 1e-6},
        {"FProbUpper(3, 40, 2.838745)", FProbUpper(3, 40, 2.838745L), 0.05L, 1e-6},
        {"IncBetaHalf(2, 2, 0.3)", IncBetaHalf(2, 2, 0.3L), 0.3L, 1e-15},
        {"IncBetaHalf(3, 5, 0)", IncBetaHalf(3, 5, 0), 0, 0},
        {"IncBetaHalf(3, 5, 1)", IncBetaHalf(3, 5, 1), 1, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(static_cast<double>(c.got), static_cast<double>(c.want), c.tol) << c.what;
}

TEST(Distributions, FdrAdjustment) {
    auto adjust = [](long double c) {
        TVector p;
        AllocVector(3, p);
        p[1] = 0.01f, p[2] = 0.04f, p[3] = 0.03f;
        TIntVector idx;
        FdrAdjust(p, idx, c);
        return Values(p);
    };
    // The third argument is the multiplier m·c. With m = 3, the sorted p-values are 0.01, 0.03 and
    // 0.04, which scale to 0.03, 0.045 and 0.04. A running minimum from the top lowers 0.045 to
    // 0.04, and the results come back in input order.
    const auto bh = adjust(3);
    EXPECT_NEAR(bh[0], 0.03, 1e-7);
    EXPECT_NEAR(bh[1], 0.04, 1e-7);
    EXPECT_NEAR(bh[2], 0.04, 1e-7);
    // With c = 1 + 1/2 + 1/3 the multiplier is 5.5: 0.01·5.5 = 0.055, and 0.04·5.5/3 ≈ 0.0733 also
    // caps 0.03·5.5/2 = 0.0825.
    const auto by = adjust(3 * (1 + 1.0L / 2 + 1.0L / 3));
    EXPECT_NEAR(by[0], 0.055, 1e-7);
    EXPECT_NEAR(by[1], 0.0733333, 1e-6);
    EXPECT_NEAR(by[2], 0.0733333, 1e-6);
}

TEST(Distributions, FdrMapsAreSignedAndBounded) {
    TVector t;
    AllocVector(4, t);
    t[1] = 8, t[2] = -8, t[3] = 0, t[4] = 0.1f;
    TVector p1, p2;
    FdrMapsT(true, 20, t, p1, p2);
    ASSERT_EQ(p1.Count, 4);
    EXPECT_GT(p1[1], 0.99f);
    EXPECT_LT(p1[2], -0.99f);
    // A statistic of exactly 0 has to land on the negative side of the second map.
    EXPECT_LE(p2[3], 0.0f) << "a statistic of 0 counts as negative";
    for (int i = 1; i <= 4; ++i) {
        EXPECT_LE(std::fabs(p1[i]), 1.0f);
        EXPECT_LE(std::fabs(p2[i]), 1.0f);
    }
    TVector L;
    AllocVector(2, L);
    L[1] = 2, L[2] = -2;
    FdrMapsLogF(false, 10, 10, L, p1, p2);
    EXPECT_GT(p1[1], 0);
    EXPECT_LT(p1[2], 0);
}

}  // namespace
