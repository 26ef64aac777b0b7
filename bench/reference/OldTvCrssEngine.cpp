// The time-varying cross-spectra accumulation as it was before it ran on all
// cores (one time frame after another, one band after another, each bin added
// with AccumulateCrossSpectrum), kept as the reference that the tests and the
// benchmarks compare the product's engine with. Not part of any program. It
// adds into the product's work set (grid and epoch), with scratch of its own.
#include <cmath>
#include <vector>

#include "OldEngines.h"
#include "StmxErrors.h"
#include "uDFT.h"
#include "uTvCrsStuff31.h"

namespace OldEngine {

void AddEegFileToTvCrss(TTvCrssWork& W, const std::string& FileName, int32_t WinType, int32_t WinWidth, int32_t NTF,
                        int32_t NTF2, int32_t NE, bool AveRef, float FreqRes) {
    if (W.TvCrssGrid.N1 != NTF || W.TvCrssGrid.N2 != W.Bands.NumBands || W.TvEpoch.Rows != NE ||
        W.TvEpoch.Cols != NTF2 || NTF < 1 || NTF > NTF2)
        throw DimensionError("Time-varying cross-spectra work space does not match the job");
    if (WinType < 0 || WinType > 5) throw StmxError("Incorrect window type");
    if (WinWidth < 1) throw StmxError("Incorrect window width");
    CheckBandBins(W.Bands, FreqRes, NTF2);
    TMatrix winRe, winIm;
    TVector binRe, binIm, window;
    AllocMatrix(NE, NTF2, winRe);
    AllocMatrix(NE, NTF2, winIm);
    AllocVector(NE, binRe);
    AllocVector(NE, binIm);
    AllocVector(NTF2, window);

    {
        TEegValueReader in(FileName);
        std::vector<float> frame(static_cast<size_t>(NE));
        for (int32_t t = 0; t < NTF; ++t) {
            in.ReadValues(frame.data(), NE);
            if (AveRef) {
                long double sum = 0;
                for (float v : frame) sum += v;
                const long double mean = sum / NE;
                for (float& v : frame) v = static_cast<float>(v - mean);
            }
            for (int32_t a = 0; a < NE; ++a) W.TvEpoch.Items[a][t] = frame[static_cast<size_t>(a)];
        }
    }
    for (int32_t a = 0; a < NE; ++a) {
        float* x = W.TvEpoch.Items[a];
        long double sum = 0;
        for (int32_t t = 0; t < NTF; ++t) sum += x[t];
        const float mean = static_cast<float>(sum / NTF);
        for (int32_t t = NTF; t < NTF2; ++t) x[t] = mean;
    }

    std::vector<int32_t> lo(static_cast<size_t>(W.Bands.NumBands)), hi(lo.size());
    for (int32_t k = 1; k <= W.Bands.NumBands; ++k)
        BandBins(W.Bands, k, FreqRes, lo[static_cast<size_t>(k - 1)], hi[static_cast<size_t>(k - 1)]);

    for (int32_t t = 1; t <= NTF; ++t) {
        TaperWindow(WinType, t, NTF2, WinWidth, window);
        const float* w = window.Items;
        for (int32_t a = 0; a < NE; ++a) {
            const float* x = W.TvEpoch.Items[a];
            float* re = winRe.Items[a];
            float* im = winIm.Items[a];
            for (int32_t s = 0; s < NTF2; ++s) {
                re[s] = x[s] * w[s];
                im[s] = 0;
            }
            Fft(NTF2, re, im);
        }
        for (int32_t k = 1; k <= W.Bands.NumBands; ++k) {
            TMatrix& acc = W.TvCrssGrid(t, k);
            for (int32_t b = lo[static_cast<size_t>(k - 1)]; b <= hi[static_cast<size_t>(k - 1)]; ++b) {
                for (int32_t a = 0; a < NE; ++a) {
                    binRe.Items[a] = winRe.Items[a][b - 1];
                    binIm.Items[a] = winIm.Items[a][b - 1];
                }
                AccumulateCrossSpectrum(binRe, binIm, acc);
            }
        }
    }
}

}  // namespace OldEngine
