/*
 * Computes FDR-adjusted p maps and holds the process-wide FDR switches and result vectors. FdrMaps
 * turns each statistic into upper-tail and two-tailed p values through caller-supplied
 * distributions. It adjusts all three vectors with FdrAdjust and writes signed complements into p1
 * and p2.
 */
#include "uFDR01.h"

#include <cmath>

#include "Distr.h"
#include "uMatToolsDynSingle33Stats.h"

bool FdrOn = false;
bool FdrIndependent = true;
TVector FdrP1Tailed;
TVector FdrP2Tailed;

// The step-up adjustment works on the order given by idx, from largest to smallest, taking the
// minimum of c*p/i and the previous result, capped at 1. For example, with m = 3, c = 3 and sorted
// p values 0.01, 0.03, 0.04, the results are 0.04, then min(0.045, 0.04) = 0.04, then 0.03.
void FdrAdjust(TVector& p, TIntVector& idx, long double c) {
    const int32_t m = p.Count;
    // An empty vector leaves both p and idx untouched.
    if (m == 0) return;
    IndexSortAscending(p, idx);
    long double a = c * p[idx[m]] / m;
    if (a > 1) a = 1;
    p[idx[m]] = static_cast<float>(a);
    for (int32_t i = m - 1; i >= 1; --i) {
        long double b = c * p[idx[i]] / i;
        if (b > 1) b = 1;
        if (b > a) b = a;
        p[idx[i]] = static_cast<float>(b);
        a = b;
    }
}

namespace {

// Shared course of the two map routines: upper tail e_i of each value, its
// two-tailed p, adjustment, and the signed complements.
template <typename UpperTail, typename TwoTailed>
void FdrMaps(bool independent, const TVector& stat, TVector& p1, TVector& p2, UpperTail upper, TwoTailed twoTailed) {
    const int32_t m = stat.Count;
    TIntVector idx;
    TVector U, L;
    AllocIntVector(m, idx);
    AllocVector(m, U);
    AllocVector(m, L);
    // p1 and p2 are released and reallocated to the statistic's length, so any earlier maps are
    // replaced.
    FreeVector(p1);
    FreeVector(p2);
    AllocVector(m, p1);
    AllocVector(m, p2);
    for (int32_t i = 1; i <= m; ++i) {
        const long double e = upper(stat[i]);
        U[i] = static_cast<float>(e);
        L[i] = static_cast<float>(1 - e);
        p2[i] = static_cast<float>(twoTailed(stat[i], e));
    }
    // The Benjamini-Yekutieli factor multiplies m by the harmonic sum; for example, m = 3 gives 3
    // * 1.833 = 5.5.
    long double c = m;
    if (!independent) {
        long double h = 0;
        for (int32_t i = 1; i <= m; ++i) h += 1.0L / i;
        c = m * h;
    }
    // idx is shared between the calls, and each call re-sorts it for its own vector.
    FdrAdjust(p2, idx, c);
    FdrAdjust(U, idx, c);
    FdrAdjust(L, idx, c);
    for (int32_t i = 1; i <= m; ++i) {
        p2[i] = 1 - p2[i];
        U[i] = 1 - U[i];
        L[i] = 1 - L[i];
        // x is the larger complement, which comes from the smaller adjusted one-tailed p.
        const float x = U[i] > L[i] ? U[i] : L[i];
        if (stat[i] > 0) {
            p1[i] = x;
        } else {
            p1[i] = -x;
            p2[i] = -p2[i];
        }
    }
}

}  // namespace

// For t, the two-tailed p is 2e when t is positive and 2(1 - e) otherwise, where e is the upper
// tail.
void FdrMapsT(bool independent, int32_t df, const TVector& t, TVector& p1, TVector& p2) {
    FdrMaps(
        independent, t, p1, p2, [df](float x) { return TProbUpper(df, x); },
        [](float x, long double e) { return x > 0 ? 2 * e : 2 * (1 - e); });
}

// The log F statistic is exponentiated before the F upper tail is taken. The two-tailed p doubles
// whichever tail is smaller.
void FdrMapsLogF(bool independent, int32_t df1, int32_t df2, const TVector& L, TVector& p1, TVector& p2) {
    FdrMaps(
        independent, L, p1, p2, [df1, df2](float x) { return FProbUpper(df1, df2, std::exp(static_cast<long double>(x))); },
        [](float, long double f) { return f < 0.5L ? 2 * f : 2 * (1 - f); });
}
