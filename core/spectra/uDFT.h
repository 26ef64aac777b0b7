#pragma once
// In-place radix-2 complex FFT on single-precision arrays, its inverse, and
// the conversions between FFT bins and frequencies.
//
// Bin b (1-based) of an N-point transform at sampling rate fs is the
// frequency (b - 1)*fs/N; bin N/2 + 1 is the Nyquist bin; bins b and
// N + 2 - b (2 <= b <= N/2) are mirror images. The forward transform is
// X(b) = sum_t x_t exp(-2 pi i (b-1)(t-1)/N), unscaled; the inverse is
// scaled by 1/N.
#include <cstdint>
#include <vector>

#include "uMatToolsDynSingle33.h"

// True when N is 1, 2, 4, 8, ...
bool IsPowerOfTwo(int64_t N);
// The smallest power of two not below N (N >= 1); throws StmxError when it
// does not fit in 32 bits.
int32_t NextPowerOfTwo(int64_t N);

// Forward transform of the N values Re[0..N-1] + i*Im[0..N-1] in place.
// Throws DimensionError unless N is a power of two.
void Fft(int32_t N, float* Re, float* Im);

// The twiddle factors of every stage of an N-point transform, each the
// value the transform's recurrence gives it, so that transforms of many
// signals of one length share them with exactly the results of Fft.
struct TFftTwiddles {
    int32_t N = 0;
    std::vector<long double> Re, Im;  // stage of half-length h: entries h-1 .. 2h-2
};
void MakeFftTwiddles(int32_t N, TFftTwiddles& T);
// Fft with the twiddles of T (T.N must be N), the stages taken block by
// block (sequential memory): the same values as Fft.
void Fft(int32_t N, float* Re, float* Im, const TFftTwiddles& T);
// InverseFft with the twiddles of T.
void InverseFft(TVector& Re, TVector& Im, const TFftTwiddles& T);
// The same on two vectors (N = Re.Count; Im must have the same count).
void FftVectors(TVector& Re, TVector& Im);
// In-place inverse transform, scaled by 1/N.
void InverseFft(TVector& Re, TVector& Im);

float FreqOfBin(int32_t Bin, int32_t N, float fs);
int32_t BinOfFreq(int32_t N, float Freq, float fs);
int32_t NyquistBin(int32_t N);
float NyquistFreq(int32_t N, float fs);
