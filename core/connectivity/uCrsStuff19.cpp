#include "uCrsStuff19.h"

#include <algorithm>
#include <cmath>

#include "MemoryBudget.h"
#include "Progress.h"
#include "StmxErrors.h"
#include "uDFT.h"
#include "uEEG2Tmx15.h"
#include "uTmxParallel.h"

namespace {

void CheckAllocated(const TConnectivityWork& W, int32_t NTF, int32_t NTF2, int32_t NE) {
    if (W.NE == 0) throw DimensionError("Connectivity work set not allocated");
    if (NE != W.NE || NTF2 != W.NTF2 || NTF < 1 || NTF > NTF2) throw DimensionError("Connectivity epoch size");
}

// Steps shared by the add operations: the epoch as read (electrode rows),
// average reference, padding with the channel mean, optional taper, FFT.
void ReadEpoch(TConnectivityWork& W, TEegValueReader& in, int32_t NTF, bool AvgRef, const TVector* Window) {
    const int32_t ne = W.NE, ntf2 = W.NTF2;
    std::vector<float> frame(static_cast<size_t>(ne));
    for (int32_t t = 0; t < NTF; ++t) {
        in.ReadValues(frame.data(), ne);
        if (AvgRef) {
            float s = 0;  // single precision, as the epochs always were referenced
            for (float v : frame) s += v;
            const float m = s / static_cast<float>(ne);
            for (float& v : frame) v -= m;
        }
        for (int32_t e = 0; e < ne; ++e) W.EpochRe.Items[e][t] = frame[static_cast<size_t>(e)];
    }
    for (int32_t e = 0; e < ne; ++e) {
        float* re = W.EpochRe.Items[e];
        float s = 0;
        for (int32_t t = 0; t < NTF; ++t) s += re[t];
        const float m = s / static_cast<float>(NTF);
        for (int32_t t = NTF; t < ntf2; ++t) re[t] = m;
        if (Window)
            for (int32_t t = 0; t < ntf2; ++t) re[t] *= Window->Items[t];
        float* im = W.EpochIm.Items[e];
        for (int32_t t = 0; t < ntf2; ++t) im[t] = 0;
        Fft(ntf2, re, im);
    }
}

[[noreturn]] void BeyondSingleRange(const std::string& file) {
    throw StmxError("The cross-spectra for " + file + " are beyond the single-precision range: nothing written");
}

[[noreturn]] void ZeroAmplitude(const std::string& file, const std::string& what, int32_t index, int32_t bin) {
    throw StmxError("Zero Fourier amplitude in " + file + " at " + what + " " + std::to_string(index) +
                    ", frequency bin " + std::to_string(bin) + ": a flat channel? Can't normalise");
}

// The bins of one band of the transformed epoch, side by side (bin k of the
// band at k * n): the electrode coefficients x, the ROI coefficients
// y = ConnRoiTransf * x, and both normalised.
struct TBandBins {
    int32_t Lo = 0, Count = 0;
    std::vector<float> XRe, XIm, YRe, YIm, XnRe, XnIm, YnRe, YnIm;
};

// The first coefficient of a bin that cannot be normalised, electrodes
// before ROIs: Kind 0 none, 1 beyond the single-precision range, 2 a zero
// amplitude.
struct TBinFault {
    int Kind = 0;
    int32_t Bin = 0, Index = 0;
    bool Electrode = false;
};

// Bin f (1-based) of the epoch into slot k of the band's vectors, with the
// normalisations.
TBinFault TakeBin(const TConnectivityWork& W, TBandBins& B, int32_t k, int32_t f) {
    const int32_t ne = W.NE, nr = W.NR, n3 = 3 * nr;
    float* xr = B.XRe.data() + static_cast<size_t>(k) * ne;
    float* xi = B.XIm.data() + static_cast<size_t>(k) * ne;
    for (int32_t e = 0; e < ne; ++e) {
        xr[e] = W.EpochRe.Items[e][f - 1];
        xi[e] = W.EpochIm.Items[e][f - 1];
    }
    // The ROI coefficients come from the raw electrode coefficients.
    float* yr = B.YRe.data() + static_cast<size_t>(k) * n3;
    float* yi = B.YIm.data() + static_cast<size_t>(k) * n3;
    for (int32_t i = 0; i < n3; ++i) {
        yr[i] = static_cast<float>(DotProduct(ne, W.ConnRoiTransf.Items[i], xr));
        yi[i] = static_cast<float>(DotProduct(ne, W.ConnRoiTransf.Items[i], xi));
    }
    int fault = 0;
    int32_t index = 0;
    bool electrode = false;
    float* xnr = B.XnRe.data() + static_cast<size_t>(k) * ne;
    float* xni = B.XnIm.data() + static_cast<size_t>(k) * ne;
    for (int32_t e = 0; e < ne && fault == 0; ++e) {
        const long double re = xr[e], im = xi[e];
        const float a = static_cast<float>(std::sqrt(re * re + im * im));
        if (!std::isfinite(a) || !(a > 0)) {
            fault = std::isfinite(a) ? 2 : 1;
            index = e + 1;
            electrode = true;
            break;
        }
        xnr[e] = xr[e] / a;
        xni[e] = xi[e] / a;
    }
    float* ynr = B.YnRe.data() + static_cast<size_t>(k) * n3;
    float* yni = B.YnIm.data() + static_cast<size_t>(k) * n3;
    for (int32_t r = 0; r < nr && fault == 0; ++r) {
        const float* re = yr + 3 * r;
        const float* im = yi + 3 * r;
        float s = 0;  // single precision
        for (int c = 0; c < 3; ++c) s += re[c] * re[c] + im[c] * im[c];
        const float nrm = std::sqrt(s);
        if (!std::isfinite(nrm) || !(nrm > 0)) {
            fault = std::isfinite(nrm) ? 2 : 1;
            index = r + 1;
            break;
        }
        for (int c = 0; c < 3; ++c) {
            ynr[3 * r + c] = re[c] / nrm;
            yni[3 * r + c] = im[c] / nrm;
        }
    }
    return {fault, f, index, electrode};
}

// P += A1*A2 - B1*B2 and Q += A1*B2 + A2*B1 in extended precision, each
// rounded to single on store: ComplexMulAdd, for the inner loop.
inline void MulAddPair(float& P, float& Q, long double A1, long double B1, long double A2, long double B2) {
    P = static_cast<float>(P + A1 * A2 - B1 * B2);
    Q = static_cast<float>(Q + A1 * B2 + A2 * B1);
}

// The cells of S (packed Hermitian, n x n) in rows [i0, i1) and columns
// [j0, j1) of the upper triangle, with their mirror cells below it, take the
// bins of re/im (bin k at k * n) in order: AccumulateCrossSpectrum bin after
// bin, restricted to these cells. Diagonal tiles (i0 == j0) take the
// diagonal too.
void AccumulateTile(TMatrix& S, const float* re, const float* im, int32_t n, int32_t bins, int32_t i0, int32_t i1,
                    int32_t j0, int32_t j1) {
    for (int32_t k = 0; k < bins; ++k) {
        const float* r = re + static_cast<size_t>(k) * n;
        const float* m = im + static_cast<size_t>(k) * n;
        if (i0 == j0)
            for (int32_t i = i0; i < i1; ++i)
                S.Items[i][i] = static_cast<float>(S.Items[i][i] + static_cast<long double>(r[i]) * r[i] +
                                                   static_cast<long double>(m[i]) * m[i]);
        for (int32_t i = i0; i < i1; ++i) {
            float* upper = S.Items[i];
            const long double a1 = r[i], b1 = m[i];
            for (int32_t j = std::max(j0, i + 1); j < j1; ++j)
                MulAddPair(upper[j], S.Items[j][i], a1, b1, r[j], -static_cast<long double>(m[j]));
        }
    }
}

[[noreturn]] void ThrowBinFault(const TBinFault& F, const std::string& file) {
    if (F.Kind == 1) BeyondSingleRange(file);
    ZeroAmplitude(file, F.Electrode ? "electrode" : "ROI", F.Index, F.Bin);
}

// Adds the bins of every band of the transformed epoch to the accumulators.
// Every accumulator cell takes the bins of its band in ascending order,
// exactly as one AccumulateCrossSpectrum per bin would add them; the bins'
// vectors are formed first (bins shared out among the cores), then the cells
// (tiles of the four accumulators shared out among the cores). A coefficient
// that cannot be normalised ends the epoch with the message of the first, in
// the order of the bands, bins, electrodes and ROIs.
void Accumulate(TConnectivityWork& W, float FreqRes, const std::string& file) {
    const int32_t ne = W.NE, n3 = 3 * W.NR, nb = W.Bands.NumBands;
    std::vector<TBandBins> bands(static_cast<size_t>(nb));
    std::vector<std::pair<int32_t, int32_t>> slots;  // (band, slot) of every bin
    for (int32_t b = 1; b <= nb; ++b) {
        int32_t lo, hi;
        BandBins(W.Bands, b, FreqRes, lo, hi);
        TBandBins& B = bands[static_cast<size_t>(b - 1)];
        B.Lo = lo;
        B.Count = std::max(0, hi - lo + 1);
        for (std::vector<float>* v : {&B.XRe, &B.XIm, &B.XnRe, &B.XnIm}) v->assign(static_cast<size_t>(B.Count) * ne, 0.0f);
        for (std::vector<float>* v : {&B.YRe, &B.YIm, &B.YnRe, &B.YnIm}) v->assign(static_cast<size_t>(B.Count) * n3, 0.0f);
        for (int32_t k = 0; k < B.Count; ++k) slots.emplace_back(b - 1, k);
    }
    std::vector<TBinFault> faults(slots.size());
    ParallelRanges(static_cast<int64_t>(slots.size()), 1, [&](int64_t s0, int64_t s1) {
        for (int64_t s = s0; s < s1; ++s) {
            TBandBins& B = bands[static_cast<size_t>(slots[static_cast<size_t>(s)].first)];
            const int32_t k = slots[static_cast<size_t>(s)].second;
            faults[static_cast<size_t>(s)] = TakeBin(W, B, k, B.Lo + k);
        }
    });
    for (const TBinFault& f : faults)
        if (f.Kind != 0) ThrowBinFault(f, file);

    // The cells: tiles of kTile x kTile of the upper triangles.
    constexpr int32_t kTile = 96;
    struct TItem {
        TMatrix* S;
        const std::vector<float>* Re;
        const std::vector<float>* Im;
        int32_t n, bins, i0, i1, j0, j1;
    };
    std::vector<TItem> items;
    for (int32_t b = 1; b <= nb; ++b) {
        const TBandBins& B = bands[static_cast<size_t>(b - 1)];
        if (B.Count == 0) continue;
        const struct {
            TMatrix* S;
            const std::vector<float>* Re;
            const std::vector<float>* Im;
            int32_t n;
        } accs[4] = {{&W.ConnEegCrss[b], &B.XRe, &B.XIm, ne},
                     {&W.ConnRoiCrss[b], &B.YRe, &B.YIm, n3},
                     {&W.ConnEegPhaseCrss[b], &B.XnRe, &B.XnIm, ne},
                     {&W.ConnRoiPhaseCrss[b], &B.YnRe, &B.YnIm, n3}};
        for (const auto& a : accs)
            for (int32_t i0 = 0; i0 < a.n; i0 += kTile)
                for (int32_t j0 = i0; j0 < a.n; j0 += kTile)
                    items.push_back({a.S, a.Re, a.Im, a.n, B.Count, i0, std::min(a.n, i0 + kTile), j0,
                                     std::min(a.n, j0 + kTile)});
    }
    ParallelRanges(static_cast<int64_t>(items.size()), 1, [&](int64_t t0, int64_t t1) {
        for (int64_t t = t0; t < t1; ++t) {
            const TItem& it = items[static_cast<size_t>(t)];
            AccumulateTile(*it.S, it.Re->data(), it.Im->data(), it.n, it.bins, it.i0, it.i1, it.j0, it.j1);
        }
    });
}

// The powers of the linear accumulators bound every other value of them:
// while they are finite, so are the cross-spectra.
void CheckPowersFinite(const TConnectivityWork& W, const std::string& file) {
    for (const TMatrixArray* acc : {&W.ConnEegCrss, &W.ConnRoiCrss})
        for (const TMatrix& m : acc->Items)
            for (int32_t i = 0; i < m.Rows; ++i)
                if (!std::isfinite(m.Items[i][i])) BeyondSingleRange(file);
}

// Adds the observations of one epoch under the given settings.
void CountEpochObservations(TConnectivityWork& W, int32_t NTF, float FreqRes, const TVector* Window) {
    const bool same = !W.ObsEpoch.empty() && W.ObsNtf == NTF && W.ObsFreqRes == FreqRes &&
                      W.ObsTapered == (Window != nullptr) &&
                      (!Window || std::equal(W.ObsWindow.begin(), W.ObsWindow.end(), Window->Items,
                                             Window->Items + Window->Count));
    if (!same) {
        EpochObservations(W.Bands, FreqRes, NTF, W.NTF2, Window, W.ObsEpoch);
        W.ObsNtf = NTF;
        W.ObsFreqRes = FreqRes;
        W.ObsTapered = Window != nullptr;
        if (Window)
            W.ObsWindow.assign(Window->Items, Window->Items + Window->Count);
        else
            W.ObsWindow.clear();
    }
    for (size_t b = 0; b < W.ObsSum.size(); ++b)
        for (int k = 0; k < 3; ++k) {
            W.ObsSum[b].Kind[k].Inst += W.ObsEpoch[b].Kind[k].Inst;
            W.ObsSum[b].Kind[k].Lag += W.ObsEpoch[b].Kind[k].Lag;
        }
}

void ReleaseWorkBuffers(TConnectivityWork& W, TProgress* progress) {
    FreeMatrix(W.ConnRoiTransf);
    for (TMatrixArray* a : {&W.ConnEegCrss, &W.ConnEegPhaseCrss, &W.ConnRoiCrss, &W.ConnRoiPhaseCrss})
        FreeMatrixArray(a->Count(), *a, progress);
    for (TMatrix* m : {&W.EpochRe, &W.EpochIm, &W.EegTot, &W.EegInst, &W.RoiTot, &W.RoiInst, &W.SplitRe, &W.SplitIm,
                       &W.Re6, &W.Im6, &W.Big12, &W.Re3, &W.Im3, &W.Big6})
        FreeMatrix(*m);
    for (TVector* v : {&W.BinRe, &W.BinIm, &W.RoiRe, &W.RoiIm}) FreeVector(*v);
    W.BlockLogDet.clear();
    W.BlockLogDetReal.clear();
    W.BlockOk.clear();
    W.BlockOkReal.clear();
    W.NE = W.NR = W.NTF2 = 0;
    W.NumEpochs = 0;
    W.ObsSum.clear();
    W.ObsEpoch.clear();
    W.ObsWindow.clear();
    W.ObsNtf = 0;
    W.Inputs.clear();
    W.RoiTransfFile.clear();
}

void AddOneFile(TProgress& progress, TConnectivityWork& W, const std::string& FileName, int32_t NTF, int32_t NTF2,
                int32_t NE, bool AvgRef, float FreqRes, const TVector* Window) {
    CheckAllocated(W, NTF, NTF2, NE);
    if (Window && Window->Count != NTF2) throw DimensionError("Connectivity taper window size");
    CheckBandBins(W.Bands, FreqRes, NTF2);
    const TEventsScope events(progress);
    TStopAtEvents stops(progress);
    TEegValueReader in(FileName, &stops);
    ReadEpoch(W, in, NTF, AvgRef, Window);
    Accumulate(W, FreqRes, FileName);
    CheckPowersFinite(W, FileName);
    CountEpochObservations(W, NTF, FreqRes, Window);
    W.NumEpochs += 1;
    W.Inputs.push_back(FileName);
}

}  // namespace

void AllocConnectivityWork(TConnectivityWork& W, int32_t NE, int32_t NTF2, const std::string& RoiTransfFile,
                           TProgress* Progress) {
    const int32_t nb = W.Bands.NumBands;
    if (nb < 1) throw StmxError("No frequency bands to compute");
    if (NE < 1 || NTF2 < 1 || !IsPowerOfTwo(NTF2)) throw DimensionError("AllocConnectivityWork");
    TMatrix transf;
    ReadTransfMatrixChecked(RoiTransfFile, transf);
    if (transf.Cols != NE)
        throw StmxError("The ROI transformation matrix " + RoiTransfFile + " has " + std::to_string(transf.Cols) +
                        " electrodes, not " + std::to_string(NE));
    // One electrode has no pair to relate (and its normalised coefficients
    // carry no information): a setting of the user, not of the program.
    if (NE < 2)
        throw StmxError("Connectivity needs at least 2 electrodes; the ROI transformation matrix " + RoiTransfFile +
                        " has 1");
    const int32_t nr = transf.Rows / 3;
    if (nr < 1) throw StmxError("Failed reading ROI transformation matrix " + RoiTransfFile);
    const long double n3 = 3.0L * nr;
    // An earlier job's buffers (the band table stays) are given back before
    // the room for these is measured.
    ReleaseWorkBuffers(W, Progress);
    CheckFitsInMemory(4.0L * (2.0L * nb * NE * NE + 2.0L * nb * n3 * n3 + 2.0L * n3 * n3 + 2.0L * NE * NTF2),
                      "The connectivity work space would");
    W.NE = NE;
    W.NR = nr;
    W.NTF2 = NTF2;
    W.RoiTransfFile = RoiTransfFile;
    W.ConnRoiTransf = std::move(transf);
    AllocMatrixArray(nb, NE, NE, W.ConnEegCrss, Progress);
    AllocMatrixArray(nb, NE, NE, W.ConnEegPhaseCrss, Progress);
    AllocMatrixArray(nb, 3 * nr, 3 * nr, W.ConnRoiCrss, Progress);
    AllocMatrixArray(nb, 3 * nr, 3 * nr, W.ConnRoiPhaseCrss, Progress);
    AllocMatrix(NE, NTF2, W.EpochRe);
    AllocMatrix(NE, NTF2, W.EpochIm);
    AllocVector(NE, W.BinRe);
    AllocVector(NE, W.BinIm);
    AllocVector(3 * nr, W.RoiRe);
    AllocVector(3 * nr, W.RoiIm);
    AllocMatrix(NE, NE, W.EegTot);
    AllocMatrix(NE, NE, W.EegInst);
    AllocMatrix(nr, nr, W.RoiTot);
    AllocMatrix(nr, nr, W.RoiInst);
    AllocMatrix(3 * nr, 3 * nr, W.SplitRe);
    AllocMatrix(3 * nr, 3 * nr, W.SplitIm);
    AllocMatrix(6, 6, W.Re6);
    AllocMatrix(6, 6, W.Im6);
    AllocMatrix(12, 12, W.Big12);
    AllocMatrix(3, 3, W.Re3);
    AllocMatrix(3, 3, W.Im3);
    AllocMatrix(6, 6, W.Big6);
    W.BlockLogDet.assign(static_cast<size_t>(nr), 0);
    W.BlockLogDetReal.assign(static_cast<size_t>(nr), 0);
    W.BlockOk.assign(static_cast<size_t>(nr), false);
    W.BlockOkReal.assign(static_cast<size_t>(nr), false);
    W.NumEpochs = 0;
    W.ObsSum.assign(static_cast<size_t>(nb), TEpochObservations{});
    W.Inputs.assign(1, RoiTransfFile);
}

void ZeroConnectivityAccumulators(TConnectivityWork& W, TProgress* Progress) {
    for (TMatrixArray* a : {&W.ConnEegCrss, &W.ConnEegPhaseCrss, &W.ConnRoiCrss, &W.ConnRoiPhaseCrss})
        ZeroMatrices(a->Items, Progress);
    W.NumEpochs = 0;
    for (TEpochObservations& o : W.ObsSum) o = TEpochObservations{};
}

void FreeConnectivityWork(TConnectivityWork& W, TProgress* Progress) {
    ReleaseWorkBuffers(W, Progress);
    FreeBandTable(W.Bands);
}

void AddEegFileToConnectivity(TProgress& Progress, TConnectivityWork& W, const std::string& FileName, int32_t NTF,
                              int32_t NTF2, int32_t NE, bool AvgRef, float FreqRes) {
    AddOneFile(Progress, W, FileName, NTF, NTF2, NE, AvgRef, FreqRes, nullptr);
}

void AddEegFileToConnectivity2(TProgress& Progress, TConnectivityWork& W, const std::string& FileName, int32_t NTF,
                               int32_t NTF2, int32_t NE, bool AvgRef, float FreqRes, const TVector& Window) {
    AddOneFile(Progress, W, FileName, NTF, NTF2, NE, AvgRef, FreqRes, &Window);
}

void AddBigEegFileToConnectivity(TProgress& Progress, TConnectivityWork& W, const std::string& FileName, int32_t NTF,
                                 int32_t NTF2, int32_t NE, bool AvgRef, float FreqRes, int32_t& NumEpochs) {
    CheckAllocated(W, NTF, NTF2, NE);
    CheckBandBins(W.Bands, FreqRes, NTF2);
    const TEventsScope events(Progress);
    // With NE the count names the time frame of a bad value, as the other
    // readers of EEG files do.
    // A Stop ends the recording between its blocks and epochs.
    TStopAtEvents stops(Progress);
    const int64_t epochs = CountEegValues(FileName, NE, &stops) / NE / NTF;
    if (epochs > INT32_MAX) throw StmxError("Too many epochs in " + FileName);
    NumEpochs = static_cast<int32_t>(epochs);
    TEegValueReader in(FileName, &stops);
    for (int32_t k = 0; k < NumEpochs; ++k) {
        ReadStop(Progress);
        ReadEpoch(W, in, NTF, AvgRef, nullptr);
        Accumulate(W, FreqRes, FileName);
        CheckPowersFinite(W, FileName);
        CountEpochObservations(W, NTF, FreqRes, nullptr);
        W.NumEpochs += 1;
    }
    W.Inputs.push_back(FileName);
}

void CountBandBins(const TConnectivityWork& W, TIntVector& Bins, float FreqRes) {
    AllocIntVector(W.Bands.NumBands, Bins);
    for (int32_t b = 1; b <= W.Bands.NumBands; ++b) {
        int32_t lo, hi;
        BandBins(W.Bands, b, FreqRes, lo, hi);
        Bins[b] = hi - lo + 1;
    }
}

void EegDependence(int32_t NE, const TMatrix& S, TMatrix& Tot, TMatrix& Inst) {
    if (S.Rows != NE || S.Cols != NE || Tot.Rows < NE || Tot.Cols < NE || Inst.Rows < NE || Inst.Cols < NE)
        throw DimensionError("EegDependence");
    for (int32_t i = 0; i < NE; ++i) Tot.Items[i][i] = Inst.Items[i][i] = 0;
    for (int32_t i = 0; i < NE; ++i)
        for (int32_t j = i + 1; j < NE; ++j) {
            const long double p = static_cast<long double>(S.Items[j][j]) * S.Items[i][i];
            const long double re = S.Items[i][j];
            const long double im = S.Items[j][i];
            const long double d = p - re * re;
            const long double dt = d - im * im;
            // Identical channels make |coherency| = 1; a channel without
            // power in the band makes p = 0. Neither has a dependence.
            if (!(p > 0) || !(d > 0) || !(dt > 0))
                throw TConnPairError("Identical or flat channels: can't compute the dependence of electrodes " +
                                     std::to_string(i + 1) + " and " + std::to_string(j + 1));
            Tot.Items[i][j] = Tot.Items[j][i] = static_cast<float>(std::log(p / dt));
            Inst.Items[i][j] = Inst.Items[j][i] = static_cast<float>(std::log(p / d));
        }
}

namespace {

const char* const SingularD = "Singular Hermitian ROI 6*6. Few EEGs or band too narrow, maybe?). Aborting!";
const char* const SingularE = "Singular Hermitian ROI 0cov 6*6. Few EEGs or band too narrow, maybe?). Aborting!";
const char* const SingularF = "Singular Real ROI 6*6. Few EEGs or band too narrow, maybe?). Aborting!";
const char* const SingularG = "Singular Real ROI 0cov 6*6. Few EEGs or band too narrow, maybe?). Aborting!";

[[noreturn]] void SingularPair(const char* message, int32_t i, int32_t j) {
    throw TConnPairError(std::string(message) + " ROIs " + std::to_string(i + 1) + " and " + std::to_string(j + 1));
}

// Dest[0..n-1][0..n-1] := Src block at (row0, col0), 0-based.
void TakeBlock(const TMatrix& Src, int32_t row0, int32_t col0, TMatrix& Dest, int32_t destRow, int32_t destCol,
               int32_t n) {
    for (int32_t a = 0; a < n; ++a)
        for (int32_t c = 0; c < n; ++c) Dest.Items[destRow + a][destCol + c] = Src.Items[row0 + a][col0 + c];
}

}  // namespace

void RoiDependence(TConnectivityWork& W, int32_t NR, const TMatrix& S, TMatrix& Tot, TMatrix& Inst) {
    const int32_t n3 = 3 * NR;
    if (NR < 1 || S.Rows != n3 || S.Cols != n3 || W.SplitRe.Rows != n3 || Tot.Rows < NR || Tot.Cols < NR ||
        Inst.Rows < NR || Inst.Cols < NR)
        throw DimensionError("RoiDependence");
    SplitHermitian(S, W.SplitRe, W.SplitIm);
    const TMatrix& R = W.SplitRe;
    const TMatrix& I = W.SplitIm;
    // The log-determinants of the block-diagonal forms ([[S_ii, 0], [0, S_jj]]
    // and its real part) are sums of the ROIs' own log-determinants: the
    // Cholesky factor of a block-diagonal matrix is made of the blocks'
    // factors, value for value. They are computed once per ROI. ROIs and
    // then pairs are shared out among the cores, each with its own work
    // matrices; every value is that of the pair alone.
    std::vector<char> blockOk(static_cast<size_t>(NR)), blockOkReal(static_cast<size_t>(NR));
    ParallelRanges(NR, 16, [&](int64_t r0, int64_t r1) {
        TMatrix Re3, Im3, Big6;
        AllocMatrix(3, 3, Re3);
        AllocMatrix(3, 3, Im3);
        AllocMatrix(6, 6, Big6);
        for (int64_t rr = r0; rr < r1; ++rr) {
            const int32_t r = static_cast<int32_t>(rr);
            const size_t k = static_cast<size_t>(r);
            TakeBlock(R, 3 * r, 3 * r, Re3, 0, 0, 3);
            TakeBlock(I, 3 * r, 3 * r, Im3, 0, 0, 3);
            HermitianToRealBlock(Re3, Im3, Big6);
            blockOk[k] = CholeskyInPlace(Big6);
            if (blockOk[k]) W.BlockLogDet[k] = LogDetFromCholesky(Big6);
            blockOkReal[k] = CholeskyInPlace(Re3);
            if (blockOkReal[k]) W.BlockLogDetReal[k] = LogDetFromCholesky(Re3);
        }
    });
    for (int32_t r = 0; r < NR; ++r) {
        W.BlockOk[static_cast<size_t>(r)] = blockOk[static_cast<size_t>(r)] != 0;
        W.BlockOkReal[static_cast<size_t>(r)] = blockOkReal[static_cast<size_t>(r)] != 0;
    }
    for (int32_t i = 0; i < NR; ++i) Tot.Items[i][i] = Inst.Items[i][i] = 0;
    // The first singular pair of each row (its column and message); the
    // first row that has one decides, as pair after pair would.
    std::vector<int32_t> failColumn(static_cast<size_t>(NR), -1);
    std::vector<const char*> failMessage(static_cast<size_t>(NR), nullptr);
    ParallelRanges(NR, 1, [&](int64_t row0, int64_t row1) {
        TMatrix Re6, Im6, Big12;
        AllocMatrix(6, 6, Re6);
        AllocMatrix(6, 6, Im6);
        AllocMatrix(12, 12, Big12);
        for (int64_t ii = row0; ii < row1; ++ii) {
            const int32_t i = static_cast<int32_t>(ii);
            auto fail = [&](const char* message, int32_t j) {
                failColumn[static_cast<size_t>(i)] = j;
                failMessage[static_cast<size_t>(i)] = message;
            };
            for (int32_t j = i + 1; j < NR; ++j) {
                const int32_t bi = 3 * i, bj = 3 * j;
                TakeBlock(R, bi, bi, Re6, 0, 0, 3);
                TakeBlock(R, bi, bj, Re6, 0, 3, 3);
                TakeBlock(R, bj, bi, Re6, 3, 0, 3);
                TakeBlock(R, bj, bj, Re6, 3, 3, 3);
                TakeBlock(I, bi, bi, Im6, 0, 0, 3);
                TakeBlock(I, bi, bj, Im6, 0, 3, 3);
                TakeBlock(I, bj, bi, Im6, 3, 0, 3);
                TakeBlock(I, bj, bj, Im6, 3, 3, 3);
                HermitianToRealBlock(Re6, Im6, Big12);
                if (!CholeskyInPlace(Big12)) {
                    fail(SingularD, j);
                    break;
                }
                const long double d = LogDetFromCholesky(Big12);
                if (!blockOk[static_cast<size_t>(i)] || !blockOk[static_cast<size_t>(j)]) {
                    fail(SingularE, j);
                    break;
                }
                const long double e = W.BlockLogDet[static_cast<size_t>(i)] + W.BlockLogDet[static_cast<size_t>(j)];
                // [[R6, 0], [0, R6]] factors as two copies of R6's factor.
                if (!CholeskyInPlace(Re6)) {
                    fail(SingularF, j);
                    break;
                }
                const long double f = 2 * LogDetFromCholesky(Re6);
                if (!blockOkReal[static_cast<size_t>(i)] || !blockOkReal[static_cast<size_t>(j)]) {
                    fail(SingularG, j);
                    break;
                }
                const long double g =
                    2 * (W.BlockLogDetReal[static_cast<size_t>(i)] + W.BlockLogDetReal[static_cast<size_t>(j)]);
                // The real 12 x 12 forms carry every log-determinant twice; halved,
                // ROI dependences mean what electrode dependences mean.
                Tot.Items[i][j] = Tot.Items[j][i] = static_cast<float>((e - d) / 2);
                Inst.Items[i][j] = Inst.Items[j][i] = static_cast<float>((g - f) / 2);
            }
        }
    });
    for (int32_t i = 0; i < NR; ++i)
        if (failColumn[static_cast<size_t>(i)] >= 0)
            SingularPair(failMessage[static_cast<size_t>(i)], i, failColumn[static_cast<size_t>(i)]);
}
