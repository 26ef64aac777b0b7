#include "ufilter1.h"

#include <algorithm>
#include <memory>

#include "MemoryBudget.h"
#include "Progress.h"
#include "StmxErrors.h"
#include "uDFT.h"
#include "uTmxParallel.h"

namespace {

// BandPassFilter with an imaginary work vector and the twiddles of the
// length of the caller's.
void FilterInPlace(int32_t N, int32_t N2, TVector& V, TVector& im, float fs, float Low, float High,
                   const TFftTwiddles& twiddles) {
    long double sum = 0;
    for (int32_t i = 0; i < N; ++i) sum += V.Items[i];
    const float mean = static_cast<float>(sum / N);
    for (int32_t i = N; i < N2; ++i) V.Items[i] = mean;

    FillVector(im, 0);
    Fft(N2, V.Items, im.Items, twiddles);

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
    InverseFft(V, im, twiddles);
}

}  // namespace

void BandPassFilter(int32_t N, int32_t N2, TVector& V, float fs, float Low, float High) {
    if (N < 1 || N > N2 || V.Count != N2 || !IsPowerOfTwo(N2)) throw DimensionError("BandPassFilter");
    TVector im;
    AllocVector(N2, im);
    TFftTwiddles twiddles;
    MakeFftTwiddles(N2, twiddles);
    FilterInPlace(N, N2, V, im, fs, Low, High, twiddles);
    FreeVector(im);
}

namespace {

long double TwiddleBytes(int32_t n2) { return 2.0L * (n2 - 1) * sizeof(long double); }
long double WorkVectorBytes(int32_t n2) { return 2.0L * n2 * sizeof(float); }

}  // namespace

long double FilterSharedBytes(int32_t Rows) { return Rows < 1 ? 0 : TwiddleBytes(NextPowerOfTwo(Rows)); }

long double FilterWorkerBytes(int32_t Rows) { return Rows < 1 ? 0 : WorkVectorBytes(NextPowerOfTwo(Rows)); }

int FilterWorkers(int32_t Rows, int32_t Cols, long double Room) { return ThreadsFitting(FilterWorkerBytes(Rows), Room, Cols); }

void FilterEegMatrix(TMatrix& M, float& fs, float& Low, float& High, TProgress* Progress) {
    FilterEegMatrix(M, M.Cols, fs, Low, High, Progress);
}

void FilterEegMatrix(TMatrix& M, int32_t Cols, float& fs, float& Low, float& High, TProgress* Progress, int Workers) {
    const int32_t n = M.Rows;
    if (n < 1) return;
    const int32_t n2 = NextPowerOfTwo(n);
    if (Low < 0) Low = 0;
    const float nyquist = NyquistFreq(n2, fs);
    if (nyquist < High) High = nyquist;
    const int32_t cols = Cols < M.Cols ? Cols : M.Cols;
    if (cols < 1) return;
    // The columns are independent: they are filtered on all cores (each
    // with its own two work vectors, the twiddles shared), with exactly the
    // values of one column after the other. The job's events run meanwhile.
    std::unique_ptr<TEventsScope> events;
    if (Progress) events = std::make_unique<TEventsScope>(*Progress);
    TFftTwiddles twiddles;
    MakeFftTwiddles(n2, twiddles);
    const int64_t workers =
        std::clamp<int64_t>(Workers > 0 ? Workers : FilterWorkers(n, cols, static_cast<long double>(AllowedMemoryBytes())),
                            1, cols);
    ParallelRanges(cols, (cols + workers - 1) / workers, [&](int64_t c0, int64_t c1) {
        TVector v, im;
        AllocVector(n2, v);
        AllocVector(n2, im);
        for (int64_t c = c0; c < c1; ++c) {
            const int32_t col = static_cast<int32_t>(c) + 1;
            for (int32_t t = 1; t <= n; ++t) v[t] = M[t][col];
            FilterInPlace(n, n2, v, im, fs, Low, High, twiddles);
            for (int32_t t = 1; t <= n; ++t) M[t][col] = v[t];
        }
        FreeVector(im);
        FreeVector(v);
    });
}
