#pragma once
// Resampling of multichannel signals to another sampling rate with natural
// cubic splines.
#include <cstdint>

#include "uMatToolsDynSingle33.h"

class TProgress;

// Second derivatives Y2 of the natural cubic spline through (X[i], Y[i]),
// i = 1..n (n = X.Count); U is work space of n values.
void SplineSecondDerivs(const TVector& X, const TVector& Y, TVector& Y2, TVector& U);
// The spline value at X; Ok is false (Y untouched) when the two knots around
// X coincide.
void SplineInterp(const TVector& XA, const TVector& YA, const TVector& Y2A, float X, float& Y, bool& Ok);
// OutM[1..NOut][1..NCh] := the channels of InM[1..NIn][1..NCh] resampled
// from fsIn to fsOut (OutM allocated by the caller). The first output sample
// falls on the first input sample. Throws StmxError with
// "Resampling parameters imply extrapolation. Aborting!" when the last output
// time lies after the last input time, and "Can't resample correctly.
// Aborting!" when two knots coincide.
// The channels are resampled on Workers cores (0: ResampleWorkers of the
// memory the program may take); with a Progress the job's events run on the
// calling thread meanwhile.
void ResampleSignals(int32_t NIn, int32_t NOut, int32_t NCh, float fsIn, float fsOut, const TMatrix& InM, TMatrix& OutM,
                     TProgress* Progress = nullptr, int Workers = 0);
// What ResampleSignals takes beside its two matrices: the knots, shared, and
// on each worker one channel and the spline's two work vectors, NIn values
// each.
inline long double ResampleSharedBytes(int32_t NIn) { return 1.0L * NIn * sizeof(float); }
inline long double ResampleWorkerBytes(int32_t NIn) { return 3.0L * NIn * sizeof(float); }
// Its workers for NCh channels: as many cores as a quarter of Room (the
// memory it may take beside what the job holds) holds the work of, one at
// least, no more than the channels.
int ResampleWorkers(int32_t NIn, int32_t NCh, long double Room);
