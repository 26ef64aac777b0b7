// The exact transformation matrix: weight blocks, the iteration, the job.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "BinaryInput.h"
#include "Progress.h"
#include "SynthSystem.h"
#include "eTmxFrame037Engine.h"
#include "uMakeLeadField1.h"
#include "uTMs05.h"
#include "uTmxParallel.h"
#include "ueTOMIRA037a.h"
#include "ThreadScope.h"

namespace {

// Records what the job shows so the tests can check the settings, the per-iteration sequences and
// how often events were processed.
class TRecordingView : public TExactView {
public:
    void ShowSettings(int MaxIter, long double Eps, int NE, int NV, long double RegValue) override {
        maxIter = MaxIter;
        eps = Eps;
        ne = NE;
        nv = NV;
        reg = RegValue;
    }
    void ShowIteration(int Iter) override { iters.push_back(Iter); }
    void ShowConvergence(long double Conv) override { convs.push_back(Conv); }
    void ProcessMessages() override { ++processed; }
    int maxIter = 0, ne = 0, nv = 0, processed = 0;
    // reg starts at −1 so a shown regularisation of 0 can be told apart from no call.
    long double eps = 0, reg = -1;
    std::vector<int> iters;
    std::vector<long double> convs;
};

class Exact : public TSynthSystem19Suite {};

// Exact element-by-element equality over 1-based indices with no tolerance; any change in rounding
// makes it fail.
bool BitEqual(const TMatrixE& A, const TMatrixE& B) {
    if (A.Rows != B.Rows || A.Cols != B.Cols) return false;
    for (int i = 1; i <= A.Rows; ++i)
        for (int j = 1; j <= A.Cols; ++j)
            if (A[i][j] != B[i][j]) return false;
    return true;
}

}  // namespace

TEST_F(Exact, IdentityBlocksLeaveMatricesUnchangedAndUpdateIsTheStandardization) {
    // Iteration 1 starts from identity blocks: Kw = Kᵀ, M = K·Kᵀ, and T is
    // the minimum-norm matrix. Its update applied to T is exactly the
    // standardization of that matrix.
    THeadlessProgress progress;
    TMatrixE K, KT, Kw, W1, W2, G, P, T;
    MakeLeadField(progress, e19_, K);
    TransposeE(KT, K);
    TransposeE(Kw, K);
    TMatrixArrayE B;
    // One 3×3 block per voxel, 6239 in all.
    AllocMatrixArrayE(6239, 3, 3, B);
    InitWeightBlocks(B);
    ApplyWeightBlocks(B, Kw, W1, W2);
    EXPECT_TRUE(BitEqual(Kw, KT));

    TMatrixE M, S;
    MatMatMultE(M, K, Kw);
    MatSelfTMultE(S, K);
    EXPECT_TRUE(BitEqual(M, S));

    // Inverts M in place with tolerance 1e-9 and no regularisation, the same call the fixed case
    // uses below.
    ASSERT_TRUE(PseudoInverseFixedE(M, 1e-9L, 0));
    MatTMatMultE(T, K, M);
    long double mean = 0;
    UpdateWeightBlocks(T, K, B, mean);
    TMatrixE Tstd;
    AllocMatrixE(T.Rows, T.Cols, Tstd);
    // Tstd is copied before StandardizeRows so the blocks from UpdateWeightBlocks can be applied
    // to the untouched T for comparison.
    CopyMatrixE(Tstd, T);
    StandardizeRows(Tstd, K);
    ApplyWeightBlocks(B, T, W1, W2);
    EXPECT_TRUE(BitEqual(T, Tstd));
    long double sum = 0;
    for (int v = 1; v <= 6239; ++v)
        for (int i = 1; i <= 3; ++i) sum += B[v][i][i];
    // mean must equal, exactly, the sum of all 3 × 6239 = 18717 diagonal block entries divided by
    // 18717.
    EXPECT_EQ(mean, sum / 18717);
    EXPECT_GT(mean, 0);
}

TEST_F(Exact, WeightedProductEqualsTheBlocksAppliedToKTransposedThenMultiplied) {
    THeadlessProgress progress;
    TMatrixE K, Kw, KwT, serial, W1, W2;
    MakeLeadField(progress, e19_, K);
    TMatrixArrayE B;
    AllocMatrixArrayE(6239, 3, 3, B);
    for (int v = 1; v <= 6239; ++v)
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b) B[v][a][b] = 1.0L / (a + b + v % 7) + (a == b ? 0.3L : 0.0L);
    TransposeE(Kw, K);
    ApplyWeightBlocks(B, Kw, W1, W2);
    TransposeE(KwT, Kw);
    MatMatTMultE(serial, K, KwT);
    // Each thread setting and both kernels must reproduce the serial product bit for bit.
    for (int threads : {1, 0}) {
        TThreadScope scope(threads);
        for (bool plain : {false, true}) {
            UsePlainTmxKernel(plain);
            TMatrixE direct;
            WeightedLeadFieldProduct(B, K, nullptr, direct);
            // Reset right after each call so the plain kernel does not leak into later runs.
            UsePlainTmxKernel(false);
            EXPECT_TRUE(BitEqual(direct, serial)) << "threads " << threads << (plain ? ", plain" : "");
        }
    }
}

TEST_F(Exact, IteratesToConvergenceShowsItsFieldsAndWritesTheExactName) {
    TExactInputs in;
    in.ElectrodeFileName = e19_;
    in.OutputFileName = sys_->File("subj.spinv");
    THeadlessProgress progress;
    TRecordingView view;
    TMatrixE T;
    const TExactResult r = ComputeExactTransfMatrixJob(in, progress, view, &T);
    EXPECT_EQ(view.maxIter, 200);
    // With default inputs the shown settings are 200 iterations, epsilon 1e-7 and regularisation
    // 0.
    EXPECT_EQ(view.eps, 1e-7L);
    EXPECT_EQ(view.ne, 19);
    EXPECT_EQ(view.nv, 6239);
    EXPECT_EQ(view.reg, 0);
    ASSERT_FALSE(view.convs.empty());
    EXPECT_EQ(view.convs.front(), 1);  // m0 = 0 in iteration 1
    ASSERT_EQ(view.iters.size(), view.convs.size());
    for (size_t i = 0; i < view.iters.size(); ++i) EXPECT_EQ(view.iters[i], static_cast<int>(i + 1));
    // It stops at the first iteration within 1e-7, or after 200.
    for (size_t i = 0; i + 1 < view.convs.size(); ++i) EXPECT_GT(view.convs[i], 1e-7L);
    EXPECT_TRUE(view.convs.back() <= 1e-7L || view.iters.back() == 200);
    EXPECT_GE(view.iters.size(), 2u);
    EXPECT_EQ(r.Iterations, view.iters.back());
    // ProcessMessages is expected twice per iteration.
    EXPECT_EQ(view.processed, 2 * r.Iterations);

    EXPECT_EQ(r.OutputFileName, sys_->File("subj-eTOMIRA.spinv"));
    // Only the derived "-eTOMIRA" name is written, never the given name.
    EXPECT_FALSE(FileExists(sys_->File("subj.spinv")));
    // 8 header bytes plus 19 runs of 74868 bytes, i.e. 18717 values of 4 bytes each, in line with
    // the float comparison below.
    EXPECT_EQ(FileSizeOf(r.OutputFileName), 8 + 74868 * 19);
    const TTmxFile f = ReadTmxFile(r.OutputFileName);
    EXPECT_EQ(f.Voxels, 6239);
    EXPECT_EQ(f.Electrodes, 19);
    // T is 1-based. Row 6, column 4 is file index (6−1)·19 + (4−1), so values lie row after row,
    // 19 per row.
    EXPECT_EQ(f.T[5 * 19 + 3], static_cast<float>(T[6][4]));
    EXPECT_FALSE(progress.Shown);
}

TEST_F(Exact, RegularisationKindsPickTheirPseudoInverse) {
    // The flags are tested in the order none, relative-to-mean, SNR; none set
    // is relative to the largest eigenvalue. Checked on one Gram matrix.
    TMatrixE K, M0;
    THeadlessProgress progress;
    MakeLeadField(progress, e19_, K);
    MatSelfTMultE(M0, K);
    struct Case {
        bool none, mean, snr;
        long double value;
        int member;  // 0 fixed, 1 trace, 2 snr, 3 largest
    };
    // The first case sets all flags and must still pick the fixed inverse. The second sets both
    // mean and SNR and must pick the trace-relative one. This confirms the stated order of
    // precedence.
    const Case cases[] = {{true, true, true, 0, 0}, {false, true, true, 0.3L, 1}, {false, false, true, 5, 2},
                          {false, false, false, 0.1L, 3}};
    for (const Case& c : cases) {
        TExactInputs in;
        in.NoRegularization = c.none;
        in.RelativeToMean = c.mean;
        in.SnrMode = c.snr;
        in.RegValue = c.value;
        TMatrixE A, Bm;
        AllocMatrixE(19, 19, A);
        AllocMatrixE(19, 19, Bm);
        CopyMatrixE(A, M0);
        CopyMatrixE(Bm, M0);
        // Both A and Bm are overwritten in place, then compared bit for bit.
        ASSERT_TRUE(ExactPseudoInverse(in, A));
        long double alpha = 0;
        switch (c.member) {
            case 0: PseudoInverseFixedE(Bm, 1e-9L, c.value); break;
            case 1: PseudoInverseRelTraceE(Bm, alpha, c.value, 1e-9L); break;
            case 2: PseudoInverseSnrE(Bm, alpha, c.value, 1e-9L); break;
            default: PseudoInverseRelLargestE(Bm, alpha, c.value, 1e-9L); break;
        }
        EXPECT_TRUE(BitEqual(A, Bm)) << "member " << c.member;
    }
}

TEST_F(Exact, FailuresWriteNothing) {
    TExactInputs in;
    in.ElectrodeFileName = sys_->File("absent.sxyz");
    in.OutputFileName = sys_->File("absent.spinv");
    THeadlessProgress progress;
    TRecordingView view;
    // A missing electrode file throws before any iteration is shown.
    EXPECT_THROW(ComputeExactTransfMatrixJob(in, progress, view), StmxError);
    EXPECT_FALSE(FileExists(sys_->File("absent-eTOMIRA.spinv")));
    EXPECT_TRUE(view.iters.empty());

    in.ElectrodeFileName = e19_;
    in.NoRegularization = false;
    in.SnrMode = true;
    // An SNR of 0 must be rejected with this exact message, and nothing is written.
    in.RegValue = 0;
    in.OutputFileName = sys_->File("zerosnr.spinv");
    try {
        ComputeExactTransfMatrixJob(in, progress, view);
        ADD_FAILURE() << "SNR 0 accepted";
    } catch (const StmxError& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid SNR [(SignalVariance/NoiseVaraince)>0]");
    }
    EXPECT_FALSE(FileExists(sys_->File("zerosnr-eTOMIRA.spinv")));

    // An electrode file that the output name would replace.
    const std::string trap = sys_->File("trap-eTOMIRA.spinv");
    WriteTextFile(trap, ReadWholeFile(e19_));
    in.NoRegularization = true;
    in.ElectrodeFileName = trap;
    in.OutputFileName = sys_->File("trap.spinv");
    try {
        ComputeExactTransfMatrixJob(in, progress, view);
        ADD_FAILURE() << "input replaced";
    } catch (const StmxError& e) {
        EXPECT_EQ(std::string(e.what()), "Output would replace the input " + trap);
    }
    EXPECT_EQ(ReadWholeFile(trap), ReadWholeFile(e19_));

    in.ElectrodeFileName = e19_;
    // The error names the derived output path and the system's reason.
    in.OutputFileName = sys_->File("nofolder/x.spinv");
    try {
        ComputeExactTransfMatrixJob(in, progress, view);
        ADD_FAILURE() << "no error";
    } catch (const StmxError& e) {
        EXPECT_EQ(std::string(e.what()), "Can't write " + sys_->File("nofolder/x-eTOMIRA.spinv") + ": No such file or directory");
    }
}

TEST_F(Exact, SameFileWithOneThreadOrMany) {
    TExactInputs in;
    in.ElectrodeFileName = e19_;
    in.NoRegularization = false;
    in.SnrMode = true;
    in.RegValue = 100;
    THeadlessProgress progress;
    TRecordingView v1, v8;
    SetTmxThreadCount(1);
    in.OutputFileName = sys_->File("one.spinv");
    ComputeExactTransfMatrixJob(in, progress, v1);
    SetTmxThreadCount(8);
    in.OutputFileName = sys_->File("many.spinv");
    ComputeExactTransfMatrixJob(in, progress, v8);
    // 0 restores the thread setting for later tests. Both the convergence sequences and the
    // written bytes must match between 1 and 8 threads.
    SetTmxThreadCount(0);
    EXPECT_EQ(v1.convs, v8.convs);
    EXPECT_EQ(ReadWholeFile(sys_->File("one-eTOMIRA.spinv")), ReadWholeFile(sys_->File("many-eTOMIRA.spinv")));
}

TEST_F(Exact, UnitDipoleImagesPeakAtTheirVoxel) {
    for (int ne : {19, 64}) {
        const std::string el = sys_->WriteUserElectrodes("eloc" + std::to_string(ne) + ".sxyz", ne, 0.11);
        TExactInputs in;
        in.ElectrodeFileName = el;
        in.OutputFileName = sys_->File("eloc" + std::to_string(ne) + ".spinv");
        THeadlessProgress progress;
        TRecordingView view;
        const TExactResult r = ComputeExactTransfMatrixJob(in, progress, view);
        TMatrixE K;
        MakeLeadField(progress, el, K);
        int firstBad = -1;
        // Expects no mislocalised source column at tolerance 1e-5. The failure message reports the
        // first bad column and the iteration count.
        EXPECT_EQ(CountMislocalised(ReadTmxFile(r.OutputFileName), K, 1e-5, firstBad), 0)
            << "NE " << ne << ", first source column " << firstBad << ", iterations " << r.Iterations;
    }
}
