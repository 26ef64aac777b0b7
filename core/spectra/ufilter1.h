#pragma once
// Zero-phase band-pass filtering by zeroing FFT bins: the response is 1 for
// the bins of Low..High (and their mirrors) and 0 elsewhere, with no taper.
#include <cstdint>

#include "uMatToolsDynSingle33.h"

class TProgress;

// Filters the first N values of V (V holds exactly N2 >= N values, N2 a power of
// two) in place; the tail V[N+1..N2] is padding (the mean of V[1..N]).
void BandPassFilter(int32_t N, int32_t N2, TVector& V, float fs, float Low, float High);
// Filters every column of M (time frames x channels). Low below 0 becomes 0
// and High above the Nyquist frequency of the padded length becomes that
// frequency; both are handed back. The columns are filtered on all cores
// (the values of one column after the other); with a Progress the job's
// events run meanwhile.
void FilterEegMatrix(TMatrix& M, float& fs, float& Low, float& High, TProgress* Progress = nullptr);
// The same for the first Cols columns only (the others are left as they are),
// on Workers cores (0: FilterWorkers of the memory the program may take).
void FilterEegMatrix(TMatrix& M, int32_t Cols, float& fs, float& Low, float& High, TProgress* Progress = nullptr,
                     int Workers = 0);
// What FilterEegMatrix takes beside a matrix of Rows time frames: the
// twiddles of the padded length, shared, and two work vectors on each of its
// workers.
long double FilterSharedBytes(int32_t Rows);
long double FilterWorkerBytes(int32_t Rows);
// Its workers for Cols columns: as many cores as a quarter of Room (the
// memory it may take beside what the job holds) holds the work of, one at
// least, no more than the columns.
int FilterWorkers(int32_t Rows, int32_t Cols, long double Room);
