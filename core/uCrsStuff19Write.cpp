// The connectivity result files and the ROI activity texts.
//
// Each result is one text matrix per band in the layout of the cross-spectra
// text export, written directly (no intermediate binary file) and only when
// its output item is selected.
#include <cmath>
#include <memory>

#include "FileNames.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "uChi2Prob.h"
#include "uCrsStuff17Convert.h"
#include "uCrsStuff19.h"

namespace {

// Chooses the matrix size (W.NR for Roi, W.NE for Eeg) and the chi-square degrees of freedom: Roi
// counts 9 per value, Eeg counts 1.
enum class TSide { Roi, Eeg };
// Lag is not stored; LaggedOf derives it from Tot and Inst for each pair.
enum class TValue { Tot, Inst, Lag };
// Dependence writes the value v unchanged, Coherence writes 1 - exp(-v), and Probability writes
// ChiSquareProb(df, k*v).
enum class TKind { Dependence, Coherence, Probability };

// One output item; Phase picks the normalised accumulators, and Kind with Value fixes the formula
// applied to each pair.
struct TItem {
    int32_t Item;
    const char* Name;  // after "-ROI" / "-EEG"
    bool Phase;        // from the normalised cross-spectra
    TKind Kind;
    TValue Value;
};

// Items 2..19 of the output list (0 and 1 are the activity texts).
const TItem Items[] = {
    {2, "totCoh", false, TKind::Coherence, TValue::Tot},
    {3, "instCoh", false, TKind::Coherence, TValue::Inst},
    {4, "laggedCoh", false, TKind::Coherence, TValue::Lag},
    {5, "totPhase", true, TKind::Coherence, TValue::Tot},
    {6, "instPhase", true, TKind::Coherence, TValue::Inst},
    {7, "laggedPhase", true, TKind::Coherence, TValue::Lag},
    {8, "totCohProb", false, TKind::Probability, TValue::Tot},
    {9, "instCohProb", false, TKind::Probability, TValue::Inst},
    {10, "laggedCohProb", false, TKind::Probability, TValue::Lag},
    {11, "totPhaseProb", true, TKind::Probability, TValue::Tot},
    {12, "instPhaseProb", true, TKind::Probability, TValue::Inst},
    {13, "laggedPhaseProb", true, TKind::Probability, TValue::Lag},
    {14, "linDep", false, TKind::Dependence, TValue::Tot},
    {15, "linInstDep", false, TKind::Dependence, TValue::Inst},
    {16, "linLaggedDep", false, TKind::Dependence, TValue::Lag},
    {17, "nonLinDep", true, TKind::Dependence, TValue::Tot},
    {18, "nonLinInstDep", true, TKind::Dependence, TValue::Inst},
    {19, "nonLinLaggedDep", true, TKind::Dependence, TValue::Lag},
};

// Flags and Bins point at the caller's vectors, so a TResultArgs is valid only while those vectors
// live.
struct TResultArgs {
    std::string BaseName;
    int32_t NumFiles, NE, NTF, NTF2, BandType;
    float SampRate, F1, F2, FreqRes;
    const TIntVector* Flags;
    const TIntVector* Bins;
};

// The flag for an item sits one slot further on, so item 2 reads flags[3]; only the value 1
// selects it.
bool Selected(const TIntVector& flags, int32_t item) { return flags[item + 1] == 1; }

// Keeps the lagged value positive: tot 0.5 with inst 0.5 gives 0, which becomes 1e-6, so its
// coherence is about 1e-6 rather than 0 or negative.
long double LaggedOf(long double tot, long double inst) {
    long double lag = tot - inst;
    if (lag <= 1e-7L) lag = 1e-6L;
    return lag;
}

// Tot counts twice: Roi gives 18 for Tot and 9 for Inst or Lag; Eeg gives 2 and 1.
int32_t DegreesOfFreedom(TSide side, TValue v) {
    const int32_t pq = side == TSide::Roi ? 9 : 1;
    return v == TValue::Tot ? 2 * pq : pq;
}

// Out stays null until every selected item has been gathered; Values holds the band's matrix
// before it is written.
struct TOpenResult {
    const TItem* Item;
    std::unique_ptr<TTextWriter> Out;
    TMatrix Values;  // N x N of the current band
};

// Writes the selected results of one side and one accumulator (linear or
// normalised) among the kinds asked for, computing the dependences once per
// band.
void WriteResults(TConnectivityWork& W, TSide side, bool phase, bool measures, bool probabilities,
                  const TResultArgs& a) {
    const TIntVector& flags = *a.Flags;
    const TIntVector& bins = *a.Bins;
    const int32_t nb = W.Bands.NumBands;
    // Every check throws before any output file is created.
    if (flags.Count != ConnOutputItems) throw DimensionError("Connectivity output flags");
    if (bins.Count != nb) throw DimensionError("Connectivity band bins");
    if (W.NE == 0 || a.NE != W.NE) throw DimensionError("Connectivity electrodes");
    if (a.NumFiles < 1) throw StmxError("No EEG epochs for " + a.BaseName);

    std::vector<TOpenResult> open;
    for (const TItem& it : Items) {
        // A call handles only one accumulator, so an item is taken only when its Phase matches.
        if (it.Phase != phase || !Selected(flags, it.Item)) continue;
        const bool isProb = it.Kind == TKind::Probability;
        // Measures are the Dependence and Coherence kinds; probabilities are the Probability kind.
        if ((isProb && !probabilities) || (!isProb && !measures)) continue;
        open.push_back({&it, nullptr, TMatrix()});
    }
    // Nothing is selected, so no file is opened and no dependence is computed.
    if (open.empty()) return;

    const int32_t n = side == TSide::Roi ? W.NR : W.NE;
    const std::string prefix = side == TSide::Roi ? "-ROI" : "-EEG";
    for (TOpenResult& r : open) {
        // The suffix is the side prefix, the item name and ".txt", for example
        // "-ROIlaggedCoh.txt".
        const std::string name = ChangeFileExt(a.BaseName, prefix + r.Item->Name + ".txt");
        RefuseOutputOverInputs(name, W.Inputs);
        r.Out = std::make_unique<TTextWriter>(name);
        WriteCrssTextHeader(*r.Out, name, a.NumFiles, n, a.NTF, a.NTF2, nb, a.BandType, a.SampRate, a.F1, a.F2,
                            a.FreqRes);
        // Every file gets its header before any band is computed, so each band block is appended
        // to all of them in the same pass.
        AllocMatrix(n, n, r.Values);
    }

    TMatrixArray& acc = side == TSide::Roi ? (phase ? W.ConnRoiPhaseCrss : W.ConnRoiCrss)
                                           : (phase ? W.ConnEegPhaseCrss : W.ConnEegCrss);
    // These scratch matrices are overwritten for each band by the dependence call and then read by
    // every open item.
    TMatrix& tot = side == TSide::Roi ? W.RoiTot : W.EegTot;
    TMatrix& inst = side == TSide::Roi ? W.RoiInst : W.EegInst;
    // Bands run from 1 to nb, and acc and bins are both read at index b.
    for (int32_t b = 1; b <= nb; ++b) {
        try {
            if (side == TSide::Roi)
                RoiDependence(W, W.NR, acc[b], tot, inst);
            else
                EegDependence(W.NE, acc[b], tot, inst);
        } catch (const TConnPairError& e) {
            // The pair error is rethrown with the band number and the base name added.
            throw StmxError(std::string(e.what()) + " in band " + std::to_string(b) + " of " + a.BaseName);
        }
        // Independent complex Fourier coefficients of the band, over all epochs.
        const long double k = static_cast<long double>(static_cast<int64_t>(a.NumFiles) * bins[b]);
        for (TOpenResult& r : open) {
            const TItem& it = *r.Item;
            const int32_t df = DegreesOfFreedom(side, it.Value);
            for (int32_t i = 0; i < n; ++i)
                for (int32_t j = 0; j < n; ++j) {
                    const long double t = tot.Items[i][j], s = inst.Items[i][j];
                    const long double v = it.Value == TValue::Tot ? t : it.Value == TValue::Inst ? s : LaggedOf(t, s);
                    long double x;
                    switch (it.Kind) {
                        case TKind::Dependence:
                            x = v;
                            break;
                        case TKind::Coherence:
                            // The diagonal is fixed at 1; off the diagonal, v = 1 gives about
                            // 0.632.
                            x = i == j ? 1 : 1 - std::exp(-v);
                            break;
                        default:
                            // Rows run in ascending order, so row j < i is already filled, and the
                            // mirror copies its value: the matrix is symmetric and each pair costs
                            // one ChiSquareProb call. An Eeg Inst value of 0.01 with k = 320 tests
                            // the statistic 3.2 at df 1.
                            if (i == j)
                                x = 0;
                            else if (j < i)
                                x = r.Values.Items[j][i];  // mirrored
                            else
                                x = ChiSquareProb(df, k * v);
                            break;
                    }
                    // The value is stored as a float, so a mirrored probability is read back at
                    // single precision.
                    r.Values.Items[i][j] = static_cast<float>(x);
                }
            // Each band block starts with EndLine, followed by n lines of n values each.
            r.Out->EndLine();
            for (int32_t i = 0; i < n; ++i) {
                for (int32_t j = 0; j < n; ++j) r.Out->PutSci(r.Values.Items[i][j]);
                r.Out->EndLine();
            }
        }
    }
    // Files are committed only after all bands have been written for all of them; an exception
    // thrown earlier skips Commit for every file.
    for (TOpenResult& r : open) r.Out->Commit();
    for (TOpenResult& r : open) FreeMatrix(r.Values);
}

TResultArgs Args(const std::string& BaseName, int32_t NumFiles, int32_t NE, int32_t NTF, int32_t NTF2,
                 int32_t BandType, float SampRate, float F1, float F2, float FreqRes, const TIntVector& Flags,
                 const TIntVector& Bins) {
    return {BaseName, NumFiles, NE, NTF, NTF2, BandType, SampRate, F1, F2, FreqRes, &Flags, &Bins};
}

}  // namespace

// Measures and probabilities go out in one call per accumulator, so each band's dependences are
// computed once rather than once per kind.
void WriteConnectivityResults(TConnectivityWork& W, const std::string& BaseName, int32_t NumFiles, int32_t NE,
                              int32_t NTF, int32_t NTF2, int32_t BandType, float SampRate, float F1, float F2,
                              float FreqRes, const TIntVector& Flags, const TIntVector& Bins, bool IncludeEEG) {
    const TResultArgs a = Args(BaseName, NumFiles, NE, NTF, NTF2, BandType, SampRate, F1, F2, FreqRes, Flags, Bins);
    // Measures and probabilities of one accumulator share its dependences.
    for (bool phase : {false, true}) WriteResults(W, TSide::Roi, phase, true, true, a);
    if (IncludeEEG)
        for (bool phase : {false, true}) WriteResults(W, TSide::Eeg, phase, true, true, a);
}

// The ROI measures only; WriteRoiConnProb writes the probabilities and recomputes the dependences.
void WriteRoiConnectivity(TConnectivityWork& W, const std::string& BaseName, int32_t NumFiles, int32_t NE,
                          int32_t NTF, int32_t NTF2, int32_t BandType, float SampRate, float F1, float F2,
                          float FreqRes, const TIntVector& Flags, const TIntVector& Bins) {
    const TResultArgs a = Args(BaseName, NumFiles, NE, NTF, NTF2, BandType, SampRate, F1, F2, FreqRes, Flags, Bins);
    for (bool phase : {false, true}) WriteResults(W, TSide::Roi, phase, true, false, a);
}

void WriteEegConnectivity(TConnectivityWork& W, const std::string& BaseName, int32_t NumFiles, int32_t NE,
                          int32_t NTF, int32_t NTF2, int32_t BandType, float SampRate, float F1, float F2,
                          float FreqRes, const TIntVector& Flags, const TIntVector& Bins) {
    const TResultArgs a = Args(BaseName, NumFiles, NE, NTF, NTF2, BandType, SampRate, F1, F2, FreqRes, Flags, Bins);
    for (bool phase : {false, true}) WriteResults(W, TSide::Eeg, phase, true, false, a);
}

// The ROI probabilities only; the dependences are recomputed here for every band.
void WriteRoiConnProb(TConnectivityWork& W, const std::string& BaseName, int32_t NumFiles, int32_t NE, int32_t NTF,
                      int32_t NTF2, int32_t BandType, float SampRate, float F1, float F2, float FreqRes,
                      const TIntVector& Flags, const TIntVector& Bins) {
    const TResultArgs a = Args(BaseName, NumFiles, NE, NTF, NTF2, BandType, SampRate, F1, F2, FreqRes, Flags, Bins);
    for (bool phase : {false, true}) WriteResults(W, TSide::Roi, phase, false, true, a);
}

void WriteEegConnProb(TConnectivityWork& W, const std::string& BaseName, int32_t NumFiles, int32_t NE, int32_t NTF,
                      int32_t NTF2, int32_t BandType, float SampRate, float F1, float F2, float FreqRes,
                      const TIntVector& Flags, const TIntVector& Bins) {
    const TResultArgs a = Args(BaseName, NumFiles, NE, NTF, NTF2, BandType, SampRate, F1, F2, FreqRes, Flags, Bins);
    for (bool phase : {false, true}) WriteResults(W, TSide::Eeg, phase, false, true, a);
}

void WriteRoiActivityTexts(TConnectivityWork& W, const std::string& EegFile, int32_t NumFrames, int32_t NE,
                           bool SqrAct, bool XyzAct) {
    // These checks run before the early return, so bad dimensions throw even when no text is asked
    // for.
    if (W.NR < 1 || NE != W.ConnRoiTransf.Cols) throw DimensionError("WriteRoiActivityTexts");
    if (NumFrames < 1) throw DimensionError("WriteRoiActivityTexts: no frames");
    if (!SqrAct && !XyzAct) return;
    const std::string sqrName = ChangeFileExt(EegFile, "-SqrAct@Rois.txt");
    const std::string xyzName = ChangeFileExt(EegFile, "-XyzAct@Rois.txt");
    // Both names are checked even when only one file is written.
    for (const std::string& name : {sqrName, xyzName}) RefuseOutputOverInputs(name, {EegFile, W.RoiTransfFile});
    std::unique_ptr<TTextWriter> sqr, xyz;
    if (SqrAct) sqr = std::make_unique<TTextWriter>(sqrName);
    if (XyzAct) xyz = std::make_unique<TTextWriter>(xyzName);
    const int32_t nr = W.NR;
    TEegValueReader in(EegFile);
    for (int32_t t = 0; t < NumFrames; ++t) {
        // Each frame is NE values read into W.BinRe; the product fills W.RoiRe with three values
        // per ROI, stored at 3r, 3r+1 and 3r+2.
        in.ReadValues(W.BinRe.Items, NE);
        MatVecMult(W.RoiRe, W.ConnRoiTransf, W.BinRe);
        const float* y = W.RoiRe.Items;
        if (sqr) {
            for (int32_t r = 0; r < nr; ++r) {
                long double s = 0;
                // The squares are summed in extended precision and rounded once: components (1, 2,
                // 2) give 9.
                for (int c = 0; c < 3; ++c) s += static_cast<long double>(y[3 * r + c]) * y[3 * r + c];
                sqr->PutSci(static_cast<float>(s));
            }
            sqr->EndLine();
        }
        // Each frame writes three lines (x, then y, then z), each holding NR values, so 10 frames
        // of 2 ROIs give 30 lines.
        if (xyz)
            for (int c = 0; c < 3; ++c) {
                for (int32_t r = 0; r < nr; ++r) xyz->PutSci(y[3 * r + c]);
                xyz->EndLine();
            }
    }
    // Files are committed only after the last frame has been written.
    if (sqr) sqr->Commit();
    if (xyz) xyz->Commit();
}
