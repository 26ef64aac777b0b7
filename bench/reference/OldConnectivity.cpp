// The connectivity engine as it was before its rewrite (epochs accumulated
// and pairs computed on one core), kept as the reference that the tests and
// the benchmarks compare the product's engine with. Not part of any program.
#include "OldEngines.h"

#include <algorithm>
#include <cmath>

#include "MemoryBudget.h"
#include "StmxErrors.h"
#include "uDFT.h"
#include "uEEG2Tmx15.h"

namespace OldEngine {

namespace {

// W.NE of 0 marks an unallocated work set. NTF must lie in 1..NTF2, since ReadEpoch pads samples
// NTF..NTF2-1. NE and NTF2 must match the sizes the work set was allocated with.
void CheckAllocated(const TConnectivityWork& W, int32_t NTF, int32_t NTF2, int32_t NE) {
    if (W.NE == 0) throw DimensionError("Connectivity work set not allocated");
    if (NE != W.NE || NTF2 != W.NTF2 || NTF < 1 || NTF > NTF2) throw DimensionError("Connectivity epoch size");
}

// Steps shared by the add operations: the epoch as read (electrode rows),
// average reference, padding with the channel mean, optional taper, FFT.
void ReadEpoch(TConnectivityWork& W, TEegValueReader& in, int32_t NTF, bool AvgRef, const TVector* Window) {
    const int32_t ne = W.NE, ntf2 = W.NTF2;
    std::vector<float> frame(static_cast<size_t>(ne));
    // Each read returns one frame, a value per electrode; the loop transposes the NTF frames into
    // one row per electrode.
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
    // The mean of the NTF real samples pads each row up to NTF2: with NTF 100 and NTF2 128,
    // samples 100 to 127 get the mean. The taper then covers the whole padded row. The imaginary
    // row is zeroed so that Fft transforms a real signal in place.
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

// The index and the bin in the message count from 1.
[[noreturn]] void ZeroAmplitude(const std::string& file, const std::string& what, int32_t index, int32_t bin) {
    throw StmxError("Zero Fourier amplitude in " + file + " at " + what + " " + std::to_string(index) +
                    ", frequency bin " + std::to_string(bin) + ": a flat channel? Can't normalise");
}

// Adds the bins of every band of the transformed epoch to the accumulators.
void Accumulate(TConnectivityWork& W, float FreqRes, const std::string& file) {
    const int32_t ne = W.NE, nr = W.NR;
    // Bands are numbered from 1. BandBins gives each band's bins, also counted from 1, hence f - 1
    // into the transformed rows.
    for (int32_t b = 1; b <= W.Bands.NumBands; ++b) {
        int32_t lo, hi;
        BandBins(W.Bands, b, FreqRes, lo, hi);
        for (int32_t f = lo; f <= hi; ++f) {
            for (int32_t e = 0; e < ne; ++e) {
                W.BinRe.Items[e] = W.EpochRe.Items[e][f - 1];
                W.BinIm.Items[e] = W.EpochIm.Items[e][f - 1];
            }
            // Per bin, four accumulators grow in turn: electrode and ROI cross-spectra from the
            // raw coefficients, then the same two from coefficients scaled to unit amplitude.
            AccumulateCrossSpectrum(W.BinRe, W.BinIm, W.ConnEegCrss[b]);
            // The ROI coefficients come from the raw electrode coefficients.
            MatVecMult(W.RoiRe, W.ConnRoiTransf, W.BinRe);
            MatVecMult(W.RoiIm, W.ConnRoiTransf, W.BinIm);
            AccumulateCrossSpectrum(W.RoiRe, W.RoiIm, W.ConnRoiCrss[b]);
            for (int32_t e = 0; e < ne; ++e) {
                // The amplitude is taken in long double so that the squares can't overflow before
                // the root. An amplitude that doesn't fit single precision turns infinite and
                // stops the file. Once it is finite, a value not above 0 is a zero amplitude,
                // which the division below can't take.
                const long double re = W.BinRe.Items[e], im = W.BinIm.Items[e];
                const float a = static_cast<float>(std::sqrt(re * re + im * im));
                if (!std::isfinite(a)) BeyondSingleRange(file);
                if (!(a > 0)) ZeroAmplitude(file, "electrode", e + 1, f);
                W.BinRe.Items[e] /= a;
                W.BinIm.Items[e] /= a;
            }
            AccumulateCrossSpectrum(W.BinRe, W.BinIm, W.ConnEegPhaseCrss[b]);
            // Each ROI owns three consecutive complex coefficients, scaled together by their joint
            // norm so that the three-component vector gets unit length. For example, real parts 3,
            // 0, 4 with zero imaginary parts give n 5 and scaled parts 0.6, 0, 0.8.
            for (int32_t r = 0; r < nr; ++r) {
                float* re = W.RoiRe.Items + 3 * r;
                float* im = W.RoiIm.Items + 3 * r;
                float s = 0;  // single precision
                for (int c = 0; c < 3; ++c) s += re[c] * re[c] + im[c] * im[c];
                const float n = std::sqrt(s);
                if (!std::isfinite(n)) BeyondSingleRange(file);
                if (!(n > 0)) ZeroAmplitude(file, "ROI", r + 1, f);
                for (int c = 0; c < 3; ++c) {
                    re[c] /= n;
                    im[c] /= n;
                }
            }
            AccumulateCrossSpectrum(W.RoiRe, W.RoiIm, W.ConnRoiPhaseCrss[b]);
        }
    }
}

// The powers of the linear accumulators bound every other value of them:
// while they are finite, so are the cross-spectra.
void CheckPowersFinite(const TConnectivityWork& W, const std::string& file) {
    // Only the diagonals of the two linear accumulators are tested; the phase accumulators are
    // not.
    for (const TMatrixArray* acc : {&W.ConnEegCrss, &W.ConnRoiCrss})
        for (const TMatrix& m : acc->Items)
            for (int32_t i = 0; i < m.Rows; ++i)
                if (!std::isfinite(m.Items[i][i])) BeyondSingleRange(file);
}

// Adds the observations of one epoch under the given settings.
void CountEpochObservations(TConnectivityWork& W, int32_t NTF, float FreqRes, const TVector* Window) {
    // The per-epoch observations depend only on NTF, FreqRes and the taper, so they are recomputed
    // only when one of these differs from the cached settings. With a taper, its values are
    // compared one by one; FreqRes is compared exactly.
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
    // Each band sums three kinds of observation, each kept as an instantaneous and a lagged count.
    for (size_t b = 0; b < W.ObsSum.size(); ++b)
        for (int k = 0; k < 3; ++k) {
            W.ObsSum[b].Kind[k].Inst += W.ObsEpoch[b].Kind[k].Inst;
            W.ObsSum[b].Kind[k].Lag += W.ObsEpoch[b].Kind[k].Lag;
        }
}

void AddOneFile(TConnectivityWork& W, const std::string& FileName, int32_t NTF, int32_t NTF2, int32_t NE,
                bool AvgRef, float FreqRes, const TVector* Window) {
    // Sizes are checked before the file is opened. The epoch count and input list grow only after
    // the epoch has been read, accumulated and checked, so an exception leaves those two
    // unchanged.
    CheckAllocated(W, NTF, NTF2, NE);
    // The taper multiplies all NTF2 padded samples, so its length must be NTF2.
    if (Window && Window->Count != NTF2) throw DimensionError("Connectivity taper window size");
    CheckBandBins(W.Bands, FreqRes, NTF2);
    TEegValueReader in(FileName);
    ReadEpoch(W, in, NTF, AvgRef, Window);
    Accumulate(W, FreqRes, FileName);
    CheckPowersFinite(W, FileName);
    CountEpochObservations(W, NTF, FreqRes, Window);
    W.NumEpochs += 1;
    W.Inputs.push_back(FileName);
}

}  // namespace

// One epoch without a taper.
void AddEegFileToConnectivity(TConnectivityWork& W, const std::string& FileName, int32_t NTF, int32_t NTF2,
                              int32_t NE, bool AvgRef, float FreqRes) {
    AddOneFile(W, FileName, NTF, NTF2, NE, AvgRef, FreqRes, nullptr);
}

// One epoch tapered by Window.
void AddEegFileToConnectivity2(TConnectivityWork& W, const std::string& FileName, int32_t NTF, int32_t NTF2,
                               int32_t NE, bool AvgRef, float FreqRes, const TVector& Window) {
    AddOneFile(W, FileName, NTF, NTF2, NE, AvgRef, FreqRes, &Window);
}

void AddBigEegFileToConnectivity(TConnectivityWork& W, const std::string& FileName, int32_t NTF, int32_t NTF2,
                                 int32_t NE, bool AvgRef, float FreqRes, int32_t& NumEpochs) {
    CheckAllocated(W, NTF, NTF2, NE);
    CheckBandBins(W.Bands, FreqRes, NTF2);
    // Integer division keeps whole epochs only. For example, 10000 values with NE 20 and NTF 128
    // make 500 frames and 3 epochs, and the last 116 frames are not read.
    const int64_t epochs = CountEegValues(FileName) / NE / NTF;
    if (epochs > INT32_MAX) throw StmxError("Too many epochs in " + FileName);
    // NumEpochs gives the caller this file's count, while W.NumEpochs keeps the running total.
    NumEpochs = static_cast<int32_t>(epochs);
    TEegValueReader in(FileName);
    for (int32_t k = 0; k < NumEpochs; ++k) {
        ReadEpoch(W, in, NTF, AvgRef, nullptr);
        Accumulate(W, FreqRes, FileName);
        CheckPowersFinite(W, FileName);
        CountEpochObservations(W, NTF, FreqRes, nullptr);
        W.NumEpochs += 1;
    }
    // The file is listed once, however many epochs it held.
    W.Inputs.push_back(FileName);
}

// Reads channel i's power at S[i][i], the pair's real part above the diagonal and its imaginary
// part below it. Tot is log(p / dt) and Inst is log(p / d). For example, powers 2 and 2 with re 1
// and im 1 give p 4, d 3, dt 2, Tot log 2 ≈ 0.69 and Inst log(4/3) ≈ 0.29.
void EegDependence(int32_t NE, const TMatrix& S, TMatrix& Tot, TMatrix& Inst) {
    if (S.Rows != NE || S.Cols != NE || Tot.Rows < NE || Tot.Cols < NE || Inst.Rows < NE || Inst.Cols < NE)
        throw DimensionError("EegDependence");
    // Only pairs i < j are computed, each written to both triangles; the diagonal is 0.
    for (int32_t i = 0; i < NE; ++i) Tot.Items[i][i] = Inst.Items[i][i] = 0;
    for (int32_t i = 0; i < NE; ++i)
        for (int32_t j = i + 1; j < NE; ++j) {
            // The product and differences stay in long double up to the logarithm and are cast to
            // float only at the end.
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

// Appends the two ROIs, counted from 1, to the message.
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
    // factors, value for value. They are computed once per ROI.
    for (int32_t r = 0; r < NR; ++r) {
        // Per ROI, the 6 x 6 real form of its complex 3 x 3 block gives the complex
        // log-determinant, and the real part alone gives the real one. A failed factorisation is
        // kept in BlockOk or BlockOkReal and reported only when a pair uses that ROI.
        TakeBlock(R, 3 * r, 3 * r, W.Re3, 0, 0, 3);
        TakeBlock(I, 3 * r, 3 * r, W.Im3, 0, 0, 3);
        HermitianToRealBlock(W.Re3, W.Im3, W.Big6);
        W.BlockOk[static_cast<size_t>(r)] = CholeskyInPlace(W.Big6);
        if (W.BlockOk[static_cast<size_t>(r)]) W.BlockLogDet[static_cast<size_t>(r)] = LogDetFromCholesky(W.Big6);
        W.BlockOkReal[static_cast<size_t>(r)] = CholeskyInPlace(W.Re3);
        if (W.BlockOkReal[static_cast<size_t>(r)])
            W.BlockLogDetReal[static_cast<size_t>(r)] = LogDetFromCholesky(W.Re3);
    }
    for (int32_t i = 0; i < NR; ++i) Tot.Items[i][i] = Inst.Items[i][i] = 0;
    for (int32_t i = 0; i < NR; ++i)
        for (int32_t j = i + 1; j < NR; ++j) {
            const int32_t bi = 3 * i, bj = 3 * j;
            // The 6 x 6 pair matrix is assembled from the four 3 x 3 blocks of ROIs i and j, in
            // real and imaginary parts.
            TakeBlock(R, bi, bi, W.Re6, 0, 0, 3);
            TakeBlock(R, bi, bj, W.Re6, 0, 3, 3);
            TakeBlock(R, bj, bi, W.Re6, 3, 0, 3);
            TakeBlock(R, bj, bj, W.Re6, 3, 3, 3);
            TakeBlock(I, bi, bi, W.Im6, 0, 0, 3);
            TakeBlock(I, bi, bj, W.Im6, 0, 3, 3);
            TakeBlock(I, bj, bi, W.Im6, 3, 0, 3);
            TakeBlock(I, bj, bj, W.Im6, 3, 3, 3);
            HermitianToRealBlock(W.Re6, W.Im6, W.Big12);
            if (!CholeskyInPlace(W.Big12)) SingularPair(SingularD, i, j);
            // d is the log-determinant of the full complex pair and e that of its block-diagonal
            // form; f and g are the same for the real parts.
            const long double d = LogDetFromCholesky(W.Big12);
            if (!W.BlockOk[static_cast<size_t>(i)] || !W.BlockOk[static_cast<size_t>(j)])
                SingularPair(SingularE, i, j);
            const long double e = W.BlockLogDet[static_cast<size_t>(i)] + W.BlockLogDet[static_cast<size_t>(j)];
            // [[R6, 0], [0, R6]] factors as two copies of R6's factor.
            if (!CholeskyInPlace(W.Re6)) SingularPair(SingularF, i, j);
            const long double f = 2 * LogDetFromCholesky(W.Re6);
            if (!W.BlockOkReal[static_cast<size_t>(i)] || !W.BlockOkReal[static_cast<size_t>(j)])
                SingularPair(SingularG, i, j);
            const long double g =
                2 * (W.BlockLogDetReal[static_cast<size_t>(i)] + W.BlockLogDetReal[static_cast<size_t>(j)]);
            // The real 12 x 12 forms carry every log-determinant twice; halved,
            // ROI dependences mean what electrode dependences mean.
            Tot.Items[i][j] = Tot.Items[j][i] = static_cast<float>((e - d) / 2);
            Inst.Items[i][j] = Inst.Items[j][i] = static_cast<float>((g - f) / 2);
        }
}

}  // namespace OldEngine
