/*
 * Runs each randomisation engine (paired, independent, regression and the two log-ratio forms) and
 * compares its statistics, null distributions, thresholds and exceedence probabilities with a
 * plain loop over the same relabellings. A list source feeds fixed labellings, such as every sign
 * pattern, split or permutation, so the results can be checked exactly. A recording source
 * captures the labellings drawn from the program's generator so the plain course can replay them.
 * TRun holds everything one engine call writes, and ExpectEqualsPlain compares it field by field.
 * Further tests cover small worked examples, Monte-Carlo agreement, degenerate data, stopping and
 * fatal membership errors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "ErrorText.h"
#include "PlainEngines.h"
#include "Progress.h"
#include "RandEngines.h"
#include "StatsFixtures.h"
#include "uFDR01.h"

namespace {

// Reads 12 consecutive floats starting at ThrMax01, so it relies on the result's float fields
// following ThrMax01 contiguously in declaration order.
void ExpectSameResult(const TRandResult& a, const TRandResult& b) {
    const float* x = &a.ThrMax01;
    const float* y = &b.ThrMax01;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(x[i], y[i]) << "result value " << i + 1;
}

void ExpectSameMatrix(const TMatrix& a, const TMatrix& b) {
    ASSERT_EQ(a.Rows, b.Rows);
    ASSERT_EQ(a.Cols, b.Cols);
    for (int r = 1; r <= a.Rows; ++r)
        for (int c = 1; c <= a.Cols; ++c) EXPECT_EQ(a[r][c], b[r][c]) << r << "," << c;
}

// An engine run and what it left.
struct TRun {
    // Set from the engine's return value; ExpectEqualsPlain asserts it before comparing anything.
    bool ok = false;
    TVector StatVec;
    TRandResult result;
    TMatrix ExcThresholds, ExcProbs;
    TRandDistributions dists;
    // The 3 × 10 shape gives one row each for the maximum, the minimum and the absolute value, and
    // 10 levels, matching the levels argument the tests pass.
    TRun() {
        AllocMatrix(3, 10, ExcThresholds);
        AllocMatrix(3, 10, ExcProbs);
    }
};

// With full false, only the statistics, the three null distributions and the result values are
// compared, because the cross-sectional engine calls do not fill the exceedence matrices.
void ExpectEqualsPlain(const TRun& run, const TPlainCourse& plain, bool full) {
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(Values(run.StatVec), plain.observed);
    EXPECT_EQ(Values(run.dists.MaxDist), Values(plain.MaxDist));
    EXPECT_EQ(Values(run.dists.MinDist), Values(plain.MinDist));
    EXPECT_EQ(Values(run.dists.AbsDist), Values(plain.AbsDist));
    ExpectSameResult(run.result, plain.result);
    if (full) {
        ExpectSameMatrix(run.ExcThresholds, plain.ExcThresholds);
        ExpectSameMatrix(run.ExcProbs, plain.ExcProbs);
    }
}

// Produces every labelling of 0s and 1s except all 1s, so n = 10 yields 2^10 − 1 = 1023
// relabellings. A set bit in the mask gives label 0.
std::vector<Labelling> AllSignPatterns(int n) {
    std::vector<Labelling> all;
    for (int mask = 1; mask < (1 << n); ++mask) {  // the observed (mask 0: all kept) is not a relabelling
        Labelling l(n);
        for (int i = 0; i < n; ++i) l[i] = (mask >> i & 1) ? 0 : 1;
        all.push_back(l);
    }
    return all;
}

// The seeded normal source makes the matrix repeat from run to run; mean shifts every entry.
TMatrix NoiseMatrix(int n, int J, uint32_t seed, double mean = 0) {
    TNormalSource z(seed);
    return MakeMatrix(n, J, [&](int, int) { return static_cast<float>(mean + z()); });
}

TEST(Engines, PairedEnumerationOfAllSignPatterns) {
    TGeneratorScope scope;
    const TMatrix d = NoiseMatrix(10, 6, 11, 0.4);
    TListLabelSource src;
    src.labellings = AllSignPatterns(10);
    THeadlessProgress progress;
    TRun run;
    run.ok = RandPairedTest(TRandEnv(progress, src, &run.dists), 1024, 10, 0, d, run.StatVec, run.result,
                            run.ExcThresholds, run.ExcProbs);
    // Nrand 1024 is the observed labelling plus the 1023 relabellings, so the source must be
    // started once and asked for each relabelling exactly once.
    EXPECT_EQ(src.starts, 1);
    EXPECT_EQ(src.next, 1023u);
    TPlainCourse plain([&](const Labelling& l) { return PlainPairedT(d, 0, l); }, Labelling(10, 1), src.labellings,
                       10, false);
    ExpectEqualsPlain(run, plain, true);
}

TEST(Engines, IndependentEnumerationOfAllSplits) {
    TGeneratorScope scope;
    const TMatrix d = NoiseMatrix(10, 5, 12);
    TIntVector groups = MakeInts({1, 1, 1, 1, 1, 2, 2, 2, 2, 2});
    TListLabelSource src;
    for (int mask = 0; mask < 1024; ++mask) {
        // Keeps only splits of five against five and drops mask 0x1f, the observed grouping with
        // the first five in group 1. That leaves C(10,5) − 1 = 251 splits.
        if (__builtin_popcount(mask) != 5 || mask == 0x1f) continue;
        Labelling l(10);
        for (int i = 0; i < 10; ++i) l[i] = (mask >> i & 1) ? 1 : 2;
        src.labellings.push_back(l);
    }
    ASSERT_EQ(src.labellings.size(), 251u);
    THeadlessProgress progress;
    TRun run;
    run.ok = RandIndependentTest(TRandEnv(progress, src, &run.dists), 252, 10, 0.2f, d, run.StatVec, run.result,
                                 groups, run.ExcThresholds, run.ExcProbs);
    TPlainCourse plain([&](const Labelling& l) { return PlainIndependentT(d, 0.2f, l); },
                       Labelling{1, 1, 1, 1, 1, 2, 2, 2, 2, 2}, src.labellings, 10, false);
    ExpectEqualsPlain(run, plain, true);
}

TEST(Engines, RegressionEnumerationOfAllPermutations) {
    TGeneratorScope scope;
    const TMatrix Y = NoiseMatrix(6, 4, 13);
    const TMatrix X = NoiseMatrix(6, 2, 14);
    TListLabelSource src;
    Labelling p = {1, 2, 3, 4, 5, 6};
    while (std::next_permutation(p.begin(), p.end())) src.labellings.push_back(p);
    ASSERT_EQ(src.labellings.size(), 719u);
    THeadlessProgress progress;
    TRun run;
    TMatrix corr, rcorr, icpt, slope, sd;
    run.ok = RandRegressionTest(TRandEnv(progress, src, &run.dists), 720, 10, 0, Y, X, corr, rcorr, icpt, slope, sd,
                                run.result, run.ExcThresholds, run.ExcProbs);
    AllocVector(8, run.StatVec);
    // Flattens the 2 × 4 correlation matrix row by row, index (k − 1)·4 + j, to match the order of
    // PlainRegressionR's output.
    for (int k = 1; k <= 2; ++k)
        for (int j = 1; j <= 4; ++j) run.StatVec[(k - 1) * 4 + j] = corr[k][j];
    TPlainCourse plain([&](const Labelling& l) { return PlainRegressionR(Y, X, 1, 2, l); }, {1, 2, 3, 4, 5, 6},
                       src.labellings, 10, true);
    ExpectEqualsPlain(run, plain, true);
    // The last relabelling's correlations stay in the work matrix.
    const auto last = PlainRegressionR(Y, X, 1, 2, src.labellings.back());
    // rcorr[2][4] sits at 1-based flat position (2 − 1)·4 + 4 = 8, which is index 7 of the plain
    // vector.
    EXPECT_EQ(rcorr[2][4], last[7]);
}

TEST(Engines, PairedExceedenceProbabilitiesAreThoseOfTheEnumeration) {
    // 6 subjects have 64 sign patterns. With all of them, each exceedence
    // probability is the share of labellings (the observed one included)
    // with at least as many values on or beyond the level as the observed
    // data, and level 10 is the extreme probability; with random labellings
    // none lies below 1/64 by more than the Monte-Carlo spread.
    TGeneratorScope scope;
    const int n = 6, J = 8, levels = 10, N = 64;
    const TMatrix d = NoiseMatrix(n, J, 21, 1.5);
    const std::vector<Labelling> relabellings = AllSignPatterns(n);
    // Index 0 holds the observed statistics (all labels 1), followed by the 63 relabellings, which
    // gives N = 64 in all.
    std::vector<std::vector<float>> stats = {PlainPairedT(d, 0, Labelling(n, 1))};
    for (const Labelling& l : relabellings) stats.push_back(PlainPairedT(d, 0, l));
    float mx, mn, ab;
    StatExtremes(stats[0].data(), J, mx, mn, ab);
    TMatrix thr, unused;
    AllocMatrix(3, levels, thr);
    AllocMatrix(3, levels, unused);
    // The thresholds come from the observed extremes alone, so the engine and this enumeration use
    // the same levels.
    MakeExceedenceThresholds(levels, mx, mn, ab, thr, unused);
    auto count = [&](const std::vector<float>& x, int row, int i) {
        int c = 0;
        // Row 1 counts values at or above the level, row 2 values at or below it, and row 3
        // absolute values at or above it.
        for (float v : x) c += row == 1 ? v >= thr[1][i] : row == 2 ? v <= thr[2][i] : std::fabs(v) >= thr[3][i];
        return c;
    };
    float exact[4][levels + 1];
    for (int row = 1; row <= 3; ++row)
        for (int i = 1; i <= levels; ++i) {
            int atLeast = 0;
            // The observed labelling counts itself, so every exact probability is at least 1/64.
            for (const auto& x : stats) atLeast += count(x, row, i) >= count(stats[0], row, i);
            exact[row][i] = static_cast<float>(atLeast) / N;
        }
    int maxTies = 0, minTies = 0, absTies = 0;
    for (const auto& x : stats) {
        float a, b, c;
        StatExtremes(x.data(), J, a, b, c);
        // Each tie count includes the observed labelling, because its own extremes are equal to
        // mx, mn and ab.
        maxTies += a >= mx;
        minTies += b <= mn;
        absTies += c >= ab;
    }

    TListLabelSource all;
    all.labellings = relabellings;
    THeadlessProgress progress;
    TRun run;
    run.ok = RandPairedTest(TRandEnv(progress, all, &run.dists), N, levels, 0, d, run.StatVec, run.result,
                            run.ExcThresholds, run.ExcProbs);
    ASSERT_TRUE(run.ok);
    for (int row = 1; row <= 3; ++row)
        for (int i = 1; i <= levels; ++i) EXPECT_EQ(run.ExcProbs[row][i], exact[row][i]) << "row " << row << " level " << i;
    EXPECT_EQ(run.result.ExtremePMax, static_cast<float>(maxTies) / N);
    EXPECT_EQ(run.result.ExtremePMin, static_cast<float>(minTies) / N);
    EXPECT_EQ(run.result.ExtremePAbs, static_cast<float>(absTies) / N);
    EXPECT_EQ(run.ExcProbs[1][levels], run.result.ExtremePMax);
    EXPECT_EQ(run.ExcProbs[2][levels], run.result.ExtremePMin);
    EXPECT_EQ(run.ExcProbs[3][levels], run.result.ExtremePAbs);

    // The program's generator, 4000 labellings: each probability within five
    // standard errors of the enumerated one, and none below 1/64 by more.
    const int Nrand = 4000;
    TRun random;
    // This call has no label source, so labellings come from the program's generator.
    random.ok = RandPairedTest(progress, Nrand, levels, 0, d, random.StatVec, random.result, random.ExcThresholds,
                               random.ExcProbs);
    ASSERT_TRUE(random.ok);
    // The term 1/Nrand adds room for the granularity of a count out of 4000 on top of five
    // binomial standard errors.
    auto spread = [&](double p) { return 5 * std::sqrt(p * (1 - p) / Nrand) + 1.0 / Nrand; };
    for (int row = 1; row <= 3; ++row)
        for (int i = 1; i <= levels; ++i) {
            const double p = random.ExcProbs[row][i];
            EXPECT_NEAR(p, exact[row][i], spread(exact[row][i])) << "row " << row << " level " << i;
            EXPECT_GE(p, 1.0 / N - spread(1.0 / N)) << "row " << row << " level " << i;
        }
}

TEST(Engines, SmallPairedExampleWithTies) {
    TGeneratorScope scope;
    // Variable 1 reads 1, 2, 3, with t = 2/(1/√3) ≈ 3.464. Flipping subject 2 turns variable 2
    // into 2, 1, 1, with mean 4/3 and standard deviation 1/√3, so t = 4. That pattern and the
    // observed one reach the observed maximum, giving 2/8.
    const TMatrix d = MakeRows({{1, 2}, {2, -1}, {3, 1}});
    TListLabelSource src;
    src.labellings = AllSignPatterns(3);
    THeadlessProgress progress;
    TVector stat;
    TRandResult r;
    ASSERT_TRUE(RandPairedTestCrss(TRandEnv(progress, src), 8, d, 0, stat, r));
    EXPECT_FLOAT_EQ(r.ExtremePMax, 2.0f / 8);
    EXPECT_FLOAT_EQ(r.ExtremePMin, 8.0f / 8);
    EXPECT_FLOAT_EQ(r.ExtremePAbs, 4.0f / 8);
    EXPECT_FLOAT_EQ(r.ThrMax01, 4);
    EXPECT_FLOAT_EQ(r.ThrMax10, 4);
    EXPECT_FLOAT_EQ(r.ThrAbs05, 4);
    EXPECT_FLOAT_EQ(r.ThrMin01, -4);
    EXPECT_FLOAT_EQ(r.ThrMin05, -4);
    EXPECT_NEAR(r.ThrMin10, -3.464102f, 1e-6);
}

TEST(Engines, RegressionExample) {
    TGeneratorScope scope;
    const TMatrix Y = MakeRows({{2}, {4}, {5}, {9}});
    const TMatrix X = MakeRows({{1}, {2}, {3}, {4}});
    TListLabelSource src;
    Labelling p = {1, 2, 3, 4};
    while (std::next_permutation(p.begin(), p.end())) src.labellings.push_back(p);
    THeadlessProgress progress;
    TMatrix corr, icpt, slope, sd;
    TRandResult r;
    ASSERT_TRUE(RandRegressionTestCrss(TRandEnv(progress, src), 24, 0, Y, X, corr, icpt, slope, sd, r));
    // The least-squares fit of Y = 2, 4, 5, 9 on X = 1..4 has Sxy = 11 and Sxx = 5, so the slope
    // is 2.2 and the intercept is 5 − 2.2·2.5 = −0.5. The residuals 0.3, 0.1, −1.1 and 0.7 sum in
    // squares to 1.8, and √(1.8/4) ≈ 0.6708.
    EXPECT_NEAR(slope[1][1], 2.2f, 1e-6);
    EXPECT_NEAR(icpt[1][1], -0.5f, 1e-6);
    EXPECT_NEAR(corr[1][1], 0.9647638f, 1e-7);
    EXPECT_NEAR(sd[1][1], 0.6708204f, 1e-7);
    // Both variables ascend, and by the rearrangement inequality no other ordering of X matches
    // that correlation, so only the observed labelling reaches it: 1/24.
    EXPECT_FLOAT_EQ(r.ExtremePMax, 1.0f / 24);
}

TEST(Engines, TiesInPracticeWithTheProgramGenerator) {
    TGeneratorScope scope(987654);
    const TMatrix d = MakeRows({{10}, {11}, {12}, {13}});
    THeadlessProgress progress;
    TVector stat;
    TRandResult r;
    ASSERT_TRUE(RandPairedTestCrss(progress, 1000, d, 0, stat, r));
    // 1 of the 16 sign patterns reaches the observed maximum.
    EXPECT_GE(r.ExtremePMax, 0.04f);
    // 1/16 = 0.0625. The band of 0.04 to 0.09 allows for Monte-Carlo spread over 1000 random
    // labellings.
    EXPECT_LE(r.ExtremePMax, 0.09f);
}

TEST(Engines, DegenerateCases) {
    TGeneratorScope scope;
    THeadlessProgress progress;
    TRandResult r;
    TVector stat;

    // Paired, s = 0: zeros give 0, a constant gives sqrt(n - 1) times it
    // (variance 0 -> 1), and a constant that float rounding would turn into
    // t ~ 6,400 is clamped the same way.
    {
        FreeVector(stat);
        TMatrix d = MakeMatrix(60, 4, [](int i, int j) {
            return j == 1 ? 0.0f : j == 2 ? 1.0f : j == 3 ? 0.3f : static_cast<float>(i % 7);
        });
        // With Nrand 0 no relabelling runs and the call returns false, but the observed statistics
        // are still written.
        ASSERT_FALSE(RandPairedTestCrss(progress, 0, d, 0, stat, r));
        EXPECT_EQ(stat[1], 0);
        EXPECT_FLOAT_EQ(stat[2], std::sqrt(59.0f));
        EXPECT_NEAR(stat[3], std::sqrt(59.0) * 0.3, 1e-5);
        // With smoothing a constant variable gets w = s * mean variance.
        ASSERT_FALSE(RandPairedTestCrss(progress, 0, d, 0.5f, stat, r));
        EXPECT_TRUE(std::isfinite(stat[2]));
        EXPECT_GT(stat[2], 5);
    }
    // Independent, s = 0: 2 against 3 in every row: D = 0 -> 1, t = -1.
    {
        FreeVector(stat);
        TMatrix d = MakeRows({{2}, {2}, {3}, {3}, {3}});
        TIntVector g = MakeInts({1, 1, 2, 2, 2});
        // Only Nrand 0 is used here; the call returns false, and the statistic is read as before.
        ASSERT_FALSE(RandIndependentTestCrss(progress, 0, d, 0, stat, r, g));
        EXPECT_EQ(stat[1], -1);
    }
    // Regression: a constant independent variable; only the row in range.
    {
        FreeVector(stat);
        TMatrix Y = MakeRows({{1, 2}, {2, 3}, {4, 7}, {3, 1}});
        TMatrix X = MakeRows({{5, 1, 9}, {5, 2, 8}, {5, 3, 7}, {5, 4, 7}});
        TMatrix corr, icpt, slope, sd;
        for (TMatrix* m : {&corr, &icpt, &slope, &sd}) {
            AllocMatrix(3, 2, *m);
            // The −99 fill marks cells the engine never writes.
            FillMatrix(*m, -99);
        }
        ASSERT_FALSE(RandRegressionTestCrss(progress, 0, 1, Y, X, corr, icpt, slope, sd, r));
        EXPECT_EQ(slope[1][1], 0);
        EXPECT_EQ(corr[1][1], 0);
        // X column 1 is the constant 5, so the slope and the correlation are 0 and the intercept
        // is the mean of Y column 1: (1 + 2 + 4 + 3)/4 = 2.5.
        EXPECT_FLOAT_EQ(icpt[1][1], 2.5f);
        EXPECT_EQ(corr[2][1], -99) << "rows out of range are not written";
        // The argument after Nrand sets how many rows of X are processed; with 2, row 2 is filled
        // and row 3 keeps −99.
        ASSERT_FALSE(RandRegressionTestCrss(progress, 0, 2, Y, X, corr, icpt, slope, sd, r));
        EXPECT_NE(corr[2][1], -99);
        EXPECT_EQ(corr[3][1], -99);
    }

    const TMatrix d = NoiseMatrix(6, 3, 21);
    TMatrix thr, probs;
    AllocMatrix(3, 10, thr);
    AllocMatrix(3, 10, probs);
    // Nrand 0: no re-seeding, no progress, results untouched.
    {
        FreeVector(stat);
        TListLabelSource src;
        THeadlessProgress p;
        TRandResult untouched;
        untouched.ThrMax01 = 123;
        EXPECT_FALSE(RandPairedTest(TRandEnv(p, src), 0, 10, 0, d, stat, untouched, thr, probs));
        EXPECT_EQ(src.starts, 0);
        EXPECT_EQ(p.Starts, 0);
        EXPECT_EQ(untouched.ThrMax01, 123);
    }
    // Nrand 2: exactly one relabelling.
    {
        FreeVector(stat);
        TListLabelSource src;
        src.labellings = AllSignPatterns(6);
        THeadlessProgress p;
        EXPECT_TRUE(RandPairedTest(TRandEnv(p, src), 2, 10, 0, d, stat, r, thr, probs));
        // Nrand counts the observed labelling, so 2 means a single draw from the source and a
        // single progress step.
        EXPECT_EQ(src.next, 1u);
        EXPECT_EQ(p.Steps, 1);
        EXPECT_EQ(p.Min, 2);
        EXPECT_EQ(p.Max, 2);
        EXPECT_EQ(p.captions.back(), "Randomizing and processing...");
    }
    // Stop: false, results unchanged, the window closed, thresholds new.
    {
        FreeVector(stat);
        THeadlessProgress p;
        p.StopAtStep(3);
        TRandResult untouched;
        untouched.ExtremePMax = 7;
        FillMatrix(thr, 0);
        // The progress window asks to stop at step 3. The thresholds have already been computed by
        // then, but the result record stays as it was.
        EXPECT_FALSE(RandPairedTest(p, 1000, 10, 0, d, stat, untouched, thr, probs));
        EXPECT_EQ(untouched.ExtremePMax, 7);
        EXPECT_EQ(p.Steps, 3);
        EXPECT_FALSE(p.Shown);
        EXPECT_NE(thr[1][10], 0);
    }
    // Bad memberships and empty groups end the job.
    {
        FreeVector(stat);
        // Group 3 is not a valid membership; with all 1s below, group 2 is empty. Both must end in
        // the same fatal message.
        TIntVector bad = MakeInts({1, 2, 3, 1, 2, 1});
        EXPECT_EQ(MessageOf([&] { RandIndependentTestCrss(progress, 10, d, 0, stat, r, bad); }),
                  "Fatal error with memberships. Aborting.");
        TIntVector empty = MakeInts({1, 1, 1, 1, 1, 1});
        EXPECT_EQ(MessageOf([&] { RandIndependentTest(progress, 10, 10, 0, d, stat, r, empty, thr, probs); }),
                  "Fatal error with memberships. Aborting.");
    }
    // A log-ratio sum of 0 ends the job.
    {
        FreeVector(stat);
        TMatrix A = MakeRows({{1, 0}, {2, 0}}), B = MakeRows({{1, 1}, {1, 1}});
        const std::string msg = MessageOf([&] { RandPairedLogRatioTestCrss(progress, 0, A, 0, B, stat, r); });
        // The message must begin with the floating point text and name variable 2, the column of A
        // that holds only zeros.
        EXPECT_EQ(msg.rfind("Invalid floating point operation\r\n", 0), 0u) << msg;
        EXPECT_NE(msg.find("at variable 2"), std::string::npos) << msg;
    }
    // Groups after a run: shuffled, as many 1s and 2s as before.
    {
        FreeVector(stat);
        TIntVector g = MakeInts({1, 1, 1, 2, 2, 2});
        ASSERT_TRUE(RandIndependentTestCrss(progress, 50, d, 0, stat, r, g));
        // The engine shuffles the group vector in place, which changes the order but keeps three
        // members in each group.
        EXPECT_EQ(std::count(g.begin(), g.end(), 1), 3);
        EXPECT_EQ(std::count(g.begin(), g.end(), 2), 3);
    }
}

// Data that reaches every branch of the engines: noise, constant variables
// (7.3 and 0), a large mean with a small spread, tiny and huge scales,
// squares that sum onto midpoints between singles.
TMatrix AwkwardData(int n, int J, uint32_t seed, bool positive) {
    // Columns cycle through nine kinds by j % 9. Kinds 6 and 8 fall to the default noise, shifted
    // by (j % 5)·0.2.
    TNormalSource z(seed);
    return MakeMatrix(n, J, [&](int i, int j) {
        const double x = z();
        double v;
        switch (j % 9) {
            case 0: v = 7.3; break;
            case 1: v = positive ? 1 : 0; break;
            case 2: v = 1000 + 0.001 * x; break;
            case 3: v = 1e-18 * x; break;
            case 4: v = 1e15 * x; break;
            case 5: v = (i % 2 ? 1 : -1) * 2.5; break;
            // 0x1p-12 is 2^−12, which alternates with 1 across subjects.
            case 7: v = i % 2 ? 1 : 0x1p-12; break;  // squares summing onto single midpoints
            default: v = x + (j % 5) * 0.2; break;
        }
        // The log-ratio engines need positive data, so when positive is set each value becomes |v|
        // + 0.01.
        if (positive) v = std::fabs(v) + 0.01;
        return static_cast<float>(v);
    });
}

// Every engine, restructured and threaded, against the plain course over the
// same relabellings, with one thread and with all of them.
TEST(Engines, RestructuredEqualsPlainLoop) {
    // 1 runs the engines on one thread, and 0 runs them on all threads.
    for (int threads : {1, 0}) {
        TThreadScope ts(threads);
        SCOPED_TRACE(threads == 1 ? "one thread" : "all threads");
        const TMatrix d = AwkwardData(12, 401, 31, false);
        const TMatrix pos = AwkwardData(12, 203, 32, true), pos2 = AwkwardData(12, 203, 33, true);
        const Labelling groups0 = {1, 2, 1, 2, 1, 2, 1, 1, 2, 2, 1, 2};
        for (float s : {0.0f, 0.25f}) {
            for (bool full : {true, false}) {
                TGeneratorScope scope(4242);
                // The recording source records the labellings the program's generator supplies, so
                // the plain course can replay exactly those.
                TRecordingLabelSource src;
                THeadlessProgress p;
                TRun run;
                TRandEnv env(p, src, &run.dists);
                // The cross-sectional call fills no exceedence matrices, so it is compared with
                // full false.
                run.ok = full ? RandPairedTest(env, 300, 10, s, d, run.StatVec, run.result, run.ExcThresholds,
                                               run.ExcProbs)
                              : RandPairedTestCrss(env, 300, d, s, run.StatVec, run.result);
                TPlainCourse plain([&](const Labelling& l) { return PlainPairedT(d, s, l); }, Labelling(12, 1),
                                   src.labellings, 10, false);
                SCOPED_TRACE("paired");
                ExpectEqualsPlain(run, plain, full);
            }
            {
                TGeneratorScope scope(4243);
                TRecordingLabelSource src;
                THeadlessProgress p;
                TRun run;
                TIntVector g;
                AllocIntVector(12, g);
                for (int i = 1; i <= 12; ++i) g[i] = groups0[i - 1];
                run.ok = RandIndependentTest(TRandEnv(p, src, &run.dists), 200, 10, s, d, run.StatVec, run.result, g,
                                             run.ExcThresholds, run.ExcProbs);
                TPlainCourse plain([&](const Labelling& l) { return PlainIndependentT(d, s, l); }, groups0,
                                   src.labellings, 10, false);
                SCOPED_TRACE("independent");
                ExpectEqualsPlain(run, plain, true);
            }
        }
        {
            TGeneratorScope scope(4244);
            TRecordingLabelSource src;
            THeadlessProgress p;
            TRun run;
            const TMatrix X = NoiseMatrix(12, 3, 34);
            TMatrix corr, rcorr, icpt, slope, sd;
            run.ok = RandRegressionTest(TRandEnv(p, src, &run.dists), 150, 10, 0, pos, X, corr, rcorr, icpt, slope,
                                        sd, run.result, run.ExcThresholds, run.ExcProbs);
            AllocVector(3 * 203, run.StatVec);
            // Flattens corr the same way as before, into 3 × 203 entries in row order.
            for (int k = 1; k <= 3; ++k)
                for (int j = 1; j <= 203; ++j) run.StatVec[(k - 1) * 203 + j] = corr[k][j];
            Labelling id(12);
            std::iota(id.begin(), id.end(), 1);
            TPlainCourse plain([&](const Labelling& l) { return PlainRegressionR(pos, X, 1, 3, l); }, id,
                               src.labellings, 10, true);
            SCOPED_TRACE("regression");
            ExpectEqualsPlain(run, plain, true);
        }
        {
            TGeneratorScope scope(4245);
            TRecordingLabelSource src;
            THeadlessProgress p;
            TRun run;
            run.ok = RandPairedLogRatioTest(TRandEnv(p, src, &run.dists), 200, 10, 0, pos, pos2, run.StatVec,
                                            run.result, run.ExcThresholds, run.ExcProbs);
            TPlainCourse plain([&](const Labelling& l) { return PlainPairedLogRatio(pos, pos2, l); },
                               Labelling(12, 1), src.labellings, 10, false);
            SCOPED_TRACE("paired log ratio");
            ExpectEqualsPlain(run, plain, true);
        }
        {
            TGeneratorScope scope(4246);
            TRecordingLabelSource src;
            THeadlessProgress p;
            TRun run;
            TIntVector g;
            AllocIntVector(12, g);
            for (int i = 1; i <= 12; ++i) g[i] = groups0[i - 1];
            run.ok = RandIndependentLogRatioTest(TRandEnv(p, src, &run.dists), 200, 10, 0, pos, run.StatVec,
                                                 run.result, g, run.ExcThresholds, run.ExcProbs);
            TPlainCourse plain([&](const Labelling& l) { return PlainIndependentLogRatio(pos, l); }, groups0,
                               src.labellings, 10, false);
            SCOPED_TRACE("independent log ratio");
            ExpectEqualsPlain(run, plain, true);
        }
    }
}

}  // namespace
