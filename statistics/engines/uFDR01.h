#pragma once
// False discovery rate: step-up adjusted p values (Benjamini-Hochberg, or
// Benjamini-Yekutieli for possibly correlated tests) and the signed maps the
// result writers save beside a statistic. The program keeps FdrOn false; the
// routines are complete for the switch on.
#include <cstdint>

#include "uMatToolsDynSingle33.h"

// Compute and write the FDR maps.
extern bool FdrOn;
// Tests taken as quasi-independent (else possibly correlated).
extern bool FdrIndependent;
// The signed one- and two-tailed maps of the last computation; the map
// routines allocate them, the result writers release them.
extern TVector FdrP1Tailed;
extern TVector FdrP2Tailed;

// Replaces p by its adjusted values with the factor c (c = m: Benjamini-
// Hochberg; c = m(1 + 1/2 + ... + 1/m): Benjamini-Yekutieli). idx receives
// the ascending order of p.
void FdrAdjust(TVector& p, TIntVector& idx, long double c);
// Maps of a t statistic with df degrees of freedom: p1 = ±(1 - the smaller
// adjusted one-tailed p), p2 = ±(1 - the adjusted two-tailed p), signed as t
// (0 counts as negative). p1 and p2 are (re)allocated.
void FdrMapsT(bool independent, int32_t df, const TVector& t, TVector& p1, TVector& p2);
// The same for the logarithm of an F ratio with (df1, df2).
void FdrMapsLogF(bool independent, int32_t df1, int32_t df2, const TVector& L, TVector& p1, TVector& p2);
