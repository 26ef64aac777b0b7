#include "ufilter1.h"

#include <algorithm>

#include "StmxErrors.h"
#include "uDFT.h"

void BandPassFilter(int32_t N, int32_t N2, TVector& V, float fs, float Low, float High) {
    if (N < 1 || N > N2 || V.Count != N2 || !IsPowerOfTwo(N2)) throw DimensionError("BandPassFilter");
    long double sum = 0;
    for (int32_t i = 0; i < N; ++i) sum += V.Items[i];
    const float mean = static_cast<float>(sum / N);
    for (int32_t i = N; i < N2; ++i) V.Items[i] = mean;

    TVector im;
    AllocVector(N2, im);
    FillVector(im, 0);
    FftVectors(V, im);

    const int32_t lo = BinOfFreq(N2, Low, fs);
    const int32_t hi = BinOfFreq(N2, High, fs);
    const int32_t nyq = NyquistBin(N2);
    auto zero = [&](int32_t b) {
        V[b] = 0;
        im[b] = 0;
    };
    // The loops stay inside 1..N2 whatever the edges are; within that range
    // they zero exactly the bins outside the band and their mirrors.
    if (lo > 1) zero(1);
    for (int32_t b = 2; b <= std::min(lo - 1, N2); ++b) {
        zero(b);
        zero(N2 + 2 - b);
    }
    if (hi < nyq) zero(nyq);
    for (int32_t b = std::max(hi + 1, 2); b <= nyq - 1; ++b) {
        zero(b);
        zero(N2 + 2 - b);
    }
    InverseFft(V, im);
    FreeVector(im);
}

void FilterEegMatrix(TMatrix& M, float& fs, float& Low, float& High) { FilterEegMatrix(M, M.Cols, fs, Low, High); }

void FilterEegMatrix(TMatrix& M, int32_t Cols, float& fs, float& Low, float& High) {
    const int32_t n = M.Rows;
    if (n < 1) return;
    const int32_t n2 = NextPowerOfTwo(n);
    if (Low < 0) Low = 0;
    const float nyquist = NyquistFreq(n2, fs);
    if (nyquist < High) High = nyquist;
    TVector v;
    AllocVector(n2, v);
    const int32_t cols = Cols < M.Cols ? Cols : M.Cols;
    for (int32_t c = 1; c <= cols; ++c) {
        for (int32_t t = 1; t <= n; ++t) v[t] = M[t][c];
        BandPassFilter(n, n2, v, fs, Low, High);
        for (int32_t t = 1; t <= n; ++t) M[t][c] = v[t];
    }
    FreeVector(v);
}
