// The standardized transformation matrix (ComputeStandardizedInverse,
// StandardizeRows).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "BinaryInput.h"

#include "Progress.h"
#include "SynthSystem.h"
#include "uMakeLeadField1.h"
#include "uTMs05.h"
#include "uTmxParallel.h"

namespace {

// Each test runs in the folder of 60 template electrodes with the 19-electrode user file e19_.
class Standardized : public TSynthSystem19Suite {
protected:
    // One standardized matrix of the 19 electrodes; returns the names written.
    std::vector<std::string> Run(const std::string& out, long double rel, long double snr, bool none, bool relative,
                                 bool toMean, bool snrMode, bool automatic) {
        // The flags follow ComputeStandardizedInverse's order: none, relative, toMean, snrMode,
        // automatic; rel goes with relative and snr with snrMode.
        THeadlessProgress progress;
        return ComputeStandardizedInverse(e19_, sys_->File(out), progress, rel, snr, none, relative, toMean, snrMode,
                                          automatic);
    }
};

// Largest absolute difference over the largest |element| of a: a = (2, −4) and b = (2.1, −4) give
// 0.1/4 = 0.025.
double MaxRelDiff(const TTmxFile& a, const TTmxFile& b) {
    double worst = 0, scale = 0;
    for (float x : a.T) scale = std::max(scale, static_cast<double>(std::fabs(x)));
    for (size_t i = 0; i < a.T.size(); ++i) worst = std::max(worst, std::fabs(static_cast<double>(a.T[i]) - b.T[i]));
    return worst / scale;
}

}  // namespace

TEST_F(Standardized, WritesTheMatrixLayoutAndRowsMapACommonPotentialToZero) {
    const auto names = Run("none.spinv", 0, 1, true, false, false, false, false);
    ASSERT_EQ(names, std::vector<std::string>{sys_->File("none.spinv")});
    // Two header floats (8 bytes), then 18717 rows of 19 floats: 74868 = 18717 × 4 bytes per
    // electrode.
    EXPECT_EQ(FileSizeOf(sys_->File("none.spinv")), 8 + 74868 * 19);
    const TTmxFile f = ReadTmxFile(sys_->File("none.spinv"));
    EXPECT_EQ(f.Voxels, 6239);
    EXPECT_EQ(f.Electrodes, 19);
    // The average reference's eigenvector (all ones) is dropped: each row
    // sums to zero relative to its size.
    double worst = 0;
    // Each row's sum is set against the sum of its absolute values, so small and large rows are
    // judged alike.
    for (int r = 0; r < 18717; ++r) {
        double s = 0, a = 0;
        for (int e = 0; e < 19; ++e) {
            s += f.T[static_cast<size_t>(r) * 19 + e];
            a += std::fabs(f.T[static_cast<size_t>(r) * 19 + e]);
        }
        worst = std::max(worst, std::fabs(s) / a);
    }
    EXPECT_LT(worst, 1e-5);
}

TEST_F(Standardized, RegularisationKindsThatMeanTheSameGiveTheSameMatrix) {
    // A relative factor of 0 must give byte for byte the file with no regularisation.
    Run("a.spinv", 0, 1, true, false, false, false, false);
    Run("b.spinv", 0, 1, false, true, false, false, false);  // relative 0
    EXPECT_EQ(ReadWholeFile(sys_->File("a.spinv")), ReadWholeFile(sys_->File("b.spinv")));

    Run("c.spinv", 0.05L, 1, false, true, true, false, false);  // 0.05 times the mean eigenvalue
    Run("d.spinv", 0, 20, false, false, false, true, false);   // SNR 1/0.05
    const TTmxFile c = ReadTmxFile(sys_->File("c.spinv")), d = ReadTmxFile(sys_->File("d.spinv"));
    EXPECT_LT(MaxRelDiff(c, d), 1e-6);
    // ...and regularisation does change the matrix.
    EXPECT_GT(MaxRelDiff(c, ReadTmxFile(sys_->File("a.spinv"))), 1e-4);

    // Relative to the largest eigenvalue differs from relative to the mean.
    Run("e.spinv", 0.05L, 1, false, true, false, false, false);
    EXPECT_GT(MaxRelDiff(c, ReadTmxFile(sys_->File("e.spinv"))), 1e-4);
}

TEST_F(Standardized, AutomaticModeWritesFourSnrFilesAndNotTheTypedName) {
    THeadlessProgress progress;
    // The typed name only supplies the stem: -SNR1, -SNR10, -SNR100 and -SNR1000 go before the
    // extension, returned in that order.
    const auto names = ComputeStandardizedInverse(e19_, sys_->File("subj.spinv"), progress, 0, 1, false, false, false,
                                                  false, true);
    const std::vector<std::string> expect = {sys_->File("subj-SNR1.spinv"), sys_->File("subj-SNR10.spinv"),
                                             sys_->File("subj-SNR100.spinv"), sys_->File("subj-SNR1000.spinv")};
    EXPECT_EQ(names, expect);
    for (const auto& n : expect) EXPECT_EQ(FileSizeOf(n), 8 + 74868 * 19) << n;
    EXPECT_FALSE(FileExists(sys_->File("subj.spinv")));
    // SNR 10 of the automatic mode is the SNR mode with 10.
    Run("snr10.spinv", 0, 10, false, false, false, true, false);
    EXPECT_EQ(ReadWholeFile(sys_->File("snr10.spinv")), ReadWholeFile(sys_->File("subj-SNR10.spinv")));
    // After all four files the last caption is empty and the progress hidden.
    EXPECT_EQ(progress.captions.back(), "");
    EXPECT_FALSE(progress.Shown);
    EXPECT_FALSE(progress.ShowStop);
}

TEST_F(Standardized, ValuesThePageRefusesAreRefusedHereToo) {
    // A negative relative factor and an SNR of 0 are refused before any file is created.
    EXPECT_THROW(Run("negrel.spinv", -1, 1, false, true, false, false, false), StmxError);
    EXPECT_THROW(Run("zerosnr.spinv", 0, 0, false, false, false, true, false), StmxError);
    EXPECT_FALSE(FileExists(sys_->File("negrel.spinv")));
    EXPECT_FALSE(FileExists(sys_->File("zerosnr.spinv")));
}

TEST_F(Standardized, AnOutputOverAnInputIsRefused) {
    // The electrode file itself, and an automatic name that is the electrode
    // file: nothing is computed, the input is unchanged.
    const std::string before = ReadWholeFile(e19_);
    THeadlessProgress progress;
    EXPECT_THROW(ComputeStandardizedInverse(e19_, e19_, progress, 0, 1, true, false, false, false, false), StmxError);
    // trap-SNR10.spinv holds the electrode data, and automatic mode for trap.spinv would write
    // trap-SNR10.spinv over it.
    const std::string trap = sys_->File("trap-SNR10.spinv");
    WriteTextFile(trap, before);
    try {
        ComputeStandardizedInverse(trap, sys_->File("trap.spinv"), progress, 0, 1, false, false, false, false, true);
        ADD_FAILURE() << "no error";
    } catch (const StmxError& e) {
        EXPECT_EQ(std::string(e.what()), "Output would replace the input " + trap);
    }
    EXPECT_EQ(ReadWholeFile(e19_), before);
    EXPECT_EQ(ReadWholeFile(trap), before);
    // trap-SNR1.spinv, the first automatic name, is absent too, so the clash is caught before any
    // file is written.
    EXPECT_FALSE(FileExists(sys_->File("trap-SNR1.spinv")));
}

TEST_F(Standardized, NoKindSetWritesNothing) {
    // With none, relative, snrMode and automatic all false, no name is returned.
    EXPECT_TRUE(Run("nothing.spinv", 0, 1, false, false, false, false, false).empty());
    EXPECT_FALSE(FileExists(sys_->File("nothing.spinv")));
}

TEST_F(Standardized, FailedWriteIsReportedAndLeavesNoFile) {
    const std::string bad = sys_->File("no-such-folder/x.spinv");
    THeadlessProgress progress;
    try {
        ComputeStandardizedInverse(e19_, bad, progress, 0, 1, true, false, false, false, false);
        ADD_FAILURE() << "no error";
    } catch (const StmxError& e) {
        // The message ends with the system's text for the failed open.
        EXPECT_EQ(std::string(e.what()), "Can't write " + bad + ": No such file or directory");
    }
    EXPECT_FALSE(FileExists(bad));
    EXPECT_FALSE(progress.Shown);
}

TEST_F(Standardized, ResolutionBlocksBecomeTheSquareRootOfTheUnstandardizedOnes) {
    // T'_v·K_v = (T_v·K_v)^(1/2): symmetric, and its square is the block
    // of the unstandardized minimum-norm matrix.
    THeadlessProgress progress;
    TMatrixE K, G, V, P, T;
    // The unstandardized minimum-norm matrix is built by hand: G from K, its eigenvalues, the
    // pseudo-inverse P, then T from K and P; T0 keeps a copy since StandardizeRows changes T in
    // place.
    MakeLeadField(progress, e19_, K);
    MatSelfTMultE(G, K);
    TVectorE lambda;
    ASSERT_TRUE(SymEigenE(G, lambda));
    AllocMatrixE(19, 19, P);
    PseudoInverseFromEigenE(G, P, lambda, 0);
    MatTMatMultE(T, K, P);
    TMatrixE T0;
    AllocMatrixE(T.Rows, T.Cols, T0);
    CopyMatrixE(T0, T);
    StandardizeRows(T, K);
    long double worstSym = 0, worstSq = 0;
    // Every 13th voxel (1, 14, 27, …); voxel v owns rows and columns 3v − 2 to 3v, so v = 2 uses
    // 4, 5 and 6.
    for (int v = 1; v <= 6239; v += 13) {
        long double R0[3][3], R1[3][3];
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                long double s0 = 0, s1 = 0;
                for (int e = 1; e <= 19; ++e) {
                    s0 += T0[3 * v - 2 + a][e] * K[e][3 * v - 2 + b];
                    s1 += T[3 * v - 2 + a][e] * K[e][3 * v - 2 + b];
                }
                R0[a][b] = s0;
                R1[a][b] = s1;
            }
        long double scale = 0;
        for (auto& row : R0)
            for (long double x : row) scale = std::max(scale, std::fabs(x));
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                // R1 is on the order of the square root of R0, so its asymmetry is scaled by
                // √scale, while its square is compared with R0 relative to scale.
                worstSym = std::max(worstSym, std::fabs(R1[a][b] - R1[b][a]) / std::sqrt(scale));
                long double sq = 0;
                for (int k = 0; k < 3; ++k) sq += R1[a][k] * R1[k][b];
                worstSq = std::max(worstSq, std::fabs(sq - R0[a][b]) / scale);
            }
    }
    EXPECT_LT(worstSym, 1e-12L);
    EXPECT_LT(worstSq, 1e-12L);
}

TEST_F(Standardized, SameFileWithOneThreadOrMany) {
    SetTmxThreadCount(1);
    Run("t1.spinv", 0.01L, 1, false, true, true, false, false);
    SetTmxThreadCount(8);
    Run("t8.spinv", 0.01L, 1, false, true, true, false, false);
    SetTmxThreadCount(0);
    // The two files must agree to the byte across thread counts.
    EXPECT_EQ(ReadWholeFile(sys_->File("t1.spinv")), ReadWholeFile(sys_->File("t8.spinv")));
}

TEST_F(Standardized, UnitDipoleImagesPeakAtTheirVoxel) {
    for (int ne : {19, 64}) {
        // Turn 0.11 puts these electrodes in other directions than the default 0.37 used for e19_.
        const std::string el = sys_->WriteUserElectrodes("loc" + std::to_string(ne) + ".sxyz", ne, 0.11);
        THeadlessProgress progress;
        const std::string out = sys_->File("loc" + std::to_string(ne) + ".spinv");
        ComputeStandardizedInverse(el, out, progress, 0, 1, true, false, false, false, false);
        TMatrixE K;
        MakeLeadField(progress, el, K);
        int firstBad = -1;
        // tol 1e-5: a column counts as mislocalised when its own voxel's power falls below 0.99999
        // of the largest.
        EXPECT_EQ(CountMislocalised(ReadTmxFile(out), K, 1e-5, firstBad), 0)
            << "NE " << ne << ", first source column " << firstBad;
        if (ne == 19) {
            // The check itself: the unstandardized minimum-norm matrix does
            // not localise (deep sources appear near the surface).
            TMatrixE G, P, T;
            MatSelfTMultE(G, K);
            TVectorE lambda;
            ASSERT_TRUE(SymEigenE(G, lambda));
            AllocMatrixE(ne, ne, P);
            PseudoInverseFromEigenE(G, P, lambda, 0);
            MatTMatMultE(T, K, P);
            ASSERT_TRUE(WriteTransfMatrix(sys_->File("minnorm.spinv"), T));
            // More than 1000 of the 18717 unit dipoles must fail here for the count to show it
            // catches a matrix that does not localise.
            EXPECT_GT(CountMislocalised(ReadTmxFile(sys_->File("minnorm.spinv")), K, 1e-5, firstBad), 1000);
        }
    }
}
