// The connectivity result files and the ROI activity texts.
//
// Each result is one text matrix per band in the layout of the cross-spectra
// text export, written directly (no intermediate binary file) and only when
// its output item is selected.
#include <cmath>
#include <memory>
#include <vector>

#include "FileNames.h"
#include "OutputSet.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "uChi2Prob.h"
#include "uCrsStuff17Convert.h"
#include "uCrsStuff19.h"
#include "uTmxParallel.h"

namespace {

// Selects the node set a result is about: the ROI side uses W.NR nodes, the ROI accumulators, the
// "-ROI" file suffix and 9 degrees of freedom per value, while the electrode side uses W.NE nodes
// and 1.
enum class TSide { Roi, Eeg };
// The lagged value is never stored; it is derived per cell by LaggedOf from the total and
// instantaneous matrices.
enum class TValue { Tot, Inst, Lag };
// Dependence is written as computed; coherence is mapped to 1 - exp(-v); probability goes through
// the chi-square with the band's observation counts.
enum class TKind { Dependence, Coherence, Probability };

// One entry of the connectivity output list; Item is the list index, and the flag for it sits one
// place later in the flags vector (see Selected).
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

// The parameters shared by every part of one write; the three pointers are the caller's objects
// taken by Args, so they must outlive the whole AsOneResult call.
struct TResultArgs {
    std::string BaseName;
    int32_t NumFiles, NE, NTF, NTF2, BandType;
    float SampRate, F1, F2, FreqRes;
    const TIntVector* Flags;
    const TIntVector* Bins;
    const TProgress* Progress;  // its Stop ends the write between bands
};

// Flags are read at item + 1, so the first flag entry never selects an item, and only the exact
// value 1 selects one.
bool Selected(const TIntVector& flags, int32_t item) { return flags[item + 1] == 1; }

// The suffix handed to ChangeFileExt is the side tag, the item name and ".txt", e.g. "-ROI" +
// "laggedCoh" + ".txt" for item 4 on the ROI side.
std::string ResultFileName(const std::string& base, TSide side, const TItem& item) {
    return ChangeFileExt(base, std::string(side == TSide::Roi ? "-ROI" : "-EEG") + item.Name + ".txt");
}

// Shared by RoiActivityTextNames and WriteRoiActivityTexts, so the names planned for a result are
// the names actually written.
const char* const SqrActSuffix = "-SqrAct@Rois.txt";
const char* const XyzActSuffix = "-XyzAct@Rois.txt";

// Any difference at or below 1e-7, including small negative ones left by rounding, becomes 1e-6:
// tot 0.30 with inst 0.30 gives 1e-6, never zero or negative.
long double LaggedOf(long double tot, long double inst) {
    long double lag = tot - inst;
    if (lag <= 1e-7L) lag = 1e-6L;
    return lag;
}

// Total values have twice the degrees of freedom of their instantaneous or lagged parts: an ROI
// total gets 18, an electrode lagged value gets 1.
int32_t DegreesOfFreedom(TSide side, TValue v) {
    const int32_t pq = side == TSide::Roi ? 9 : 1;
    return v == TValue::Tot ? 2 * pq : pq;
}

using TResultFiles = std::vector<std::unique_ptr<TTextWriter>>;

[[noreturn]] void BeyondSingleRange(const std::string& what) {
    throw StmxError("The cross-spectra for " + what + " are beyond the single-precision range: nothing written");
}

// Every cell of every band is checked before any band's dependences are computed, so a NaN or
// infinity in the accumulator stops the part before a single value is produced.
void CheckAccumulatorFinite(const TMatrixArray& acc, const std::string& base) {
    for (const TMatrix& m : acc.Items)
        for (int32_t i = 0; i < m.Rows; ++i)
            for (int32_t j = 0; j < m.Cols; ++j)
                if (!std::isfinite(m.Items[i][j])) BeyondSingleRange(base);
}

// Independent complex observations behind the accumulator of band b (see
// uCrsStuff19.h): NumFiles times those of one epoch.
void BandObservationsOf(const TConnectivityWork& W, TObservationKind kind, int32_t b, const TResultArgs& a,
                        long double& inst, long double& lag) {
    // Without per-epoch observations for every band, both counts fall back to the band's bin count
    // times the file count: 10 files and a 4-bin band give 40 each.
    if (W.NumEpochs < 1 || W.ObsSum.size() != static_cast<size_t>(W.Bands.NumBands)) {
        // cross-spectra not accumulated here: the bins as counted
        inst = lag = static_cast<long double>(static_cast<int64_t>(a.NumFiles) * (*a.Bins)[b]);
        return;
    }
    // Bands are numbered from 1, ObsSum from 0.
    const TBandObservations& sum = W.ObsSum[static_cast<size_t>(b - 1)].Kind[kind];
    // The sum over epochs is averaged and then scaled to the file count: an Inst sum of 30 over 10
    // epochs with 12 files gives 3 × 12 = 36.
    inst = sum.Inst / W.NumEpochs * a.NumFiles;
    lag = sum.Lag / W.NumEpochs * a.NumFiles;
}

// A selected item while its part is being written: its open writer and the N x N float values of
// the band in hand.
struct TOpenResult {
    const TItem* Item;
    std::unique_ptr<TTextWriter> Out;
    TMatrix Values;  // N x N of the current band
};

// The results of one side and one accumulator (linear or normalised) among
// the kinds asked for: what one pass over the bands writes.
struct TPart {
    // Phase picks the normalised accumulator; Measures and Probabilities pick which item kinds of
    // that accumulator are written.
    TSide Side;
    bool Phase, Measures, Probabilities;
};

// The items of a part the flags select, in the order written.
std::vector<const TItem*> PartItems(const TIntVector& flags, const TPart& part) {
    // The flags must cover the whole output list, or no item is chosen at all.
    if (flags.Count != ConnOutputItems) throw DimensionError("Connectivity output flags");
    std::vector<const TItem*> items;
    for (const TItem& it : Items) {
        // Items of the other accumulator and unselected items are skipped; the table order is
        // kept, so files are written and planned in the same order.
        if (it.Phase != part.Phase || !Selected(flags, it.Item)) continue;
        const bool isProb = it.Kind == TKind::Probability;
        // Dependences and coherences count as measures; only the Probability kind needs
        // Probabilities.
        if ((isProb && !part.Probabilities) || (!isProb && !part.Measures)) continue;
        items.push_back(&it);
    }
    return items;
}

// Writes the selected results of a part, computing the dependences once per
// band.
void WriteResults(TConnectivityWork& W, const TPart& part, const TResultArgs& a, TResultFiles& done) {
    const TSide side = part.Side;
    const bool phase = part.Phase;
    const TIntVector& bins = *a.Bins;
    const int32_t nb = W.Bands.NumBands;
    // The flags are checked here, before the bins, electrodes and file count.
    const std::vector<const TItem*> items = PartItems(*a.Flags, part);
    if (bins.Count != nb) throw DimensionError("Connectivity band bins");
    if (W.NE == 0 || a.NE != W.NE) throw DimensionError("Connectivity electrodes");
    if (a.NumFiles < 1) throw StmxError("No EEG epochs for " + a.BaseName);

    std::vector<TOpenResult> open;
    for (const TItem* it : items) open.push_back({it, nullptr, TMatrix()});
    // A part with no selected item opens no file and computes no dependence.
    if (open.empty()) return;

    const int32_t n = side == TSide::Roi ? W.NR : W.NE;
    for (TOpenResult& r : open) {
        // Each file is refused if it would overwrite one of W.Inputs, then created and given the
        // cross-spectra text header before any band is computed.
        const std::string name = ResultFileName(a.BaseName, side, *r.Item);
        RefuseOutputOverInputs(name, W.Inputs);
        r.Out = std::make_unique<TTextWriter>(name);
        WriteCrssTextHeader(*r.Out, name, a.NumFiles, n, a.NTF, a.NTF2, nb, a.BandType, a.SampRate, a.F1, a.F2,
                            a.FreqRes);
        AllocMatrix(n, n, r.Values);
    }

    // One accumulator serves every item of the part, so its dependences are computed once per band
    // and shared by all of them.
    TMatrixArray& acc = side == TSide::Roi ? (phase ? W.ConnRoiPhaseCrss : W.ConnRoiCrss)
                                           : (phase ? W.ConnEegPhaseCrss : W.ConnEegCrss);
    CheckAccumulatorFinite(acc, a.BaseName);
    const TObservationKind kind = !phase ? ObsLinear : side == TSide::Roi ? ObsRoiPhase : ObsEegPhase;
    // tot and inst are scratch matrices in W, overwritten for each band; every item must read them
    // before the next band starts.
    TMatrix& tot = side == TSide::Roi ? W.RoiTot : W.EegTot;
    TMatrix& inst = side == TSide::Roi ? W.RoiInst : W.EegInst;
    for (int32_t b = 1; b <= nb; ++b) {
        LetScopeEventsRun();
        // A Stop is honoured only here, between bands; the files written so far are never
        // committed, because commits happen only in WriteAllOrNone.
        ReadStop(a.Progress);  // none of the job's results is left
        try {
            if (side == TSide::Roi)
                RoiDependence(W, W.NR, acc[b], tot, inst);
            else
                EegDependence(W.NE, acc[b], tot, inst);
        } catch (const TConnPairError& e) {
            // Band number and file base name are added to the pair error so the message points at
            // the band that failed.
            throw StmxError(std::string(e.what()) + " in band " + std::to_string(b) + " of " + a.BaseName);
        }
        // Independent complex observations of the band, over all epochs.
        long double kInst, kLag;
        BandObservationsOf(W, kind, b, a, kInst, kLag);
        for (TOpenResult& r : open) {
            const TItem& it = *r.Item;
            // Needed only by the probability items; the total is the exception and may use the
            // instantaneous degrees of freedom below.
            const int32_t df = DegreesOfFreedom(side, it.Value);
            const bool prob = it.Kind == TKind::Probability;
            // A probability whose evaluation did not converge, per cell: its
            // message is shown, in the order of the cells, after the rows
            // are computed on all cores.
            std::vector<signed char> pause(prob ? static_cast<size_t>(n) * n : 0, 0);
            // Coherence example: a dependence of ln 2 gives 1 - 0.5 = 0.5. The total probability
            // combines kInst × inst + kLag × (tot - inst), which equals kLag × tot - (kLag -
            // kInst) × inst; with kInst = kLag = 40 this is 40 × tot.
            auto value = [&](int32_t i, int32_t j) -> long double {
                const long double t = tot.Items[i][j], s = inst.Items[i][j];
                const long double v = it.Value == TValue::Tot ? t : it.Value == TValue::Inst ? s : LaggedOf(t, s);
                switch (it.Kind) {
                    case TKind::Dependence:
                        return v;
                    case TKind::Coherence:
                        return i == j ? 1 : 1 - std::exp(-v);
                    default: {
                        // The diagonal has coherence 1 and probability 0, without calling the
                        // chi-square.
                        if (i == j) return 0;
                        int p = 0;
                        long double x;
                        if (it.Value == TValue::Inst)
                            x = ChiSquareProbQuiet(df, kInst * v, p);
                        else if (it.Value == TValue::Lag)
                            x = ChiSquareProbQuiet(df, kLag * v, p);
                        else if (kLag > 0)  // kInst Inst + kLag (Tot - Inst): k Tot when the two agree
                            x = ChiSquareProbQuiet(df, kLag * t - (kLag - kInst) * s, p);
                        else  // only real coefficients: the total is the instantaneous dependence
                            x = ChiSquareProbQuiet(DegreesOfFreedom(side, TValue::Inst), kInst * s, p);
                        // The per-cell status from ChiSquareProbQuiet, kept for ShowChiSquarePause
                        // after the parallel pass.
                        pause[static_cast<size_t>(i) * n + j] = static_cast<signed char>(p);
                        return x;
                    }
                }
            };
            // The rows on all cores (a probability below the diagonal is its
            // mirror, taken once the upper triangle is complete).
            ParallelRanges(n, 1, [&](int64_t i0, int64_t i1) {
                for (int64_t ii = i0; ii < i1; ++ii) {
                    const int32_t i = static_cast<int32_t>(ii);
                    for (int32_t j = prob ? i : 0; j < n; ++j) r.Values.Items[i][j] = static_cast<float>(value(i, j));
                }
            });
            // The lower triangle copies the upper one, so probability matrices are exactly
            // symmetric.
            if (prob)
                for (int32_t i = 1; i < n; ++i)
                    for (int32_t j = 0; j < i; ++j)
                        r.Values.Items[i][j] = static_cast<float>(static_cast<long double>(r.Values.Items[j][i]));
            // The pauses are shown in row-major order whatever the thread timing; then each value,
            // already narrowed to float, must be finite or the whole write is abandoned.
            for (int32_t i = 0; i < n; ++i)
                for (int32_t j = 0; j < n; ++j) {
                    if (prob) ShowChiSquarePause(pause[static_cast<size_t>(i) * n + j]);
                    if (!std::isfinite(r.Values.Items[i][j])) BeyondSingleRange(a.BaseName);
                }
            // The text of the rows on all cores, written in order.
            std::vector<std::string> lines(static_cast<size_t>(n));
            // Each thread formats whole rows into its own strings; the writer is touched only in
            // the serial loop below, so the rows keep their order.
            ParallelRanges(n, 4, [&](int64_t i0, int64_t i1) {
                for (int64_t i = i0; i < i1; ++i) {
                    std::string& line = lines[static_cast<size_t>(i)];
                    line.reserve(16 * static_cast<size_t>(n) + 2);
                    for (int32_t j = 0; j < n; ++j) AppendSciField(line, r.Values.Items[i][j]);
                    line += "\r\n";
                }
            });
            // Each band's block starts with a line end on the writer, before its rows.
            r.Out->EndLine();
            for (const std::string& line : lines) {
                LetScopeEventsRun();
                r.Out->Put(line);
            }
        }
    }
    // The writers are handed to the caller uncommitted, so a failure in a later part still
    // discards these files.
    for (TOpenResult& r : open) {
        FreeMatrix(r.Values);
        done.push_back(std::move(r.Out));
    }
}

// Writes the parts in their order and commits their files as one result:
// the job leaves all its files or none, also when it is ended by a signal.
void WriteAllOrNone(TConnectivityWork& W, const TResultArgs& a, const std::vector<TPart>& parts) {
    // The names of every part are planned before any file is created, and all files are committed
    // only after the last part has been written.
    AsOneResult([&] {
        std::vector<std::string> names;
        for (const TPart& part : parts)
            for (const TItem* it : PartItems(*a.Flags, part))
                names.push_back(ResultFileName(a.BaseName, part.Side, *it));
        PlanResultTargets(names);
        TResultFiles files;
        for (const TPart& part : parts) WriteResults(W, part, a, files);
        for (auto& f : files) f->Commit();
    });
}

// Flags, Bins and Progress are stored as addresses, not copies.
TResultArgs Args(const std::string& BaseName, int32_t NumFiles, int32_t NE, int32_t NTF, int32_t NTF2,
                 int32_t BandType, float SampRate, float F1, float F2, float FreqRes, const TIntVector& Flags,
                 const TIntVector& Bins, const TProgress& Progress) {
    return {BaseName, NumFiles, NE, NTF, NTF2, BandType, SampRate, F1, F2, FreqRes, &Flags, &Bins, &Progress};
}

}  // namespace

// For each selected item the ROI name comes before the EEG name, in table order; all three kinds
// are listed, matching what WriteConnectivityResults writes.
std::vector<std::string> ConnectivityResultNames(const std::string& BaseName, const TIntVector& Flags,
                                                 bool IncludeEEG) {
    if (Flags.Count != ConnOutputItems) throw DimensionError("Connectivity output flags");
    std::vector<std::string> names;
    for (const TItem& it : Items) {
        if (!Selected(Flags, it.Item)) continue;
        names.push_back(ResultFileName(BaseName, TSide::Roi, it));
        if (IncludeEEG) names.push_back(ResultFileName(BaseName, TSide::Eeg, it));
    }
    return names;
}

std::vector<std::string> RoiActivityTextNames(const std::string& EegFile, bool SqrAct, bool XyzAct) {
    std::vector<std::string> names;
    if (SqrAct) names.push_back(ChangeFileExt(EegFile, SqrActSuffix));
    if (XyzAct) names.push_back(ChangeFileExt(EegFile, XyzActSuffix));
    return names;
}

void WriteConnectivityResults(TProgress& Progress, TConnectivityWork& W, const std::string& BaseName, int32_t NumFiles,
                              int32_t NE, int32_t NTF, int32_t NTF2, int32_t BandType, float SampRate, float F1,
                              float F2, float FreqRes, const TIntVector& Flags, const TIntVector& Bins,
                              bool IncludeEEG) {
    // The scope opened here covers the LetScopeEventsRun calls made while writing.
    const TResultArgs a = Args(BaseName, NumFiles, NE, NTF, NTF2, BandType, SampRate, F1, F2, FreqRes, Flags, Bins, Progress);
    const TEventsScope events(Progress);
    // Measures and probabilities of one accumulator share its dependences.
    std::vector<TPart> parts;
    // Parts are written ROI linear, ROI phase, then EEG linear and EEG phase when asked, each with
    // measures and probabilities together.
    for (bool phase : {false, true}) parts.push_back({TSide::Roi, phase, true, true});
    if (IncludeEEG)
        for (bool phase : {false, true}) parts.push_back({TSide::Eeg, phase, true, true});
    WriteAllOrNone(W, a, parts);
}

void WriteRoiConnectivity(TProgress& Progress, TConnectivityWork& W, const std::string& BaseName, int32_t NumFiles,
                          int32_t NE, int32_t NTF, int32_t NTF2, int32_t BandType, float SampRate, float F1, float F2,
                          float FreqRes, const TIntVector& Flags, const TIntVector& Bins) {
    const TResultArgs a = Args(BaseName, NumFiles, NE, NTF, NTF2, BandType, SampRate, F1, F2, FreqRes, Flags, Bins, Progress);
    const TEventsScope events(Progress);
    // Measures only: probabilities are left to WriteRoiConnProb.
    WriteAllOrNone(W, a, {{TSide::Roi, false, true, false}, {TSide::Roi, true, true, false}});
}

void WriteEegConnectivity(TProgress& Progress, TConnectivityWork& W, const std::string& BaseName, int32_t NumFiles,
                          int32_t NE, int32_t NTF, int32_t NTF2, int32_t BandType, float SampRate, float F1, float F2,
                          float FreqRes, const TIntVector& Flags, const TIntVector& Bins) {
    const TResultArgs a = Args(BaseName, NumFiles, NE, NTF, NTF2, BandType, SampRate, F1, F2, FreqRes, Flags, Bins, Progress);
    const TEventsScope events(Progress);
    WriteAllOrNone(W, a, {{TSide::Eeg, false, true, false}, {TSide::Eeg, true, true, false}});
}

void WriteRoiConnProb(TProgress& Progress, TConnectivityWork& W, const std::string& BaseName, int32_t NumFiles,
                      int32_t NE, int32_t NTF, int32_t NTF2, int32_t BandType, float SampRate, float F1, float F2,
                      float FreqRes, const TIntVector& Flags, const TIntVector& Bins) {
    const TResultArgs a = Args(BaseName, NumFiles, NE, NTF, NTF2, BandType, SampRate, F1, F2, FreqRes, Flags, Bins, Progress);
    const TEventsScope events(Progress);
    // Probabilities only: dependences are still computed per band, since the chi-square needs
    // them.
    WriteAllOrNone(W, a, {{TSide::Roi, false, false, true}, {TSide::Roi, true, false, true}});
}

void WriteEegConnProb(TProgress& Progress, TConnectivityWork& W, const std::string& BaseName, int32_t NumFiles,
                      int32_t NE, int32_t NTF, int32_t NTF2, int32_t BandType, float SampRate, float F1, float F2,
                      float FreqRes, const TIntVector& Flags, const TIntVector& Bins) {
    const TResultArgs a = Args(BaseName, NumFiles, NE, NTF, NTF2, BandType, SampRate, F1, F2, FreqRes, Flags, Bins, Progress);
    const TEventsScope events(Progress);
    WriteAllOrNone(W, a, {{TSide::Eeg, false, false, true}, {TSide::Eeg, true, false, true}});
}

void WriteRoiActivityTexts(TProgress& Progress, TConnectivityWork& W, const std::string& EegFile, int32_t NumFrames,
                           int32_t NE, bool SqrAct, bool XyzAct) {
    // The transform must take exactly NE electrode values, and at least one ROI must exist.
    if (W.NR < 1 || NE != W.ConnRoiTransf.Cols) throw DimensionError("WriteRoiActivityTexts");
    if (NumFrames < 1) throw DimensionError("WriteRoiActivityTexts: no frames");
    // With neither text asked for, no file is checked, planned or created.
    if (!SqrAct && !XyzAct) return;
    const std::string sqrName = ChangeFileExt(EegFile, SqrActSuffix);
    const std::string xyzName = ChangeFileExt(EegFile, XyzActSuffix);
    // Both names are refused over the EEG and transform files, even when only one text is asked
    // for.
    for (const std::string& name : {sqrName, xyzName}) RefuseOutputOverInputs(name, {EegFile, W.RoiTransfFile});
    // The two texts of one recording go together.
    AsOneResult([&] {
        PlanResultTargets(RoiActivityTextNames(EegFile, SqrAct, XyzAct));
        std::unique_ptr<TTextWriter> sqr, xyz;
        if (SqrAct) sqr = std::make_unique<TTextWriter>(sqrName);
        if (XyzAct) xyz = std::make_unique<TTextWriter>(xyzName);
        const int32_t nr = W.NR;
        auto beyond = [&] {
            throw StmxError("The ROI activity of " + EegFile +
                            " is beyond the single-precision range: nothing written");
        };
        // A Stop leaves neither text (they are one result).
        TStopAtEvents stops(Progress);
        TEegValueReader in(EegFile, &stops);
        for (int32_t t = 0; t < NumFrames; ++t) {
            stops.LetEventsRun();
            in.ReadValues(W.BinRe.Items, NE);
            // Each frame of NE values becomes 3 × NR values, the x, y and z components of ROI r at
            // 3r, 3r + 1 and 3r + 2.
            MatVecMult(W.RoiRe, W.ConnRoiTransf, W.BinRe);
            const float* y = W.RoiRe.Items;
            for (int32_t k = 0; k < 3 * nr; ++k)
                if (!std::isfinite(y[k])) beyond();
            if (sqr) {
                for (int32_t r = 0; r < nr; ++r) {
                    long double s = 0;
                    // The squares are summed in long double; the sum of three finite floats can
                    // still exceed float range, which the next check catches.
                    for (int c = 0; c < 3; ++c) s += static_cast<long double>(y[3 * r + c]) * y[3 * r + c];
                    const float power = static_cast<float>(s);
                    if (!std::isfinite(power)) beyond();
                    sqr->PutSci(power);
                }
                sqr->EndLine();
            }
            // Three lines per frame, one per component, each holding every ROI's value for that
            // component.
            if (xyz)
                for (int c = 0; c < 3; ++c) {
                    for (int32_t r = 0; r < nr; ++r) xyz->PutSci(y[3 * r + c]);
                    xyz->EndLine();
                }
        }
        // Both texts are committed only after the last frame, inside the one result.
        if (sqr) sqr->Commit();
        if (xyz) xyz->Commit();
    });
}
