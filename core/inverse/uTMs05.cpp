/*
 * Builds the standardized transformation matrix and writes one file per chosen regularization. It
 * checks the inputs and refuses output names that would overwrite the lead field's inputs, then
 * makes the lead field K. It forms K·Kᵀ and decomposes it once. Each pass then turns one α into P,
 * forms T := Kᵀ·P, standardizes every voxel's three rows in parallel and writes T. Kᵀ and its
 * prepared product form are built on the first pass and reused by the later automatic ones.
 */
#include "uTMs05.h"

#include "FileNames.h"
#include "uMakeLeadField1.h"
#include "uTmxParallel.h"

namespace {

// Relative cut-off passed to InverseSqrtSymE, so a nearly singular block's tiny eigenvalues are
// dropped instead of raised to the power −1/2.
constexpr long double BlockFloor = 1e-6L;

// Work records of one thread of the standardization.
struct TBlockWork {
    TMatrixE A, B, R, V;
    TVectorE D, E;
    explicit TBlockWork(int32_t NE) {
        AllocMatrixE(3, NE, A);
        AllocMatrixE(3, NE, B);
        AllocMatrixE(3, 3, R);
        AllocMatrixE(3, 3, V);
        AllocVectorE(3, D);
        AllocVectorE(3, E);
    }
};

// v is 1-based: the voxel's rows of T are 3v−2..3v, and K's columns are the same numbers.
void StandardizeVoxel(TMatrixE& T, const TMatrixE& K, int32_t v, TBlockWork& w) {
    const int32_t NE = T.Cols;
    for (int32_t a = 1; a <= 3; ++a) {
        const long double* t = T.Row(3 * v - 3 + a);
        long double* arow = w.A.Row(a);
        long double* brow = w.B.Row(a);
        for (int32_t e = 0; e < NE; ++e) {
            arow[e] = t[e];
            // Items is 0-based, hence 3v−4+a: for v = 1 and a = 1 this reads K's first column.
            brow[e] = K.Items[e][3 * v - 4 + a];
        }
    }
    // R := A·Bᵀ, a 3 x 3 block.
    MatMatTMultE(w.R, w.A, w.B);  // T_v·K_v
    InverseSqrtSymE(w.R, w.V, w.D, w.E, BlockFloor);
    // B := R^(−1/2)·A. B's copy of K's columns is no longer needed, so B takes the result before
    // it is copied back into T.
    MatMatMultE(w.B, w.R, w.A);
    for (int32_t a = 1; a <= 3; ++a) {
        long double* t = T.Row(3 * v - 3 + a);
        const long double* brow = w.B.Row(a);
        for (int32_t e = 0; e < NE; ++e) t[e] = brow[e];
    }
}

}  // namespace

std::string AutomaticOutputName(const std::string& OutputFileName, int Snr) {
    return ChangeFileExt(OutputFileName, "-SNR" + std::to_string(Snr) + ".spinv");
}

// Each voxel writes only its own three rows of T and only reads K, so ranges of voxels run
// concurrently with no locking.
void StandardizeRows(TMatrixE& T, const TMatrixE& K) {
    if (T.Rows % 3 != 0 || T.Rows != K.Cols || T.Cols != K.Rows)
        throw DimensionError("StandardizeRows: dimension mismatch");
    const int32_t N = T.Rows / 3;
    ParallelRanges(N, 64, [&](int64_t v0, int64_t v1) {
        TBlockWork w(T.Cols);
        // Ranges are 0-based and half-open; the +1 gives the 1-based voxel.
        for (int64_t v = v0; v < v1; ++v) StandardizeVoxel(T, K, static_cast<int32_t>(v + 1), w);
    });
}

std::vector<std::string> ComputeStandardizedInverse(const std::string& ElectrodeFileName,
                                                    const std::string& OutputFileName, TProgress& Owner,
                                                    long double RelativeValue, long double SnrValue,
                                                    bool NoRegularization, bool Relative, bool RelativeToMean,
                                                    bool SnrMode, bool Automatic) {
    std::vector<std::string> written;
    // The page refuses these values; a caller that did not would get a
    // matrix of infinities or zeros.
    if (Relative && !NoRegularization && !(RelativeValue >= 0))
        throw StmxError("Invalid relative regularization (>=0)");
    // The negated comparisons refuse NaN too. The SNR must be strictly positive because α = mean
    // eigenvalue / SNR.
    if (SnrMode && !NoRegularization && !Relative && !(SnrValue > 0))
        throw StmxError("Invalid SNR [(SignalVariance/NoiseVaraince)>0]");
    // Every name a pass will write is checked before the costly lead field, so a refused name
    // costs no computation. With no kind set, nothing is checked.
    if (NoRegularization || Relative || SnrMode) {
        RefuseOutputOverLeadFieldInputs(OutputFileName, ElectrodeFileName);
    } else if (Automatic) {
        for (int s : {1, 10, 100, 1000})
            RefuseOutputOverLeadFieldInputs(AutomaticOutputName(OutputFileName, s), ElectrodeFileName);
    }
    TMatrixE K;
    MakeLeadField(Owner, ElectrodeFileName, K);
    // NE is the number of electrodes, so G is NE x NE.
    const int32_t NE = K.Rows;
    // Products and decompositions of many seconds between the gauge's steps:
    // the job's events run meanwhile.
    const TEventsScope events(Owner);

    TProgressPhases phase(Owner);
    phase.Start("Lead field matrix multiplying...", 1);
    TMatrixE G;
    ParMatSelfTMultE(G, K);
    Owner.StepProgress();

    phase.Start("Computing eigen-decomposition...", 1);
    TVectorE lambda;
    // SymEigenE leaves the eigenvectors in G. A failure aborts before any file is written.
    if (!SymEigenE(G, lambda)) throw StmxError("Can't do PCA on LF*LF'. Aborting!");
    Owner.StepProgress();
    // An alias, not a copy.
    const TMatrixE& V = G;  // the eigenvectors, as columns

    // Kept over the passes of the automatic mode: Kᵀ (with its form for the
    // products, prepared once), Pᵀ and T.
    TMatrixE P, PT, KT, T;
    TTmxOperand KTReady;
    AllocMatrixE(NE, NE, P);
    phase.Start("Computing pseudo-inverse...", 1);

    // Mean eigenvalue = trace / NE. For example, eigenvalues 4, 2 and 0 give a mean of 2, and SNR
    // 10 then gives α = 0.2.
    long double meanLambda = 0;
    for (int32_t k = 1; k <= NE; ++k) meanLambda += lambda[k];
    meanLambda /= NE;

    // Every pass reuses V and λ; only α changes P.
    auto pass = [&](long double alpha, const std::string& name) {
        PseudoInverseFromEigenE(V, P, lambda, alpha);
        // T := Kᵀ·P, element (i, j) summed over the electrodes k in
        // ascending order as the serial product does.
        if (KT.Rows == 0) {
            ParTransposeE(KT, K);
            KTReady.Prepare(KT);
        }
        // The TMult product multiplies by the transpose of its second operand, so passing Pᵀ
        // yields Kᵀ·P.
        TransposeE(PT, P);
        ParMatMatTMultE(T, KT, PT, &KTReady);
        StandardizeRows(T, K);
        std::string why;
        // Names pushed by earlier passes stay written when a later write throws.
        if (!WriteTransfMatrix(name, T, &why)) throw StmxError(why);
        written.push_back(name);
    };

    if (NoRegularization) {
        pass(0, OutputFileName);
    } else if (Relative) {
        pass(RelativeValue * (RelativeToMean ? meanLambda : lambda[1]), OutputFileName);
    } else if (SnrMode) {
        pass(meanLambda / SnrValue, OutputFileName);
    } else if (Automatic) {
        Owner.StepProgress();
        phase.Start("Automatic mode...", 4);
        for (int s : {1, 10, 100, 1000}) {
            Owner.StepProgress();
            pass(meanLambda / s, AutomaticOutputName(OutputFileName, s));
        }
    }
    Owner.StepProgress();
    return written;
}
