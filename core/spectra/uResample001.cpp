/*
 * Resamples every channel with a natural cubic spline. SplineSecondDerivs solves the tridiagonal
 * system for the second derivatives at the knots, and SplineInterp evaluates the spline by
 * bisecting for the two knots around a time. ResampleSignals builds the shared knot times
 * (i-1)/fsIn and refuses outputs after the last input time. It then splits the channels among
 * workers, each with its own y, y2 and u vectors; output channel c depends on input channel c
 * alone.
 */
#include "uResample001.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "MemoryBudget.h"
#include "Progress.h"
#include "StmxErrors.h"
#include "uTmxParallel.h"

void SplineSecondDerivs(const TVector& X, const TVector& Y, TVector& Y2, TVector& U) {
    const int32_t n = X.Count;
    if (n < 1 || Y.Count != n || Y2.Count != n || U.Count != n) throw DimensionError("SplineSecondDerivs");
    // Natural end conditions make the second derivative zero at both ends.
    Y2[1] = 0;
    U[1] = 0;
    // Forward elimination: Y2[i] temporarily holds the elimination factor and U the reduced
    // right-hand side, and the back-substitution below turns them into the derivatives. With n <=
    // 2 every Y2 ends up zero, so the spline is linear.
    for (int32_t i = 2; i <= n - 1; ++i) {
        const long double sig =
            (static_cast<long double>(X[i]) - X[i - 1]) / (static_cast<long double>(X[i + 1]) - X[i - 1]);
        const long double p = sig * Y2[i - 1] + 2;
        Y2[i] = static_cast<float>((sig - 1) / p);
        const long double u = (static_cast<long double>(Y[i + 1]) - Y[i]) / (static_cast<long double>(X[i + 1]) - X[i]) -
                              (static_cast<long double>(Y[i]) - Y[i - 1]) / (static_cast<long double>(X[i]) - X[i - 1]);
        U[i] = static_cast<float>((6 * u / (static_cast<long double>(X[i + 1]) - X[i - 1]) - sig * U[i - 1]) / p);
    }
    Y2[n] = 0;
    for (int32_t k = n - 1; k >= 1; --k) Y2[k] = static_cast<float>(static_cast<long double>(Y2[k]) * Y2[k + 1] + U[k]);
}

void SplineInterp(const TVector& XA, const TVector& YA, const TVector& Y2A, float X, float& Y, bool& Ok) {
    const int32_t n = XA.Count;
    if (n < 1 || YA.Count != n || Y2A.Count != n) throw DimensionError("SplineInterp");
    Ok = true;
    // Bisection keeps XA[klo] <= X < XA[khi] for X inside the knots; an X past the last knot uses
    // the last interval.
    int32_t klo = 1, khi = n;
    while (khi - klo > 1) {
        const int32_t k = (khi + klo) / 2;
        if (XA[k] > X)
            khi = k;
        else
            klo = k;
    }
    const long double h = static_cast<long double>(XA[khi]) - XA[klo];
    // Coinciding knots would make h zero and the weights divide by zero.
    if (h == 0) {
        Ok = false;
        return;
    }
    // a and b are the linear weights of the two knots, and a + b = 1.
    const long double a = (XA[khi] - static_cast<long double>(X)) / h;
    const long double b = (X - static_cast<long double>(XA[klo])) / h;
    Y = static_cast<float>(a * YA[klo] + b * YA[khi] +
                           ((a * a * a - a) * Y2A[klo] + (b * b * b - b) * Y2A[khi]) * h * h / 6);
}

int ResampleWorkers(int32_t NIn, int32_t NCh, long double Room) { return ThreadsFitting(ResampleWorkerBytes(NIn), Room, NCh); }

void ResampleSignals(int32_t NIn, int32_t NOut, int32_t NCh, float fsIn, float fsOut, const TMatrix& InM, TMatrix& OutM,
                     TProgress* Progress, int Workers) {
    if (NIn < 1 || NOut < 1 || NCh < 0 || InM.Rows < NIn || InM.Cols < NCh || OutM.Rows < NOut ||
        OutM.Cols < NCh || !(fsIn > 0) || !(fsOut > 0))
        throw DimensionError("ResampleSignals");
    // Durations are measured from the first sample. NIn = 1000 at 500 Hz spans 1.998 s, and NOut =
    // 250 at 125 Hz spans 1.992 s, which is accepted.
    const long double durIn = (static_cast<long double>(NIn) - 1) / fsIn;
    const long double durOut = (static_cast<long double>(NOut) - 1) / fsOut;
    if (durOut > durIn) throw StmxError("Resampling parameters imply extrapolation. Aborting!");
    TVector x;
    AllocVector(NIn, x);
    for (int32_t i = 1; i <= NIn; ++i) x[i] = static_cast<float>((static_cast<long double>(i) - 1) / fsIn);
    // The channels are independent: they are resampled on all cores (each
    // with its own channel and spline work, the knots shared), with exactly
    // the values of one channel after the other. The job's events run
    // meanwhile.
    std::unique_ptr<TEventsScope> events;
    if (Progress) events = std::make_unique<TEventsScope>(*Progress);
    // Workers are clamped to 1..max(NCh, 1). The range size is ceil(NCh/workers): 10 channels on 4
    // workers gives ranges of 3.
    const int64_t workers = std::clamp<int64_t>(
        Workers > 0 ? Workers : ResampleWorkers(NIn, NCh, static_cast<long double>(AllowedMemoryBytes())), 1,
        std::max(NCh, 1));
    ParallelRanges(NCh, (NCh + workers - 1) / workers, [&](int64_t c0, int64_t c1) {
        // Each range allocates its own work vectors, and only the knots x are shared across
        // threads.
        TVector y, y2, u;
        AllocVector(NIn, y);
        AllocVector(NIn, y2);
        AllocVector(NIn, u);
        for (int64_t ch = c0; ch < c1; ++ch) {
            const int32_t c = static_cast<int32_t>(ch) + 1;
            for (int32_t i = 1; i <= NIn; ++i) y[i] = InM[i][c];
            SplineSecondDerivs(x, y, y2, u);
            for (int32_t i = 1; i <= NOut; ++i) {
                bool ok;
                SplineInterp(x, y, y2, static_cast<float>((static_cast<long double>(i) - 1) / fsOut), OutM[i][c], ok);
                if (!ok) throw StmxError("Can't resample correctly. Aborting!");
            }
        }
    });
}
