/*
 * Reference versions of the statistics computed over relabellings of subjects, written to be
 * compared exactly with the engines: paired and independent t with variance shrinkage,
 * correlations against permuted regressors, and paired and independent log ratios. TPlainCourse
 * runs one of them over the observed labelling and then each relabelling. From those runs it
 * builds the extreme-value distributions, exceedence probabilities, extreme p-values and
 * thresholds. The data are 1-indexed TMatrix values with subjects as rows and variables as
 * columns. Sums run in float over rows in order, while divisions and roots are done in long double
 * and rounded back to float.
 */
#pragma once
// The engines' statistics written the plain way, in the order the course
// prescribes (one labelling after the other, every variable in order, sums
// over subjects in row order, extended where the engines are extended), and
// the plain course over a given list of labellings. The engines must agree
// with these bit for bit.
#include <cmath>
#include <functional>
#include <vector>

#include "RandThresholds.h"
#include "uMatToolsDynSingle33.h"
#include "uMatToolsDynSingle33Stats.h"

using Labelling = std::vector<int32_t>;
using PlainStat = std::function<std::vector<float>(const Labelling&)>;

// keep[i-1] nonzero adds subject i's value and zero subtracts it, flipping its sign; Q, the sum of
// squares, does not depend on keep. Each variance is shrunk towards the mean variance vbar by the
// weight s, and a result of exactly 0 is replaced by 1. Example: n = 4, column 1, 2, 3, 4 all
// kept, s = 0: m = 2.5, Q = 30, var = 7.5 − 6.25 = 1.25, t = √3 · 2.5 / √1.25 ≈ 3.873.
inline std::vector<float> PlainPairedT(const TMatrix& d, float s, const Labelling& keep) {
    using E = long double;
    const int n = d.Rows, J = d.Cols;
    std::vector<E> v(J);
    std::vector<float> m(J), t(J);
    E sum = 0;
    for (int j = 1; j <= J; ++j) {
        float S = 0, Q = 0;
        for (int i = 1; i <= n; ++i) {
            S = keep[i - 1] ? S + d[i][j] : S - d[i][j];
            Q = static_cast<float>(static_cast<E>(Q) + static_cast<E>(d[i][j]) * d[i][j]);
        }
        m[j - 1] = static_cast<float>(static_cast<E>(S) / n);
        E var = static_cast<E>(Q) / n - static_cast<E>(m[j - 1]) * m[j - 1];
        // The bound works out to 4 · 2⁻²⁴ · Q, so a variance lost in float cancellation is set to
        // exactly 0 rather than left as rounding noise; for Q = 30 the cut is about 7.2e-6.
        if (var <= 4 * n * 0x1p-24L * Q / n) var = 0;
        v[j - 1] = var;
        sum += var;
    }
    const E vbar = sum / J;
    for (int j = 0; j < J; ++j) {
        E w = (1 - static_cast<E>(s)) * v[j] + static_cast<E>(s) * vbar;
        if (w == 0) w = 1;
        t[j] = static_cast<float>(std::sqrt(static_cast<E>(n - 1)) * m[j] / std::sqrt(w));
    }
    return t;
}

// g[i-1] is subject i's group: n1 counts the 1s, n2 counts every other entry, and the sums use
// group 2's slot. Each group's mean and population variance per variable go through the same float
// sums and cancellation cut as the paired t, except that the variance is rounded to float before
// the cut.
inline std::vector<float> PlainIndependentT(const TMatrix& d, float s, const Labelling& g) {
    using E = long double;
    const int n = d.Rows, J = d.Cols;
    int n1 = 0, n2 = 0;
    for (int c : g) (c == 1 ? n1 : n2)++;
    std::vector<float> m1(J), m2(J), v1(J), v2(J), t(J);
    E s1 = 0, s2 = 0;
    for (int j = 1; j <= J; ++j) {
        float S[3] = {0, 0, 0}, Q[3] = {0, 0, 0};
        for (int i = 1; i <= n; ++i) {
            const int c = g[i - 1];
            S[c] = S[c] + d[i][j];
            Q[c] = static_cast<float>(static_cast<E>(Q[c]) + static_cast<E>(d[i][j]) * d[i][j]);
        }
        auto var = [&](int c, int nc, float& m) {
            m = static_cast<float>(static_cast<E>(S[c]) / nc);
            float v = static_cast<float>(static_cast<E>(Q[c]) / nc - static_cast<E>(m) * m);
            if (v <= 4 * nc * 0x1p-24L * Q[c] / nc) v = 0;
            return v;
        };
        v1[j - 1] = var(1, n1, m1[j - 1]);
        v2[j - 1] = var(2, n2, m2[j - 1]);
        s1 += v1[j - 1];
        s2 += v2[j - 1];
    }
    const E vb1 = s1 / J, vb2 = s2 / J, ss = s;
    for (int j = 0; j < J; ++j) {
        E D = ((1 - ss) * v1[j] + ss * vb1) / n1 + ((1 - ss) * v2[j] + ss * vb2) / n2;
        // D sums each group's shrunk variance divided by its size; when it is at or below 1e-15,
        // setting it to 1 makes t the plain difference of means.
        if (D <= 1e-15L) D = 1;
        t[j] = static_cast<float>((static_cast<E>(m1[j]) - m2[j]) / std::sqrt(D));
    }
    return t;
}

// Correlations of the rows in range (k = first..last, then j), subject i's
// data paired with subject p(i)'s independent variables.
inline std::vector<float> PlainRegressionR(const TMatrix& Y, const TMatrix& X, int first, int last,
                                           const Labelling& p) {
    using E = long double;
    const int n = Y.Rows, J = Y.Cols;
    // Mean and population variance over all n subjects, accumulated in long double and stored as
    // float; a variance that is not positive, NaN included, becomes 1 so the root below stays
    // finite.
    auto meanVar = [n](auto value, float& mean, float& var) {
        E s = 0, ss = 0;
        for (int i = 1; i <= n; ++i) {
            const E x = value(i);
            s += x;
            ss += x * x;
        }
        const E m = s / n;
        mean = static_cast<float>(m);
        var = static_cast<float>(ss / n - m * m);
        if (!(var > 0)) var = 1;
    };
    std::vector<float> r;
    // X's mean and variance are taken over rows in order, which the permutation p does not change;
    // only the cross sum pairs Y row i with X row p(i). The result holds (last − first + 1) · J
    // values, all of variable k before k + 1.
    for (int k = first; k <= last; ++k) {
        float xb, vx;
        meanVar([&](int i) { return X[i][k]; }, xb, vx);
        for (int j = 1; j <= J; ++j) {
            float yb, vy;
            meanVar([&](int i) { return Y[i][j]; }, yb, vy);
            E c = 0;
            for (int i = 1; i <= n; ++i) c += static_cast<E>(X[p[i - 1]][k]) * Y[i][j];
            // Population covariance, E[XY] − E[X]E[Y], using the float-rounded means.
            c = c / n - static_cast<E>(xb) * yb;
            r.push_back(static_cast<float>(c / std::sqrt(static_cast<E>(vx) * vy)));
        }
    }
    return r;
}

// keep[i-1] nonzero puts subject i's A into SA and B into SB, and zero swaps them; each variable
// gives log(SA/SB), so SA = 6 and SB = 3 give log 2 ≈ 0.693.
inline std::vector<float> PlainPairedLogRatio(const TMatrix& A, const TMatrix& B, const Labelling& keep) {
    std::vector<float> L;
    for (int j = 1; j <= A.Cols; ++j) {
        float SA = 0, SB = 0;
        for (int i = 1; i <= A.Rows; ++i) {
            SA = SA + (keep[i - 1] ? A[i][j] : B[i][j]);
            SB = SB + (keep[i - 1] ? B[i][j] : A[i][j]);
        }
        L.push_back(static_cast<float>(std::log(static_cast<long double>(SA) / SB)));
    }
    return L;
}

// Group 1 against the rest: the log of the ratio of the two group means per variable; sums 6 over
// 2 subjects and 4 over 4 subjects give log(3/1) ≈ 1.099.
inline std::vector<float> PlainIndependentLogRatio(const TMatrix& d, const Labelling& g) {
    int n1 = 0, n2 = 0;
    for (int c : g) (c == 1 ? n1 : n2)++;
    std::vector<float> L;
    for (int j = 1; j <= d.Cols; ++j) {
        float S1 = 0, S2 = 0;
        for (int i = 1; i <= d.Rows; ++i) (g[i - 1] == 1 ? S1 : S2) = (g[i - 1] == 1 ? S1 : S2) + d[i][j];
        L.push_back(static_cast<float>(std::log((static_cast<long double>(S1) / n1) / (static_cast<long double>(S2) / n2))));
    }
    return L;
}

// The plain course: the observed labelling, then each relabelling in turn.
struct TPlainCourse {
    std::vector<float> observed;
    // Entry 1 holds the observed labelling's extremes and entries 2..N the relabellings', until
    // the sorts below mix them.
    TVector MaxDist, MinDist, AbsDist;  // sorted descending
    TRandResult result;
    TMatrix ExcThresholds, ExcProbs;

    // N = relabellings + 1 runs; stat is called once per labelling, in order, and everything is
    // computed here.
    TPlainCourse(const PlainStat& stat, const Labelling& obs, const std::vector<Labelling>& relabellings, int levels,
                 bool correlations) {
        observed = stat(obs);
        const int N = static_cast<int>(relabellings.size()) + 1;
        for (TVector* v : {&MaxDist, &MinDist, &AbsDist}) AllocVector(N, *v);
        // Starting values are ±2 for correlations, outside the range [−1, 1], and ±1e20 otherwise,
        // so any value replaces them and an empty statistic leaves them as they are.
        auto extremes = [correlations](const std::vector<float>& x, float& a, float& b, float& c) {
            a = correlations ? -2 : -1e20f;
            b = correlations ? 2 : 1e20f;
            c = correlations ? -2 : -1e20f;
            for (float v : x) {
                if (v > a) a = v;
                if (v < b) b = v;
                if (std::fabs(v) > c) c = std::fabs(v);
            }
        };
        extremes(observed, MaxDist[1], MinDist[1], AbsDist[1]);
        const float mx = MaxDist[1], mn = MinDist[1], ab = AbsDist[1];
        AllocMatrix(3, levels, ExcThresholds);
        AllocMatrix(3, levels, ExcProbs);
        // The level thresholds come from the observed extremes alone and are then used to count
        // every relabelling.
        MakeExceedenceThresholds(levels, mx, mn, ab, ExcThresholds, ExcProbs);
        // Counts are laid out as three blocks of levels: values ≥ the row 1 threshold, values ≤
        // the row 2 threshold, and |value| ≥ the row 3 threshold.
        auto counts = [&](const std::vector<float>& x) {
            std::vector<int64_t> c(3 * levels, 0);
            for (float v : x)
                for (int i = 1; i <= levels; ++i) {
                    c[i - 1] += v >= ExcThresholds[1][i];
                    c[levels + i - 1] += v <= ExcThresholds[2][i];
                    c[2 * levels + i - 1] += std::fabs(v) >= ExcThresholds[3][i];
                }
            return c;
        };
        const auto U = counts(observed);
        std::vector<int64_t> wins(3 * levels, 0);
        for (int r = 2; r <= N; ++r) {
            const auto x = stat(relabellings[r - 2]);
            extremes(x, MaxDist[r], MinDist[r], AbsDist[r]);
            const auto V = counts(x);
            // A relabelling wins a level when its count reaches the observed count; ties win.
            for (size_t q = 0; q < wins.size(); ++q) wins[q] += V[q] >= U[q];
        }
        for (int row = 1; row <= 3; ++row)
            for (int i = 1; i <= levels; ++i)
                ExcProbs[row][i] = static_cast<float>(static_cast<long double>(1 + wins[(row - 1) * levels + i - 1]) / N);
        SortDescending(MaxDist);
        SortDescending(MinDist);
        SortDescending(AbsDist);
        // After sorting, the observed extreme is one of the N entries and meets its own test, so
        // each extreme p is at least 1/N.
        int above = 0, below = 0, absAbove = 0;
        for (int r = 1; r <= N; ++r) {
            above += MaxDist[r] >= mx;
            below += MinDist[r] <= mn;
            absAbove += AbsDist[r] >= ab;
        }
        result.ExtremePMax = static_cast<float>(static_cast<long double>(above) / N);
        result.ExtremePMin = static_cast<float>(static_cast<long double>(below) / N);
        result.ExtremePAbs = static_cast<float>(static_cast<long double>(absAbove) / N);
        // The threshold step reads positions in the distributions, so it must come after the
        // descending sorts.
        RandThresholdStep(MaxDist, MinDist, AbsDist, result);
    }
};
