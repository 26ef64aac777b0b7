/*
 * Implements the radix-2 transform declared in uDFT.h. BitReverse reorders the input, then stages
 * of half-length 1, 2, 4, ... combine pairs with butterflies, and their twiddles are advanced by
 * complex multiplication in long double. MakeFftTwiddles stores the twiddles that this recurrence
 * produces, so the overload taking a table gives the same values as the plain Fft while walking
 * memory block by block. InverseFft conjugates and scales the input, runs the forward transform,
 * then conjugates again.
 */
#include "uDFT.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "NumRound.h"
#include "StmxErrors.h"

// N & (N - 1) clears the lowest set bit, so it is zero only when one bit was set: 8 & 7 = 0 but 6
// & 5 = 4.
bool IsPowerOfTwo(int64_t N) { return N > 0 && (N & (N - 1)) == 0; }

// For N <= 1 the loop never runs and 1 is returned; N = 5 gives 8.
int32_t NextPowerOfTwo(int64_t N) {
    int64_t p = 1;
    while (p < N) p <<= 1;
    if (p > INT32_MAX) throw StmxError("Number of time frames too large");
    return static_cast<int32_t>(p);
}

namespace {
// Bit-reversal permutation (1-based indices as i, j; arrays 0-based).
void BitReverse(int32_t N, float* Re, float* Im) {
    // j is the bit-reversed partner of i, both 1-based. For N = 8, i = 2 pairs with j = 5, so
    // 0-based entries 1 and 4 are swapped.
    int32_t j = 1;
    for (int32_t i = 1; i <= N - 1; ++i) {
        // Swapping only when i < j exchanges each pair once; swapping again at the partner would
        // undo it.
        if (i < j) {
            std::swap(Re[i - 1], Re[j - 1]);
            std::swap(Im[i - 1], Im[j - 1]);
        }
        // Increments j as a reversed-bit counter: the set bits from the top down are cleared as a
        // carry, then the first clear bit is set.
        int32_t k = N / 2;
        while (k < j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
}

// One butterfly on the pair (i, ip) with the twiddle (ur, ui): products in
// extended precision, the arrays keep single values.
inline void Butterfly(float* Re, float* Im, int32_t i, int32_t ip, long double ur, long double ui) {
    const long double tr = Re[ip] * ur - Im[ip] * ui;
    const long double ti = Re[ip] * ui + Im[ip] * ur;
    const long double xr = Re[i], xi = Im[i];
    Re[ip] = static_cast<float>(xr - tr);
    Im[ip] = static_cast<float>(xi - ti);
    Re[i] = static_cast<float>(xr + tr);
    Im[i] = static_cast<float>(xi + ti);
}

// The next twiddle of a stage: (ur, ui) times the stage's step (wr, wi).
inline void NextTwiddle(long double& ur, long double& ui, long double wr, long double wi) {
    const long double nr = ur * wr - ui * wi;
    ui = ur * wi + ui * wr;
    ur = nr;
}
}  // namespace

void Fft(int32_t N, float* Re, float* Im) {
    if (!IsPowerOfTwo(N)) throw DimensionError("FFT length must be a power of two");
    BitReverse(N, Re, Im);
    // Butterflies, the twiddles by recurrence in extended precision.
    for (int32_t le = 2; le <= N; le *= 2) {
        const int32_t le2 = le / 2;
        // The angle pi/le2 equals 2 pi/le, and the negative sine gives the forward sign of exp(-i
        // angle).
        const long double angle = std::numbers::pi_v<long double> / le2;
        const long double wr = std::cos(angle), wi = -std::sin(angle);
        long double ur = 1, ui = 0;
        for (int32_t jj = 0; jj < le2; ++jj) {
            // Every butterfly with offset jj in each block of length le shares the same twiddle,
            // which is advanced only after all of them.
            for (int32_t i = jj; i < N; i += le) Butterfly(Re, Im, i, i + le2, ur, ui);
            NextTwiddle(ur, ui, wr, wi);
        }
    }
}

void MakeFftTwiddles(int32_t N, TFftTwiddles& T) {
    if (!IsPowerOfTwo(N)) throw DimensionError("FFT length must be a power of two");
    T.N = N;
    // The stage of half-length h keeps its h twiddles at h-1 .. 2h-2, so all stages fill exactly N
    // - 1 entries. For N = 8 that is 1 + 2 + 4 = 7; for N = 1 the table is empty.
    T.Re.assign(static_cast<size_t>(N > 1 ? N - 1 : 0), 0.0L);
    T.Im.assign(T.Re.size(), 0.0L);
    // The recurrence of Fft, stage by stage.
    for (int32_t le = 2; le <= N; le *= 2) {
        const int32_t le2 = le / 2;
        const long double angle = std::numbers::pi_v<long double> / le2;
        const long double wr = std::cos(angle), wi = -std::sin(angle);
        long double ur = 1, ui = 0;
        for (int32_t jj = 0; jj < le2; ++jj) {
            T.Re[static_cast<size_t>(le2 - 1 + jj)] = ur;
            T.Im[static_cast<size_t>(le2 - 1 + jj)] = ui;
            NextTwiddle(ur, ui, wr, wi);
        }
    }
}

void Fft(int32_t N, float* Re, float* Im, const TFftTwiddles& T) {
    if (!IsPowerOfTwo(N) || T.N != N) throw DimensionError("FFT length must be a power of two");
    BitReverse(N, Re, Im);
    // The butterflies of a stage are independent of one another: taken
    // block by block they give the values of Fft's order.
    for (int32_t le = 2; le <= N; le *= 2) {
        const int32_t le2 = le / 2;
        const long double* wr = T.Re.data() + (le2 - 1);
        const long double* wi = T.Im.data() + (le2 - 1);
        for (int32_t b = 0; b < N; b += le) {
            float* re = Re + b;
            float* im = Im + b;
            // Each pair is touched once per stage with the same twiddle values as Fft, so visiting
            // blocks first does not change the results.
            for (int32_t jj = 0; jj < le2; ++jj) Butterfly(re, im, jj, jj + le2, wr[jj], wi[jj]);
        }
    }
}

void InverseFft(TVector& Re, TVector& Im, const TFftTwiddles& T) {
    if (Im.Count != Re.Count) throw DimensionError("InverseFft");
    const int32_t n = Re.Count;
    if (!IsPowerOfTwo(n)) throw DimensionError("FFT length must be a power of two");
    for (int32_t i = 0; i < n; ++i) {
        // The inverse is conj(DFT(conj x))/n: the scaling and the first conjugation are done here,
        // before the forward transform.
        Re.Items[i] = static_cast<float>(static_cast<long double>(Re.Items[i]) / n);
        Im.Items[i] = static_cast<float>(-static_cast<long double>(Im.Items[i]) / n);
    }
    Fft(n, Re.Items, Im.Items, T);
    // The final conjugation completes the inverse.
    for (int32_t i = 0; i < n; ++i) Im.Items[i] = -Im.Items[i];
}

void FftVectors(TVector& Re, TVector& Im) {
    if (Im.Count != Re.Count) throw DimensionError("FftVectors");
    Fft(Re.Count, Re.Items, Im.Items);
}

void InverseFft(TVector& Re, TVector& Im) {
    if (Im.Count != Re.Count) throw DimensionError("InverseFft");
    TFftTwiddles T;
    MakeFftTwiddles(Re.Count, T);
    InverseFft(Re, Im, T);
}

float FreqOfBin(int32_t Bin, int32_t N, float fs) {
    // Bin 1 is 0 Hz. With N = 256 and fs = 128, bin 3 gives 2*128/256 = 1 Hz.
    return static_cast<float>((static_cast<long double>(Bin) - 1) * fs / N);
}

int32_t BinOfFreq(int32_t N, float Freq, float fs) {
    int32_t b;
    // This inverts FreqOfBin: 1 Hz with N = 256 and fs = 128 gives 256*1/128 + 1 = 3. A failed
    // rounding throws.
    if (!TryRoundToInt32(static_cast<long double>(N) * Freq / fs + 1, b))
        throw StmxError("Frequency out of range");
    return b;
}

// N = 256 gives 129.
int32_t NyquistBin(int32_t N) { return N / 2 + 1; }

float NyquistFreq(int32_t N, float fs) { return FreqOfBin(NyquistBin(N), N, fs); }
