// Source images from cross-spectra and time-varying cross-spectra.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "BinaryInput.h"
#include "ErrorText.h"
#include "Progress.h"
#include "SpectraFixtures.h"
#include "StmxErrors.h"
#include "uCrsStuff17.h"
#include "uDFT.h"
#include "uEEG2Tmx15.h"
#include "uTvCrsStuff31.h"

using namespace spectra_test;

namespace {

// A transformation-matrix file of nv voxels and ne electrodes; rows[r][e].
std::vector<std::vector<float>> WriteTransf(const std::string& file, int nv, int ne, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<std::vector<float>> rows(static_cast<size_t>(3 * nv), std::vector<float>(static_cast<size_t>(ne)));
    std::vector<float> all = {static_cast<float>(nv), static_cast<float>(ne)};
    for (auto& r : rows)
        for (auto& v : r) {
            v = u(gen);
            all.push_back(v);
        }
    WriteFloatFile(file, all);
    return rows;
}

Frames RandomFrames(int ntf, int ne, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-10, 10);
    Frames f(static_cast<size_t>(ntf), std::vector<float>(static_cast<size_t>(ne)));
    for (auto& row : f)
        for (auto& v : row) v = u(gen);
    return f;
}

struct LoadedMatrix {
    explicit LoadedMatrix(const std::string& f) { LoadCrssTransfMatrix(f); }
    ~LoadedMatrix() { FreeCrssTransfMatrix(); }
};

}  // namespace

TEST(CrssImages, QuadraticFormOfASmallCase) {
    // S = [[2, 1], [-1, 3]] packed (Re S12 = 1, Im S12 = -1), T rows (1, 1),
    // (0, 0), (0, 0): power 2 + 3 + 2*1 = 7; the imaginary part does not enter.
    TMatrix t, s, q;
    AllocMatrix(3, 2, t);
    FillMatrix(t, 0);
    t[1][1] = 1;
    t[1][2] = 1;
    AllocMatrix(2, 2, s);
    s[1][1] = 2;
    s[1][2] = 1;
    s[2][1] = -1;
    s[2][2] = 3;
    MakeQuadFormMatrix(t, q);
    ASSERT_EQ(q.Rows, 3);
    ASSERT_EQ(q.Cols, 3);
    EXPECT_EQ(q[1][1], 1);
    EXPECT_EQ(q[1][2], 2);
    EXPECT_EQ(q[1][3], 1);
    TVector j1, j2;
    AllocVector(3, j1);
    AllocVector(3, j2);
    CrssToVoxelPower(j1, q, s);
    EXPECT_FLOAT_EQ(j1[1], 7);
    CrssToVoxelPowerOnTheFly(j2, t, s);
    EXPECT_FLOAT_EQ(j2[1], 7);

    // Order of the columns for three electrodes: (1,1) (1,2) (1,3) (2,2) (2,3) (3,3).
    TMatrix t3, q3;
    AllocMatrix(1, 3, t3);
    t3[1][1] = 1;
    t3[1][2] = 2;
    t3[1][3] = 3;
    MakeQuadFormMatrix(t3, q3);
    EXPECT_EQ(std::vector<float>(q3.Items[0], q3.Items[0] + 6), (std::vector<float>{1, 4, 6, 4, 12, 9}));
}

TEST(CrssImages, PowersEqualTheExtendedSumInColumnOrder) {
    // Both paths must give, bit for bit, float(sum of Q[i][col] * s(col) in
    // extended precision, ascending col) per row, then the three rows of a
    // voxel added in extended precision. Rows with heavy cancellation are
    // mixed in (the fast double sums cannot decide those).
    std::mt19937 gen(17);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int ne : {1, 2, 5, 9, 16}) {
        const int rows = 3 * 7;
        TMatrix t, s, q;
        AllocMatrix(rows, ne, t);
        AllocMatrix(ne, ne, s);
        for (int i = 1; i <= rows; ++i)
            for (int a = 1; a <= ne; ++a) t[i][a] = u(gen) * (i % 4 == 0 ? 1e3f : 1.0f);
        for (int trial = 0; trial < 20; ++trial) {
            for (int a = 1; a <= ne; ++a)
                for (int c = 1; c <= ne; ++c) s[a][c] = u(gen) * (trial % 3 == 0 ? 1e6f : 1.0f);
            if (trial % 5 == 1 && ne >= 2) {
                // Row 1 = (1, 1, 0, ...): 1e8 - 2e8 + (1e8 + 8) leaves 8.
                for (int a = 1; a <= ne; ++a) t[1][a] = a <= 2 ? 1.0f : 0.0f;
                s[1][1] = 1e8f;
                s[1][2] = -1e8f;
                s[2][2] = 1e8f + 8;
            }
            MakeQuadFormMatrix(t, q);
            std::vector<float> packed;
            for (int k = 1; k <= ne; ++k)
                for (int l = k; l <= ne; ++l) packed.push_back(s[k][l]);
            std::vector<float> rowSum(static_cast<size_t>(rows));
            for (int i = 1; i <= rows; ++i) {
                long double a = 0;
                for (size_t c = 0; c < packed.size(); ++c) a += static_cast<long double>(q[i][static_cast<int>(c) + 1]) * packed[c];
                rowSum[static_cast<size_t>(i - 1)] = static_cast<float>(a);
            }
            TVector j1, j2;
            AllocVector(rows, j1);
            AllocVector(rows, j2);
            CrssToVoxelPower(j1, q, s);
            CrssToVoxelPowerOnTheFly(j2, t, s);
            for (int v = 1; v <= rows / 3; ++v) {
                const float want = static_cast<float>(static_cast<long double>(rowSum[static_cast<size_t>(3 * v - 3)]) +
                                                      rowSum[static_cast<size_t>(3 * v - 2)] +
                                                      rowSum[static_cast<size_t>(3 * v - 1)]);
                ASSERT_EQ(j1[v], want) << "ne " << ne << " trial " << trial << " voxel " << v;
                ASSERT_EQ(j2[v], want) << "ne " << ne << " trial " << trial << " voxel " << v;
            }
        }
    }
}

TEST(CrssImages, ImageOfOneEpochIsTheSumOfSquaredTransformedCoefficients) {
    // One epoch -> ".crss" (three bands) -> image; the long way: per bin the
    // complex currents J = T X(b), and per voxel sum_b sum_c |J_c(b)|^2 / D.
    TTempDir dir;
    const int ne = 4, nv = 5, ntf = 24, ntf2 = 32;
    const float fs = 64, res = fs / ntf2;
    Frames f = RandomFrames(ntf, ne, 21);
    WriteEegText(dir.File("e.txt"), f);
    auto T = WriteTransf(dir.File("t.spinv"), nv, ne, 8);

    TCrssWork w;
    AllocMatrix(3, 2, w.Bands.BandTable);
    w.Bands.NumBands = 3;
    const float bands[3][2] = {{2, 8}, {10, 10}, {0, 32}};
    for (int k = 1; k <= 3; ++k) {
        w.Bands.BandTable[k][1] = bands[k - 1][0];
        w.Bands.BandTable[k][2] = bands[k - 1][1];
    }
    AllocCrssWork(w, ne, ntf2);
    AddEegFileToCrss(IdleProgress(), w, dir.File("e.txt"), ntf, ntf2, ne, false, res);
    WriteCrssFile(IdleProgress(), w, dir.File("e.crss"), 1, ne, ntf, ntf2, UserDefinedBands, fs, -100, -100, res);
    FreeCrssWork(w);

    THeadlessProgress progress;
    bool stopped = true;
    {
        LoadedMatrix m(dir.File("t.spinv"));
        ASSERT_TRUE(Crss2Stmx(progress, dir.File("e.crss"), dir.File("e.stmx"), stopped));
    }
    EXPECT_FALSE(stopped);
    EXPECT_EQ(progress.Min, 1);
    EXPECT_EQ(progress.Max, 3);
    EXPECT_EQ(progress.Steps, 3);
    std::vector<float> img = ReadFloatFile(dir.File("e.stmx"));
    ASSERT_EQ(img.size(), static_cast<size_t>(3 * nv));

    std::vector<std::vector<std::complex<long double>>> X;
    for (int a = 0; a < ne; ++a) {
        std::vector<float> x;
        for (int t = 0; t < ntf; ++t) x.push_back(f[static_cast<size_t>(t)][static_cast<size_t>(a)]);
        X.push_back(PaddedDft(x, ntf2));
    }
    const long double d = 2 * Pi * ntf2;
    for (int k = 0; k < 3; ++k) {
        const int lo = static_cast<int>(bands[k][0] / res) + 1, hi = static_cast<int>(bands[k][1] / res) + 1;
        for (int v = 0; v < nv; ++v) {
            long double p = 0;
            for (int b = lo; b <= hi; ++b)
                for (int c = 0; c < 3; ++c) {
                    std::complex<long double> j = 0;
                    for (int a = 0; a < ne; ++a)
                        j += static_cast<long double>(T[static_cast<size_t>(3 * v + c)][static_cast<size_t>(a)]) *
                             X[static_cast<size_t>(a)][static_cast<size_t>(b - 1)];
                    p += std::norm(j);
                }
            p /= d;
            EXPECT_NEAR(img[static_cast<size_t>(k * nv + v)], static_cast<double>(p), 1e-4 * static_cast<double>(p) + 1e-6)
                << "band " << k + 1 << " voxel " << v + 1;
        }
    }
}

TEST(CrssImages, ImagesEqualThePlainQuadraticFormAndNoTableIsKept) {
    // The voxel power written out plainly: per row of T the extended sum, in
    // (k, l) order with l >= k, of the coefficient (T_k^2 or 2 T_k T_l, each
    // rounded to single) times S_kl, rounded to single; per voxel its three
    // rows added in extended precision and rounded to single.
    auto plainPowers = [](const std::vector<std::vector<float>>& T, const float* S, int ne) {
        std::vector<float> image;
        for (size_t v = 0; v < T.size() / 3; ++v) {
            long double voxel = 0;
            for (size_t c = 0; c < 3; ++c) {
                const std::vector<float>& t = T[3 * v + c];
                long double row = 0;
                for (int k = 0; k < ne; ++k)
                    for (int l = k; l < ne; ++l) {
                        const float q = static_cast<float>(k == l ? static_cast<long double>(t[k]) * t[k]
                                                                  : 2.0L * t[k] * t[l]);
                        row += static_cast<long double>(q) * S[k * ne + l];
                    }
                voxel += static_cast<float>(row);
            }
            image.push_back(static_cast<float>(voxel));
        }
        return image;
    };

    TTempDir dir;
    const int ne = 5, nv = 7, nm = 3, ntf = 2;
    const auto T = WriteTransf(dir.File("t.spinv"), nv, ne, 5);
    // Random packed matrices (non-negative diagonal, real parts above it,
    // imaginary parts below), some of them with large values.
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> u(-3, 3);
    std::vector<std::vector<float>> S(static_cast<size_t>(nm * ntf));
    for (size_t m = 0; m < S.size(); ++m)
        for (int i = 0; i < ne * ne; ++i) {
            const float x = i % (ne + 1) == 0 ? std::fabs(u(gen)) * 5 : u(gen);
            S[m].push_back(m % 2 ? x * 1e4f : x);
        }
    std::vector<float> crss = {1, ne, 64, 64, nm, 3, 128, 8, 9.5f, 0.5f};
    std::vector<float> tv = {1, ne, ntf, 4, nm, 3, 2, 3, 128, 8, 9.5f, 0.5f};
    for (size_t m = 0; m < S.size(); ++m) {
        if (m < static_cast<size_t>(nm)) crss.insert(crss.end(), S[m].begin(), S[m].end());
        tv.insert(tv.end(), S[m].begin(), S[m].end());
    }
    WriteFloatFile(dir.File("r.crss"), crss);
    WriteFloatFile(dir.File("r.tvcrss"), tv);

    LoadedMatrix loaded(dir.File("t.spinv"));
    // The load holds T, the cross-spectral matrix and the row powers: no
    // table of the 3N x NE(NE+1)/2 coefficients.
    EXPECT_EQ(TransfStateBytes(), 4 * (3 * nv * ne + ne * ne + 3 * nv));
    THeadlessProgress progress;
    bool stopped;
    ASSERT_TRUE(Crss2Stmx(progress, dir.File("r.crss"), dir.File("c.stmx"), stopped));
    ASSERT_TRUE(TvCrss2Stmx(progress, dir.File("r.tvcrss"), dir.File("t.stmx"), stopped, true, 2));
    ASSERT_TRUE(TvCrss2Stmx(progress, dir.File("r.tvcrss"), dir.File("f.stmx"), stopped, false, 3));
    std::vector<float> want;
    auto add = [&](int m) {
        const auto p = plainPowers(T, S[static_cast<size_t>(m)].data(), ne);
        want.insert(want.end(), p.begin(), p.end());
    };
    for (int m = 0; m < nm; ++m) add(m);  // c.stmx: the matrices of the ".crss"
    for (int m = 0; m < nm; ++m) add(nm + m);  // t.stmx: time frame 2
    for (int t = 0; t < ntf; ++t) add(t * nm + 2);  // f.stmx: band 3 at each time frame
    std::vector<float> got = ReadFloatFile(dir.File("c.stmx"));
    for (const char* f : {"t.stmx", "f.stmx"}) {
        const auto more = ReadFloatFile(dir.File(f));
        got.insert(got.end(), more.begin(), more.end());
    }
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "value " << i;
    EXPECT_EQ(TransfStateBytes(), 4 * (3 * nv * ne + ne * ne + 3 * nv));

    // The explorer's image series keeps a table up to the budget: at 64
    // electrodes (156 MB), not at 128 (618 MB).
    EXPECT_TRUE(QuadFormFitsBudget(3 * 6239, 64));
    EXPECT_FALSE(QuadFormFitsBudget(3 * 6239, 128));
}

TEST(CrssImages, EachLoadReplacesBothHalvesAndAConversionNeedsItsOwnLoad) {
    // A matrix loaded for cross-spectra, then another for EEG/ERP files: the
    // cross-spectra conversion of a file of the new electrode count must not
    // run with the work matrix of the first load.
    TTempDir dir;
    WriteTransf(dir.File("c19.spinv"), 5, 19, 1);
    WriteTransf(dir.File("e64.spinv"), 6239, 64, 2);
    std::vector<float> crss = {1, 64, 64, 64, 1, 3, 128, 8, 9.5f, 0.5f};
    for (int i = 0; i < 64 * 64; ++i) crss.push_back(i % 65 == 0 ? 2.0f : 0.01f);
    WriteFloatFile(dir.File("s64.crss"), crss);
    WriteTextFile(dir.File("e19.txt"), "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19\r\n");
    const std::string out = dir.File("s64.stmx");
    THeadlessProgress progress;
    bool stopped;

    LoadCrssTransfMatrix(dir.File("c19.spinv"));
    LoadEegTransfMatrix(dir.File("e64.spinv"));
    EXPECT_EQ(CrssMatrix.Rows, 0);
    EXPECT_EQ(MessageOf([&] { Crss2Stmx(progress, dir.File("s64.crss"), out, stopped); }),
              "No transformation matrix loaded for cross-spectra");
    EXPECT_FALSE(FileExists(out));
    EXPECT_FALSE(progress.Shown);

    // The other way round the EEG engine refuses, and a free releases all.
    LoadCrssTransfMatrix(dir.File("c19.spinv"));
    EXPECT_EQ(MessageOf([&] { Eeg2Stmx(progress, dir.File("e19.txt"), dir.File("e19.stmx"), 0, 0, stopped); }),
              "No transformation matrix loaded");
    LoadEegTransfMatrix(dir.File("e64.spinv"));
    FreeCrssTransfMatrix();
    EXPECT_EQ(TransfStateBytes(), 0);
    FreeEegTransfMatrix();

    // After a proper load the same file converts.
    LoadedMatrix loaded(dir.File("e64.spinv"));
    const TCrssConversion r = Crss2Stmx(progress, dir.File("s64.crss"), out, stopped);
    EXPECT_TRUE(r.Written) << r.Notice;
    EXPECT_EQ(ReadFloatFile(out).size(), 6239u);
}

TEST(CrssImages, TimeVaryingFramesAndBandsPickTheRightMatrices) {
    // Matrix (t, k) of a ".tvcrss" holds the identity times 10 t + k, so each
    // image value tells which matrix it came from: with T rows (1, 0) the
    // voxel power is that number.
    TTempDir dir;
    const int ne = 2, ntf = 3, nm = 4;
    WriteFloatFile(dir.File("t.spinv"), {1, 2, 1, 0, 0, 0, 0, 0});
    std::vector<float> tv = {2, ne, ntf, 4, nm, 3, 2, 3, 128, 8, 9.5f, 0.5f};
    for (int t = 1; t <= ntf; ++t)
        for (int k = 1; k <= nm; ++k) {
            const float x = static_cast<float>(10 * t + k);
            tv.insert(tv.end(), {x, 0, 0, x});
        }
    WriteFloatFile(dir.File("x.tvcrss"), tv);
    LoadedMatrix m(dir.File("t.spinv"));
    THeadlessProgress progress;
    bool stopped;
    ASSERT_TRUE(TvCrss2Stmx(progress, dir.File("x.tvcrss"), dir.File("frame.stmx"), stopped, true, ntf));
    EXPECT_EQ(ReadFloatFile(dir.File("frame.stmx")), (std::vector<float>{31, 32, 33, 34}));
    ASSERT_TRUE(TvCrss2Stmx(progress, dir.File("x.tvcrss"), dir.File("band.stmx"), stopped, false, 2));
    EXPECT_EQ(ReadFloatFile(dir.File("band.stmx")), (std::vector<float>{12, 22, 32}));
    EXPECT_EQ(progress.Max, ntf);

    // Indices outside the file, and another electrode count: False, no output.
    struct {
        bool oneFrame;
        int index;
    } outside[] = {{true, ntf + 1}, {false, nm + 1}, {true, 0}};
    for (auto c : outside) {
        EXPECT_FALSE(TvCrss2Stmx(progress, dir.File("x.tvcrss"), dir.File("no.stmx"), stopped, c.oneFrame, c.index));
        EXPECT_FALSE(FileExists(dir.File("no.stmx")));
    }
    tv[1] = 3;
    WriteFloatFile(dir.File("ne3.tvcrss"), tv);
    EXPECT_FALSE(TvCrss2Stmx(progress, dir.File("ne3.tvcrss"), dir.File("no.stmx"), stopped, true, 1));
    EXPECT_FALSE(FileExists(dir.File("no.stmx")));
}

TEST(CrssImages, WrongFilesAreRefusedAndLeaveNoOutput) {
    TTempDir dir;
    WriteFloatFile(dir.File("t.spinv"), {1, 2, 1, 0, 0, 0, 0, 0});
    WriteFloatFile(dir.File("ne3.crss"), {1, 3, 64, 64, 1, 3, 128, 8, 8, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1});
    WriteFloatFile(dir.File("none.crss"), {1, 2, 64, 64, 0, 3, 128, 8, 8, 1});
    WriteFloatFile(dir.File("short.crss"), {1, 2, 64, 64, 2, 3, 128, 8, 8, 1, 1, 0, 0, 1, 1, 0, 0});
    WriteFloatFile(dir.File("inf.crss"), {1, 2, 64, 64, 1, 3, 128, 8, 8, 1, INFINITY, 0, 0, 1});
    WriteTextFile(dir.File("old.stmx"), "keep");
    LoadedMatrix m(dir.File("t.spinv"));
    THeadlessProgress progress;
    bool stopped;
    EXPECT_FALSE(Crss2Stmx(progress, dir.File("ne3.crss"), dir.File("old.stmx"), stopped));
    EXPECT_FALSE(Crss2Stmx(progress, dir.File("none.crss"), dir.File("old.stmx"), stopped));
    // A file shorter than its header announces is a notice of its list.
    const TCrssConversion shortFile = Crss2Stmx(progress, dir.File("short.crss"), dir.File("old.stmx"), stopped);
    EXPECT_FALSE(shortFile.Written);
    EXPECT_EQ(shortFile.Notice, "Cross-spectra file " + dir.File("short.crss") + " is shorter than its header announces");
    EXPECT_EQ(ReadWholeFile(dir.File("old.stmx")), "keep");
    for (const char* bad : {"inf.crss"}) {
        try {
            Crss2Stmx(progress, dir.File(bad), dir.File("old.stmx"), stopped);
            FAIL() << bad;
        } catch (const StmxError& e) {
            EXPECT_NE(std::string(e.what()).find(dir.File(bad)), std::string::npos) << e.what();
        }
        EXPECT_EQ(ReadWholeFile(dir.File("old.stmx")), "keep");
        EXPECT_FALSE(progress.Shown);
    }
    EXPECT_THROW(Crss2Stmx(progress, dir.File("ne3.crss"), dir.File("ne3.crss"), stopped), StmxError);
    EXPECT_THROW(Crss2Stmx(progress, dir.File("ne3.crss"), dir.File("t.spinv"), stopped), StmxError);
}

TEST(CrssImages, StopDuringTheSecondMatrixLeavesNoOutputAndFreesTheMatrix) {
    TTempDir dir;
    WriteFloatFile(dir.File("t.spinv"), {1, 2, 1, 0, 0, 0, 0, 0});
    WriteFloatFile(dir.File("s.crss"), {1, 2, 64, 64, 3, 3, 128, 8, 8, 1, 1, 0, 0, 1, 2, 0, 0, 2, 3, 0, 0, 3});
    LoadCrssTransfMatrix(dir.File("t.spinv"));
    THeadlessProgress progress;
    progress.StopAtStep(2);
    bool stopped = false;
    EXPECT_FALSE(Crss2Stmx(progress, dir.File("s.crss"), dir.File("s.stmx"), stopped));
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(FileExists(dir.File("s.stmx")));
    EXPECT_EQ(progress.Ends, 1);
    EXPECT_EQ(TransfMatrix.Rows, 0);
    EXPECT_EQ(CrssMatrix.Rows, 0);
    EXPECT_EQ(CurrentVector.Count, 0);
    EXPECT_EQ(TransfStateBytes(), 0);
    FreeCrssTransfMatrix();  // harmless now
    EXPECT_THROW(Crss2Stmx(progress, dir.File("s.crss"), dir.File("s.stmx"), stopped), StmxError);
}
