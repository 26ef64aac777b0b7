/*
 * Tests of the randomisation steps: threshold positions in sorted distributions, extreme p-values
 * with ties, exceedence thresholds, counts, wins and probabilities, and the matrix sorting and
 * normalisation helpers. Vec builds a 1-indexed TVector from a list.
 */
#include <gtest/gtest.h>

#include "RandThresholds.h"
#include "StatsFixtures.h"
#include "uMatToolsDynSingle33Stats.h"

namespace {

TVector Vec(std::initializer_list<float> v) {
    TVector r;
    AllocVector(static_cast<int32_t>(v.size()), r);
    int i = 1;
    for (float x : v) r[i++] = x;
    return r;
}

TEST(Thresholds, IndicesOfTheThresholdStep) {
    struct Case {
        int64_t N, i01, i05, i10, j99, j95, j90;
    };
    // Expected positions are N·p with halves rounded to the even neighbour and at least 1:
    // 1050·0.01 = 10.5 gives 10, 1150·0.01 = 11.5 gives 12, 1005·0.90 = 904.5 gives 904, and
    // 50·0.01 = 0.5 gives 1.
    const Case cases[] = {
        {1000, 10, 50, 100, 990, 950, 900},   {1050, 10, 52, 105, 1040, 998, 945},
        {1150, 12, 58, 115, 1138, 1092, 1035}, {5000, 50, 250, 500, 4950, 4750, 4500},
        {10000, 100, 500, 1000, 9900, 9500, 9000}, {1005, 10, 50, 100, 995, 955, 904},
        {50, 1, 2, 5, 50, 48, 45},             {20, 1, 1, 2, 20, 19, 18},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThresholdIndex(c.N, 0.01L), c.i01) << c.N;
        EXPECT_EQ(ThresholdIndex(c.N, 0.05L), c.i05) << c.N;
        EXPECT_EQ(ThresholdIndex(c.N, 0.10L), c.i10) << c.N;
        EXPECT_EQ(ThresholdIndexMin(c.N, 0.99L), c.j99) << c.N;
        EXPECT_EQ(ThresholdIndexMin(c.N, 0.95L), c.j95) << c.N;
        EXPECT_EQ(ThresholdIndexMin(c.N, 0.90L), c.j90) << c.N;
    }

    // The step picks those elements of the sorted distributions.
    TVector mx, mn, ab;
    for (TVector* v : {&mx, &mn, &ab}) AllocVector(1005, *v);
    // All three are sorted descending; with N = 1005 the step reads mx[10], mx[100], ab[50],
    // mn[904] and mn[995].
    for (int i = 1; i <= 1005; ++i) mx[i] = 2000.0f - i, mn[i] = -static_cast<float>(i), ab[i] = 5000.0f - i;
    TRandResult r;
    RandThresholdStep(mx, mn, ab, r);
    EXPECT_EQ(r.ThrMax01, 1990);
    EXPECT_EQ(r.ThrMax10, 1900);
    EXPECT_EQ(r.ThrAbs05, 4950);
    EXPECT_EQ(r.ThrMin10, -904) << "i' = 904, not N - i = 905";
    EXPECT_EQ(r.ThrMin01, -995);
}

TEST(Thresholds, ExtremeProbabilitiesCountTies) {
    TRandResult r;
    // Maxima (5, 4, 4, 3) with observed 4: 3/4; minima (-1, -2, -3, -3) with
    // observed -3: 2/4; absolute values as the maxima.
    ExtremePValues(Vec({5, 4, 4, 3}), Vec({-1, -2, -3, -3}), Vec({5, 4, 4, 3}), 4, -3, 4, r);
    EXPECT_FLOAT_EQ(r.ExtremePMax, 0.75f);
    EXPECT_FLOAT_EQ(r.ExtremePMin, 0.5f);
    EXPECT_FLOAT_EQ(r.ExtremePAbs, 0.75f);
    // The observed 9 is the largest maximum and −9 the smallest minimum, so each counts only
    // itself: 1/3.
    ExtremePValues(Vec({9, 4, 3}), Vec({-1, -2, -9}), Vec({9, 4, 3}), 9, -9, 3, r);
    EXPECT_FLOAT_EQ(r.ExtremePMax, 1.0f / 3);
    EXPECT_FLOAT_EQ(r.ExtremePMin, 1.0f / 3);
    EXPECT_FLOAT_EQ(r.ExtremePAbs, 1.0f) << "an observed extreme below all others";
}

TEST(Thresholds, ExtremesAndExceedenceCounts) {
    float mx, mn, ab;
    // With no values, the extremes stay at their sentinels.
    StatExtremes(nullptr, 0, mx, mn, ab);
    EXPECT_EQ(mx, -1e20f);
    EXPECT_EQ(mn, 1e20f);
    EXPECT_EQ(ab, -1e20f);

    TVector stat = Vec({3, -2, 1});
    StatExtremes(stat, mx, mn, ab);
    TMatrix thr, probs;
    AllocMatrix(3, 2, thr);
    AllocMatrix(3, 2, probs);
    FillMatrix(probs, 7);
    // Level i of 2 is i/2 of the observed extreme: 1.5 and 3 from the maximum 3, −1 and −2 from
    // the minimum −2; the probabilities are reset to 0.
    MakeExceedenceThresholds(2, mx, mn, ab, thr, probs);
    const float want[3][2] = {{1.5f, 3}, {-1, -2}, {1.5f, 3}};
    for (int r = 1; r <= 3; ++r)
        for (int i = 1; i <= 2; ++i) {
            EXPECT_EQ(thr[r][i], want[r - 1][i - 1]);
            EXPECT_EQ(probs[r][i], 0);
        }
    // A value on a level counts: the observed extreme counts at level k.
    TExcCounts U;
    CountExceedences(thr, stat, U);
    // From 3, −2, 1: one value is ≥ 1.5 and ≥ 3, and one is ≤ −1 and ≤ −2. The absolute values 3,
    // 2, 1 give 2 at 1.5 and 1 at 3.
    const int64_t counts[3][2] = {{1, 1}, {1, 1}, {2, 1}};
    for (int r = 1; r <= 3; ++r)
        for (int i = 1; i <= 2; ++i) EXPECT_EQ(U(r, i), counts[r - 1][i - 1]);

    // An equal or larger count wins, a smaller one does not; the observed
    // labelling counts itself.
    TExcCounts V = U, wins;
    wins.Reset(2);
    V(3, 1) = 3;
    V(2, 2) = 0;
    CountExceedenceWins(U, V, wins);
    EXPECT_EQ(wins(3, 1), 1);
    EXPECT_EQ(wins(1, 1), 1);
    EXPECT_EQ(wins(2, 2), 0);
    // Probabilities are (1 + wins)/N with N = 4: 2/4 with a win, 1/4 without.
    ScaleExceedenceProbs(4, wins, probs);
    EXPECT_FLOAT_EQ(probs[3][1], 0.5f);
    EXPECT_FLOAT_EQ(probs[1][1], 0.5f);
    EXPECT_FLOAT_EQ(probs[2][2], 0.25f);
}

TEST(MatrixUtilities, SortsAndNormalisations) {
    TVector v = Vec({3, 1, 2, 2, 5});
    SortDescending(v);
    EXPECT_EQ(Values(v), (std::vector<float>{5, 3, 2, 2, 1}));
    TVector e;
    SortDescending(e);
    TIntVector idx;
    // 1-based positions of the values in ascending order: 0.1, 0.3, 0.5.
    IndexSortAscending(Vec({0.5f, 0.1f, 0.3f}), idx);
    EXPECT_EQ(std::vector<int32_t>(idx.begin(), idx.end()), (std::vector<int32_t>{2, 3, 1}));

    TMatrix m = MakeRows({{0, 0, 0}, {-1, -2, 0.5f}, {3, 4, 0}});
    NormalizeRowsL2(m);
    EXPECT_EQ(m[1][1], 0) << "a zero row passes unchanged";
    EXPECT_FLOAT_EQ(m[3][1], 0.6f);
    TMatrix s = MakeRows({{-1, -2}, {1, 3}});
    NormalizeRowsBySum(s);
    EXPECT_EQ(s[1][1], -1) << "a negative sum leaves the row";
    EXPECT_FLOAT_EQ(s[2][2], 0.75f);
    TMatrix n = MakeRows({{-1, -2}, {1, 1}});
    // The mean of all four values is −0.25.
    NormalizeByMean(n);
    EXPECT_EQ(n[1][2], -2) << "a negative mean leaves the matrix";
    TMatrix c = MakeRows({{1, 2, 6}, {3, 3, 3}});
    // Both row means are 3, so {1, 2, 6} becomes {−2, −1, 3} and {3, 3, 3} becomes zeros.
    CenterRows(c);
    EXPECT_EQ(c[1][3], 3);
    EXPECT_EQ(c[2][1], 0);
    // Column 3 now holds 3 and 0, whose mean is 1.5.
    CenterColumns(c);
    EXPECT_EQ(c[1][3], 1.5f);
    TMatrix r = MakeRows({{2, 2}, {2, 2}});
    NormalizeByRms(r);
    EXPECT_EQ(r[2][2], 1);
    TMatrix col = MakeRows({{3, 0}, {4, 0}});
    NormalizeColumnsL2(col);
    EXPECT_FLOAT_EQ(col[2][1], 0.8f);
    EXPECT_EQ(col[1][2], 0);
}

}  // namespace
