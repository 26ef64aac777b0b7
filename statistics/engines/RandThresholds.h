#pragma once
// From the three randomisation distributions of a test (the maximum, the
// minimum and the maximum absolute value of the statistic over all
// variables, one value per labelling, the observed labelling first) to the
// corrected thresholds and extreme probabilities, and the exceedence tests
// of the full engines.
#include <cstdint>
#include <vector>

#include "uMatToolsDynSingle33.h"

// The twelve results of a randomisation test, in the order of the tables.
struct TRandResult {
    float ThrMax01 = 0, ThrMax05 = 0, ThrMax10 = 0, ExtremePMax = 0;
    float ThrMin01 = 0, ThrMin05 = 0, ThrMin10 = 0, ExtremePMin = 0;
    float ThrAbs01 = 0, ThrAbs05 = 0, ThrAbs10 = 0, ExtremePAbs = 0;
};

// max, min, absMax of n values; an empty set leaves -1e20, +1e20, -1e20.
void StatExtremes(const float* x, int64_t n, float& max, float& min, float& absMax);
void StatExtremes(const TVector& stat, float& max, float& min, float& absMax);

// Extreme probabilities from the distributions sorted descending; ties count,
// the observed labelling included: #{MaxDist >= max}/N, #{MinDist <= min}/N,
// #{AbsDist >= absMax}/N.
void ExtremePValues(const TVector& MaxDist, const TVector& MinDist, const TVector& AbsDist, float max, float min,
                    float absMax, TRandResult& r);
// The nine thresholds from the sorted distributions (N = their count):
// i = Round(N p) (at least 1) picks MaxDist[i] and AbsDist[i],
// i' = Round(N (1 - p)) picks MinDist[i'], for p = 0.01, 0.05, 0.10.
void RandThresholdStep(const TVector& MaxDist, const TVector& MinDist, const TVector& AbsDist, TRandResult& r);
// The indices of the threshold step for one p (as 0.01L, 0.05L, 0.10L) and
// its complement (0.99L, 0.95L, 0.90L).
int64_t ThresholdIndex(int64_t N, long double p);
int64_t ThresholdIndexMin(int64_t N, long double oneMinusP);

// Exceedence levels: ExcThresholds[1][i] = i max/k, [2][i] = i min/k,
// [3][i] = i absMax/k; ExcProbs := 0.
void MakeExceedenceThresholds(int32_t k, float max, float min, float absMax, TMatrix& ExcThresholds,
                              TMatrix& ExcProbs);

// Counts per row (1: x >= level, 2: x <= level, 3: |x| >= level) and level:
// a value on a level counts, so the observed extreme counts at level k.
struct TExcCounts {
    int32_t Levels = 0;
    std::vector<int64_t> C;  // 3 x Levels, row-major
    void Reset(int32_t levels) {
        Levels = levels;
        C.assign(3 * static_cast<size_t>(levels), 0);
    }
    int64_t& operator()(int row, int level) { return C[static_cast<size_t>((row - 1) * Levels + level - 1)]; }
    int64_t operator()(int row, int level) const { return C[static_cast<size_t>((row - 1) * Levels + level - 1)]; }
};

// Adds the counts of n statistic values to counts (which Reset clears).
void AddExceedences(const TMatrix& ExcThresholds, const float* x, int64_t n, TExcCounts& counts);
// counts := the counts of the statistic.
void CountExceedences(const TMatrix& ExcThresholds, const TVector& stat, TExcCounts& counts);
// counts := the counts over rows first..last of a correlation matrix.
void CountExceedencesRegr(const TMatrix& ExcThresholds, const TMatrix& corr, int32_t first, int32_t last,
                          TExcCounts& counts);
// wins += 1 where V >= U: a relabelling with as many values beyond a level
// as the observed data counts, as ties count in the extreme probabilities.
void CountExceedenceWins(const TExcCounts& U, const TExcCounts& V, TExcCounts& wins);
// ExcProbs := (1 + wins)/N: the observed labelling counts itself, so each
// probability is #{labellings r = 1..N with V_r >= U}/N, never below 1/N.
void ScaleExceedenceProbs(int64_t N, const TExcCounts& wins, TMatrix& ExcProbs);
// ExcProbs := the unscaled wins (what a stopped engine leaves).
void StoreExceedenceWins(const TExcCounts& wins, TMatrix& ExcProbs);
