/*
 * Turns the per-labelling extremes of a statistic into corrected thresholds and extreme
 * probabilities, and carries out the exceedence proportion tests. The extreme distributions are
 * read by counting and by 1-based index, and are taken as sorted descending. For the exceedence
 * tests, k levels are set from each extreme/k up to the extreme itself. The observed counts per
 * level are then compared with each relabelling's counts, and the matches are tallied. At the end
 * the tallies are either scaled by N or stored raw.
 */
#include "RandThresholds.h"

#include <cmath>

#include "NumRound.h"
#include "StmxErrors.h"

void StatExtremes(const float* x, int64_t n, float& max, float& min, float& absMax) {
    // These starting values are what an empty range returns; a NaN never replaces them, because
    // every comparison with a NaN is false.
    float mx = -1e20f, mn = 1e20f, ab = -1e20f;
    for (int64_t j = 0; j < n; ++j) {
        const float v = x[j];
        mx = v > mx ? v : mx;
        mn = v < mn ? v : mn;
        const float a = std::fabs(v);
        ab = a > ab ? a : ab;
    }
    max = mx;
    min = mn;
    absMax = ab;
}

void StatExtremes(const TVector& stat, float& max, float& min, float& absMax) {
    StatExtremes(stat.Items, stat.Count, max, min, absMax);
}

void ExtremePValues(const TVector& MaxDist, const TVector& MinDist, const TVector& AbsDist, float max, float min,
                    float absMax, TRandResult& r) {
    const int64_t N = MaxDist.Count;
    // N counts the labellings, the observed one included, so an empty distribution is refused
    // before it becomes the divisor below.
    if (N == 0 || MinDist.Count != N || AbsDist.Count != N)
        throw DimensionError("Matrix dimensions do not agree: ExtremePValues");
    int64_t above = 0, below = 0, absAbove = 0;
    for (int64_t q = 0; q < N; ++q) {
        // Ties count as reaching the observed value: with N = 1000 and 50 maxima at or above max,
        // ExtremePMax is 0.05.
        above += MaxDist.Items[q] >= max;
        below += MinDist.Items[q] <= min;
        absAbove += AbsDist.Items[q] >= absMax;
    }
    r.ExtremePMax = static_cast<float>(static_cast<long double>(above) / N);
    r.ExtremePMin = static_cast<float>(static_cast<long double>(below) / N);
    r.ExtremePAbs = static_cast<float>(static_cast<long double>(absAbove) / N);
}

int64_t ThresholdIndex(int64_t N, long double p) {
    // N p is rounded by RoundHalfEvenE and raised to 1 when it rounds to 0: N = 1000 and p = 0.05
    // give 50, while N = 20 and p = 0.01 give 0.2, hence 1.
    const int64_t i = static_cast<int64_t>(RoundHalfEvenE(N * p));
    return i == 0 ? 1 : i;
}

int64_t ThresholdIndexMin(int64_t N, long double oneMinusP) {
    // There is no lower bound here: in descending order the complement index sits near the tail,
    // so N = 1000 and 0.99 give 990, the eleventh smallest minimum.
    return static_cast<int64_t>(RoundHalfEvenE(N * oneMinusP));
}

void RandThresholdStep(const TVector& MaxDist, const TVector& MinDist, const TVector& AbsDist, TRandResult& r) {
    const int64_t N = MaxDist.Count;
    // Indices are 1-based; an index outside 1..N, as from an empty distribution, throws instead of
    // reading out of range.
    auto at = [N](const TVector& v, int64_t i) {
        if (i < 1 || i > N) throw DimensionError("Threshold index out of range");
        return v.Items[i - 1];
    };
    const long double ps[3] = {0.01L, 0.05L, 0.10L};
    const long double qs[3] = {0.99L, 0.95L, 0.90L};
    float* maxOut[3] = {&r.ThrMax01, &r.ThrMax05, &r.ThrMax10};
    float* minOut[3] = {&r.ThrMin01, &r.ThrMin05, &r.ThrMin10};
    float* absOut[3] = {&r.ThrAbs01, &r.ThrAbs05, &r.ThrAbs10};
    for (int k = 0; k < 3; ++k) {
        const int64_t i = ThresholdIndex(N, ps[k]);
        const int64_t i2 = ThresholdIndexMin(N, qs[k]);
        *maxOut[k] = at(MaxDist, i);
        *absOut[k] = at(AbsDist, i);
        *minOut[k] = at(MinDist, i2);
    }
}

void MakeExceedenceThresholds(int32_t k, float max, float min, float absMax, TMatrix& ExcThresholds,
                              TMatrix& ExcProbs) {
    if (ExcThresholds.Rows != 3 || ExcThresholds.Cols != k || ExcProbs.Rows != 3 || ExcProbs.Cols != k)
        throw DimensionError("Matrix dimensions do not agree: MakeExceedenceThresholds");
    FillMatrix(ExcProbs, 0);
    // Levels rise evenly to the extreme itself: k = 4 and max = 2 give 0.5, 1, 1.5 and 2, in rows
    // 1 to 3 of the 1-based matrix.
    for (int32_t i = 1; i <= k; ++i) {
        ExcThresholds[1][i] = static_cast<float>(static_cast<long double>(i) * max / k);
        ExcThresholds[2][i] = static_cast<float>(static_cast<long double>(i) * min / k);
        ExcThresholds[3][i] = static_cast<float>(static_cast<long double>(i) * absMax / k);
    }
}

void AddExceedences(const TMatrix& ExcThresholds, const float* x, int64_t n, TExcCounts& counts) {
    // The level count comes from counts, not from the threshold matrix, so counts must already
    // have been Reset to ExcThresholds.Cols.
    const int32_t k = counts.Levels;
    for (int32_t i = 1; i <= k; ++i) {
        const float t1 = ExcThresholds[1][i], t2 = ExcThresholds[2][i], t3 = ExcThresholds[3][i];
        int64_t c1 = 0, c2 = 0, c3 = 0;
        for (int64_t j = 0; j < n; ++j) {
            c1 += x[j] >= t1;
            c2 += x[j] <= t2;
            c3 += std::fabs(x[j]) >= t3;
        }
        counts(1, i) += c1;
        counts(2, i) += c2;
        counts(3, i) += c3;
    }
}

void CountExceedences(const TMatrix& ExcThresholds, const TVector& stat, TExcCounts& counts) {
    counts.Reset(ExcThresholds.Cols);
    AddExceedences(ExcThresholds, stat.Items, stat.Count, counts);
}

void CountExceedencesRegr(const TMatrix& ExcThresholds, const TMatrix& corr, int32_t first, int32_t last,
                          TExcCounts& counts) {
    counts.Reset(ExcThresholds.Cols);
    for (int32_t r = first; r <= last; ++r) AddExceedences(ExcThresholds, corr.Row(r), corr.Cols, counts);
}

void CountExceedenceWins(const TExcCounts& U, const TExcCounts& V, TExcCounts& wins) {
    // Runs element by element over all 3 x Levels cells; U and V are indexed by the length of
    // wins, so all three must have the same size.
    for (size_t q = 0; q < wins.C.size(); ++q) wins.C[q] += V.C[q] >= U.C[q];
}

void ScaleExceedenceProbs(int64_t N, const TExcCounts& wins, TMatrix& ExcProbs) {
    for (int row = 1; row <= 3; ++row)
        for (int32_t i = 1; i <= wins.Levels; ++i)
            ExcProbs[row][i] = static_cast<float>(static_cast<long double>(1 + wins(row, i)) / N);
}

void StoreExceedenceWins(const TExcCounts& wins, TMatrix& ExcProbs) {
    for (int row = 1; row <= 3; ++row)
        for (int32_t i = 1; i <= wins.Levels; ++i) ExcProbs[row][i] = static_cast<float>(wins(row, i));
}
