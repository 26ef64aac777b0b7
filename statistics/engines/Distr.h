#pragma once
// Parametric tail probabilities with whole-number degrees of freedom, all in
// extended precision: ln Γ of half-integers, the regularised incomplete beta
// function with half-integer parameters, and the upper tails of the F and
// Student t distributions.

// ln Γ(n/2); 0 for n <= 0.
long double LnGammaHalf(int n);
// I_x(a/2, b/2) by its power series (meant for a + b < 41).
long double IncBetaSmallDf(int a, int b, long double x);
// The regularised incomplete beta function I_x(a/2, b/2).
long double IncBetaHalf(int a, int b, long double x);
// P(X > F) for X with the F distribution (df1, df2).
long double FProbUpper(int df1, int df2, long double F);
// P(T > t) for Student's t with n degrees of freedom.
long double TProbUpper(int n, long double t);
