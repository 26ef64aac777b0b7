/*
 * Computes upper tail probabilities of the F and Student t distributions through the regularised
 * incomplete beta function I_x(a/2, b/2). Its parameters are kept as doubled integers, so
 * half-integer degrees of freedom stay exact. LnGammaHalf supplies the log-gamma constants.
 * IncBetaHalf reflects x into the lower half, then sums a short alternating series
 * (IncBetaSmallDf) when a + b < 41, or otherwise a positive series starting from a first term
 * formed in log space.
 */
#include "Distr.h"

#include <cmath>
#include <utility>

namespace {
constexpr long double kPi = 3.141592653589793238462643383279502884L;
}

long double LnGammaHalf(int n) {
    const long double z = n / 2.0L;
    if (n > 500)
        return (z - 0.5L) * std::log(z) - z + 0.5L * std::log(2 * kPi) + 1 / (12 * z) - (1.0L / 360) / (z * z * z);
    int k = n;
    long double sum = 0;
    // Γ(z) = (z - 1)Γ(z - 1) is stepped down to Γ(1) = 1 or Γ(1/2) = √π; n = 3 adds ln 0.5, then
    // ln √π, giving ln(√π/2).
    while (k > 2) {
        k -= 2;
        sum += std::log(k / 2.0L);
    }
    if (k == 1) sum += 0.5L * std::log(kPi);
    return sum;
}

long double IncBetaSmallDf(int a, int b, long double x) {
    long double term =
        std::exp(LnGammaHalf(a + b) - LnGammaHalf(b) - LnGammaHalf(a + 2) + (a / 2.0L) * std::log(x));
    long double sum = 0;
    int i = 0;
    // With b even the term becomes 0 at i = b, so the sum is a finite polynomial.
    while (i < b || std::fabs(term) > 1e-20L) {
        sum += term;
        i += 2;
        term = -term * x * (b - i) * (a + i - 2) / i / (a + i);
    }
    return sum;
}

long double IncBetaHalf(int a, int b, long double x) {
    if (a == b && x == 0.5L) return 0.5L;
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    bool complemented = false;
    // I_x(p, q) = 1 - I_{1-x}(q, p), so the series always see x <= 0.5.
    if (x > 1 - x) {
        std::swap(a, b);
        x = 1 - x;
        complemented = true;
    }
    long double r;
    if (a + b < 41) {
        r = IncBetaSmallDf(a, b, x);
    } else {
        const long double L = (b / 2.0L - 1) * std::log(1 - x) + (a / 2.0L) * std::log(x) + LnGammaHalf(a + b) -
                              LnGammaHalf(a + 2) - LnGammaHalf(b);
        long double term = L > -1000 ? std::exp(L) : 0;
        const long double mode = static_cast<long double>(a) / (a + b);
        if (term < 1e-35L && x < mode) {
            r = 0;
        } else if (term < 1e-35L && x > mode) {
            r = 1;
        } else {
            long double sum = 0;
            int i = 0;
            while (std::fabs(term) > 1e-25L || x * (b - i) > (1 - x) * (a + i)) {
                sum += term;
                i += 2;
                term = term * x * (b - i) / (1 - x) / (a + i);
            }
            r = sum;
        }
    }
    if (complemented) r = 1 - r;
    return std::fabs(r);
}

long double FProbUpper(int df1, int df2, long double F) {
    return IncBetaHalf(df2, df1, df2 / (df2 + df1 * F));
}

long double TProbUpper(int n, long double t) {
    if (t == 0) return 0.5L;
    const long double b = IncBetaHalf(n, 1, n / (n + t * t)) / 2;
    return t > 0 ? b : 1 - b;
}
