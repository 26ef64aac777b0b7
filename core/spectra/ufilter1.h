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
// The same for the first Cols columns only (the others are left as they are).
void FilterEegMatrix(TMatrix& M, int32_t Cols, float& fs, float& Low, float& High, TProgress* Progress = nullptr);
// The least FilterEegMatrix takes beside a matrix of Rows time frames: the
// twiddles of the padded length and one core's two work vectors (it takes
// more cores only as the memory left allows).
long double FilterEegLeastBytes(int32_t Rows);
