/*
 * Computes ln Gamma, the regularised lower incomplete gamma P(a, x) and the chi-square upper tail
 * 1 - P from it. The quiet evaluations do the work and only return whether they converged. The
 * public wrappers either warn the user at once, or hand back a Pause code that ShowChiSquarePause
 * reports later. P comes from the series when X < A + 1, else as 1 minus the continued fraction's
 * Q.
 */
#include "uChi2Prob.h"

#include <cmath>

#include "StmxErrors.h"
#include "UserInterface.h"

namespace {
constexpr int MaxIterations = 1000;
// Relative stop: a series term, or a change between convergents, smaller than Eps times the value
// ends the loop.
constexpr long double Eps = 3e-7L;
}  // namespace

long double LnGamma(long double X) {
    const long double y = X - 1;
    long double t = y + 5.5L;
    t = (y + 0.5L) * std::log(t) - t;
    long double s = 76.18009173L / (y + 1);
    s = s + 1;
    s = s - 86.50532033L / (y + 2);
    s = s + 24.01409822L / (y + 3);
    s = s - 1.231739516L / (y + 4);
    s = s + 0.00120858003L / (y + 5);
    s = s - 0.00000536382L / (y + 6);
    return t + std::log(2.50662827465L * s);
}

namespace {
const char* const SeriesPause = "pause in GSER - a too large, itmax too small";
const char* const ContFracPause = "pause in GCF - a too large, itmax too small";

// The two evaluations without their message: false when they did not
// converge.
bool QuietGammaSeries(long double A, long double X, long double& Result, long double& LnGammaA) {
    LnGammaA = LnGamma(A);
    long double ap = A;
    // Each term is the previous one times X/(A+n), so no power or factorial is formed; the sum is
    // scaled by exp(A ln X - X - lnGamma(A)) to give P.
    long double sum = 1 / A;
    long double del = sum;
    bool converged = false;
    for (int n = 1; n <= MaxIterations; ++n) {
        ap = ap + 1;
        del = del * X / ap;
        sum = sum + del;
        if (std::fabs(del) < std::fabs(sum) * Eps) {
            converged = true;
            break;
        }
    }
    Result = sum * std::exp(A * std::log(X) - X - LnGammaA);
    return converged;
}

bool QuietGammaContFrac(long double A, long double X, long double& Result, long double& LnGammaA) {
    LnGammaA = LnGamma(A);
    long double gold = 0, g = 0, a0 = 1, a1 = X, b0 = 0, b1 = 1, fac = 1;
    bool converged = false;
    for (int n = 1; n <= MaxIterations; ++n) {
        const long double an = n;
        const long double ana = an - A;
        // Successive convergents' numerators and denominators, rescaled by fac = 1/a1 so they
        // cannot grow without bound; g = b1/a1 is the current convergent.
        a0 = (a0 * ana + a1) * fac;
        b0 = (b0 * ana + b1) * fac;
        const long double anf = an * fac;
        a1 = X * a0 + anf * a1;
        b1 = X * b0 + anf * b1;
        // With a1 zero nothing is rescaled and convergence is not tested on that step.
        if (a1 != 0) {
            fac = 1 / a1;
            g = b1 * fac;
            if (std::fabs((g - gold) / g) < Eps) {
                converged = true;
                break;
            }
            gold = g;
        }
    }
    Result = std::exp(A * std::log(X) - X - LnGammaA) * g;
    return converged;
}

long double QuietGammaP(long double A, long double X, int& Pause) {
    Pause = 0;
    // X <= 0 returns 0 before A is checked, so A <= 0 then throws nothing.
    if (!(X > 0)) return 0;  // also NaN
    if (A <= 0) throw StmxError("Non-positive DFs. Can't compute Chi^2. Aborting.");
    long double result, lnGammaA;
    // Example: A = 2 (Df 4) with X = 2.5 takes the series; X = 3 takes the continued fraction.
    if (X < A + 1) {
        if (!QuietGammaSeries(A, X, result, lnGammaA)) Pause = 1;
        return result;
    }
    if (!QuietGammaContFrac(A, X, result, lnGammaA)) Pause = 2;
    return 1 - result;
}
}  // namespace

void GammaSeries(long double A, long double X, long double& Result, long double& LnGammaA) {
    if (!QuietGammaSeries(A, X, Result, LnGammaA)) ShowWarning(SeriesPause);
}

void GammaContFrac(long double A, long double X, long double& Result, long double& LnGammaA) {
    if (!QuietGammaContFrac(A, X, Result, LnGammaA)) ShowWarning(ContFracPause);
}

long double GammaP(long double A, long double X) {
    int pause;
    const long double p = QuietGammaP(A, X, pause);
    // The value is returned even when it did not converge, after the warning.
    ShowChiSquarePause(pause);
    return p;
}

long double ChiSquareProb(int32_t Df, long double X) {
    const long double a = static_cast<long double>(Df) / 2;
    // Halved in long double, so an odd Df gives a half-integer: Df 3 gives a = 1.5.
    return 1 - GammaP(a, X);
}

long double ChiSquareProbQuiet(int32_t Df, long double X, int& Pause) {
    const long double a = static_cast<long double>(Df) / 2;
    return 1 - QuietGammaP(a, X, Pause);
}

void ShowChiSquarePause(int Pause) {
    // Pause 0, or any other value, shows nothing.
    if (Pause == 1) ShowWarning(SeriesPause);
    if (Pause == 2) ShowWarning(ContFracPause);
}
