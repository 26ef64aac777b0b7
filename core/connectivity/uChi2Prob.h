#pragma once
// The logarithm of the gamma function, the regularised lower incomplete
// gamma function P(a, x) and the chi-square upper-tail probability of the
// connectivity outputs. Extended precision throughout; no state.
#include <cstdint>

// ln Gamma(X) for X > 0 (Lanczos, six terms; about 1e-10 for X >= 0.5).
long double LnGamma(long double X);
// Result := P(A, X) by the power series; LnGammaA := LnGamma(A). When 1000
// terms do not converge the user is told and the partial sum is used.
void GammaSeries(long double A, long double X, long double& Result, long double& LnGammaA);
// Result := Q(A, X) = 1 - P(A, X) by the continued fraction; LnGammaA :=
// LnGamma(A). When 1000 iterations do not converge the user is told and the
// last value is used.
void GammaContFrac(long double A, long double X, long double& Result, long double& LnGammaA);
// P(A, X): 0 for X <= 0 or not a number; A <= 0 ends the job with
// "Non-positive DFs. Can't compute Chi^2. Aborting.".
long double GammaP(long double A, long double X);
// 1 - P(Df/2, X): the upper tail of a chi-square variable with Df degrees of
// freedom at 2*X.
long double ChiSquareProb(int32_t Df, long double X);
// The same without telling the user, for worker threads: Pause := 0, or 1
// (series) or 2 (continued fraction) when that evaluation did not converge;
// ShowChiSquarePause(Pause), on the thread of the user interface, then tells
// what ChiSquareProb would have told.
long double ChiSquareProbQuiet(int32_t Df, long double X, int& Pause);
void ShowChiSquarePause(int Pause);
