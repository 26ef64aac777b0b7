/*
 * Builds a weighted transformation matrix from the lead field K by iteration, writes it to a file
 * and returns the iteration count and the last convergence value. Each pass weights Kᵀ by the 3×3
 * blocks B, forms M = K·Kw, pseudo-inverts it with the chosen regularization and sets T = Kᵀ·M⁺.
 * UpdateWeightBlocks then renews B and a scalar m. The loop ends when m changes relatively by at
 * most ExactEps, or after ExactMaxIterations passes; the final B then weights T before it is
 * written.
 */
#include "eTmxFrame037Engine.h"

#include <cmath>

#include "FileNames.h"
#include "uMakeLeadField1.h"
#include "uTmxParallel.h"
#include "ueTOMIRA037a.h"

std::string ExactOutputName(const std::string& OutputFileName) {
    return ChangeFileExt(OutputFileName, "-eTOMIRA.spinv");
}

// The flags are tested in order: NoRegularization wins over RelativeToMean, which wins over
// SnrMode. With none set, the largest-value relative mode is used.
bool ExactPseudoInverse(const TExactInputs& In, TMatrixE& M) {
    constexpr long double threshold = 1e-9L;
    long double alpha = 0;
    if (In.NoRegularization) return PseudoInverseFixedE(M, threshold, In.RegValue);
    if (In.RelativeToMean) return PseudoInverseRelTraceE(M, alpha, In.RegValue, threshold);
    if (In.SnrMode) return PseudoInverseSnrE(M, alpha, In.RegValue, threshold);
    return PseudoInverseRelLargestE(M, alpha, In.RegValue, threshold);
}

TExactResult ComputeExactTransfMatrixJob(const TExactInputs& In, TProgress& Owner, TExactView& View,
                                         TMatrixE* FinalT) {
    TExactResult result;
    TMatrixE K;
    MakeLeadField(Owner, In.ElectrodeFileName, K);
    const int NE = K.Rows;
    const int N = K.Cols / 3;
    View.ShowSettings(ExactMaxIterations, ExactEps, NE, N, In.RegValue);

    TMatrixE T, Kw, KwT, M, MT, KT, Work1, Work2;
    TMatrixArrayE B;
    AllocMatrixArrayE(N, 3, 3, B);
    InitWeightBlocks(B);
    TransposeE(KT, K);  // Kᵀ does not change between iterations
    AllocMatrixE(K.Cols, NE, Kw);
    // With m0 at 0, the first pass gives c = |0/m − 1| = 1, so that pass ends the loop only when
    // ExactEps is at least 1.
    long double m0 = 0;
    for (int iter = 1; iter <= ExactMaxIterations; ++iter) {
        View.ShowIteration(iter);
        View.ProcessMessages();
        // Kw := B⊙Kᵀ; M := K·Kw. The product runs on Kwᵀ so that each
        // element is one row-by-row dot product in the serial order.
        CopyMatrixE(Kw, KT);
        ApplyWeightBlocks(B, Kw, Work1, Work2);
        TransposeE(KwT, Kw);
        ParMatMatTMultE(M, K, KwT);
        if (!ExactPseudoInverse(In, M)) throw StmxError("Can't invert LF*LF'. Aborting!");
        // T := Kᵀ·M⁺, summed over the electrodes in ascending order.
        TransposeE(MT, M);
        ParMatMatTMultE(T, KT, MT);
        long double m = 0;
        UpdateWeightBlocks(T, K, B, m);
        const long double c = std::fabs(m0 / m - 1);
        result.Iterations = iter;
        result.Convergence = c;
        View.ShowConvergence(c);
        View.ProcessMessages();
        m0 = m;
        if (c <= ExactEps) break;
    }
    ApplyWeightBlocks(B, T, Work1, Work2);
    result.OutputFileName = ExactOutputName(In.OutputFileName);
    if (!WriteTransfMatrix(result.OutputFileName, T)) throw StmxError("Can't write " + result.OutputFileName);
    // T is moved only after the write, so the file holds the same T the caller receives.
    if (FinalT) *FinalT = std::move(T);
    return result;
}
