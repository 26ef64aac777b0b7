/*
 * Checks the chi-square probability routines: LnGamma against known values, and ChiSquareProb
 * against a table of upper-tail probabilities. It then checks arguments at or below zero and NaN,
 * whether the series and continued-fraction branches of the incomplete gamma function agree, and
 * that non-convergence is reported once. TScriptedUI gathers the messages shown to the user, so
 * each test can demand none, or exactly one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ScriptedUI.h"
#include "StmxErrors.h"
#include "uChi2Prob.h"

TEST(Chi2Prob, LnGammaKnownValues) {
    EXPECT_NEAR(static_cast<double>(LnGamma(1)), 0.0, 1e-10);
    EXPECT_NEAR(static_cast<double>(LnGamma(2)), 0.0, 1e-10);
    // ln Γ(0.5) is ln √π, about 0.5723649.
    EXPECT_NEAR(static_cast<double>(LnGamma(0.5L)), 0.57236494, 5e-9);
    EXPECT_NEAR(static_cast<double>(LnGamma(10)), 12.8018275, 5e-8);
    // ln Γ(9) = ln 8! = ln 40320, so the result can be checked against std::log.
    EXPECT_NEAR(static_cast<double>(LnGamma(9)), std::log(40320.0), 1e-9);
}

TEST(Chi2Prob, ChiSquareTable) {
    TScriptedUI ui;
    struct Case {
        int df;
        long double x;
        double expected, tol;
    } cases[] = {
        {2, 1.0L, 0.36787944, 1e-7},      // series branch, 7 digits
        {2, 5.0L, 0.0067379, 5e-8},        // continued fraction
        {1, 0.5L, 0.3173105, 5e-7},
        {18, 9.0L, 0.455653, 5e-6},
        {18, 30.0L, 2.046e-6, 5e-9},
        {2, 8.925742L, 1.33e-4, 5e-7},     // electrode pair of the connectivity example
        {2, 17.851484L, 1.77e-8, 5e-10},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(static_cast<double>(ChiSquareProb(c.df, c.x)), c.expected, c.tol) << c.df << " " << (double)c.x;
    EXPECT_TRUE(ui.messages.empty());
}

TEST(Chi2Prob, NonPositiveArgumentsAndShapes) {
    TScriptedUI ui;
    EXPECT_EQ(ChiSquareProb(3, 0), 1.0L);
    EXPECT_EQ(ChiSquareProb(3, -1), 1.0L);
    EXPECT_EQ(ChiSquareProb(3, NAN), 1.0L);
    EXPECT_EQ(GammaP(0, 0), 0.0L);  // X tested first: no message
    try {
        // A positive X gets past the early return and reaches the degrees-of-freedom check, which
        // throws instead of showing a message.
        GammaP(0, 1);
        FAIL() << "expected StmxError";
    } catch (const StmxError& e) {
        EXPECT_STREQ(e.what(), "Non-positive DFs. Can't compute Chi^2. Aborting.");
    }
    EXPECT_THROW(ChiSquareProb(0, 2), StmxError);
    EXPECT_TRUE(ui.messages.empty());
}

TEST(Chi2Prob, SeriesAndFractionAgree) {
    // P from the series and 1 - Q from the continued fraction meet near X = A + 1.
    for (long double a : {0.5L, 1.0L, 4.5L, 9.0L}) {
        long double p, q, g1, g2;
        GammaSeries(a, a + 1, p, g1);
        GammaContFrac(a, a + 1, q, g2);
        EXPECT_NEAR(static_cast<double>(p + q), 1.0, 2e-6) << (double)a;
        // Both branches return the same ln Γ(A) in their last argument.
        EXPECT_EQ(g1, g2);
    }
}

TEST(Chi2Prob, NonConvergenceIsReportedOnceAndValueReturned) {
    TScriptedUI ui;
    long double r, g;
    // A = 1e7 needs far more series terms than the iteration limit allows: one message is shown
    // and a finite value is still returned.
    GammaSeries(1e7L, 1e7L - 1, r, g);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "pause in GSER - a too large, itmax too small");
    EXPECT_TRUE(std::isfinite(static_cast<double>(r)));
}
