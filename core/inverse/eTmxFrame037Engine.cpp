#include "eTmxFrame037Engine.h"

#include <cmath>

#include "FileNames.h"
#include "uMakeLeadField1.h"
#include "uTmxParallel.h"
#include "ueTOMIRA037a.h"

std::string ExactOutputName(const std::string& OutputFileName) {
    return ChangeFileExt(OutputFileName, "-eTOMIRA.spinv");
}

bool ExactPseudoInverse(const TExactInputs& In, TMatrixE& M) {
    constexpr long double threshold = 1e-9L;
    long double alpha = 0;
    if (In.NoRegularization) return PseudoInverseFixedE(M, threshold, In.RegValue);
    if (In.RelativeToMean) return PseudoInverseRelTraceE(M, alpha, In.RegValue, threshold);
    if (In.SnrMode) return PseudoInverseSnrE(M, alpha, In.RegValue, threshold);
    return PseudoInverseRelLargestE(M, alpha, In.RegValue, threshold);
}

void StartExactIteration(TExactState& S) {
    const int N = S.K.Cols / 3;
    FreeMatrixArrayE(S.B);
    AllocMatrixArrayE(N, 3, 3, S.B);
    InitWeightBlocks(S.B);
    FreeMatrixE(S.KT);
    ParTransposeE(S.KT, S.K);  // Kᵀ does not change between iterations
    S.KReady.Prepare(S.K);
    S.KTReady.Prepare(S.KT);
}

long double ExactIterationStep(const TExactInputs& In, TExactState& S) {
    // Kw := B⊙Kᵀ; M := K·Kw, each element of M one row-by-row dot product
    // in the serial order, Kw made piecewise from K inside the product.
    WeightedLeadFieldProduct(S.B, S.K, &S.KReady, S.M);
    if (!ExactPseudoInverse(In, S.M)) throw StmxError("Can't invert LF*LF'. Aborting!");
    // T := Kᵀ·M⁺, summed over the electrodes in ascending order; the blocks
    // of a group of voxels are updated as soon as their rows of T are made.
    TransposeE(S.MT, S.M);
    CheckUpdateInputs(S.KT, S.K, S.B, &S.KT);  // T takes the shape of Kᵀ
    constexpr int32_t voxelsPerGroup = 16;
    ParMatMatTMultGroupsE(S.T, S.KT, S.MT, &S.KTReady, 3 * voxelsPerGroup, [&](int32_t i0, int32_t i1) {
        UpdateWeightBlocksOf(S.T, S.K, S.B, i0 / 3 + 1, i1 / 3, &S.KT, &S.KTReady);
    });
    return WeightBlockMean(S.B);
}

TExactResult ComputeExactTransfMatrixJob(const TExactInputs& In, TProgress& Owner, TExactView& View,
                                         TMatrixE* FinalT) {
    TExactResult result;
    // The page refuses these values; a caller that did not would get a
    // matrix of infinities or zeros.
    if (!In.NoRegularization && !In.SnrMode && !(In.RegValue >= 0))
        throw StmxError("Invalid relative regularization (>=0)");
    if (!In.NoRegularization && !In.RelativeToMean && In.SnrMode && !(In.RegValue > 0))
        throw StmxError("Invalid SNR [(SignalVariance/NoiseVaraince)>0]");
    RefuseOutputOverLeadFieldInputs(ExactOutputName(In.OutputFileName), In.ElectrodeFileName);
    TExactState S;
    MakeLeadField(Owner, In.ElectrodeFileName, S.K);
    // Each iteration's products and pseudo-inverse take seconds: the job's
    // events run meanwhile.
    const TEventsScope events(Owner);
    const int NE = S.K.Rows;
    const int N = S.K.Cols / 3;
    View.ShowSettings(ExactMaxIterations, ExactEps, NE, N, In.RegValue);
    StartExactIteration(S);
    long double m0 = 0;
    for (int iter = 1; iter <= ExactMaxIterations; ++iter) {
        View.ShowIteration(iter);
        View.ProcessMessages();
        const long double m = ExactIterationStep(In, S);
        const long double c = std::fabs(m0 / m - 1);
        result.Iterations = iter;
        result.Convergence = c;
        View.ShowConvergence(c);
        View.ProcessMessages();
        m0 = m;
        if (c <= ExactEps) break;
    }
    // The final matrix: the blocks of the last update with the
    // pseudo-inverse computed before it.
    ApplyWeightBlocks(S.B, S.T, S.Work1, S.Work2);
    result.OutputFileName = ExactOutputName(In.OutputFileName);
    std::string why;
    if (!WriteTransfMatrix(result.OutputFileName, S.T, &why)) throw StmxError(why);
    if (FinalT) *FinalT = std::move(S.T);
    return result;
}
