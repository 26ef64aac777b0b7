// Cross-spectra: the preparation of a file (reference, normalisations,
// coherence ratios, logarithms and their faults) and the tests that write
// their statistics as ".crss" files under the first file's header.
#include <cmath>

#include "CrssPrep.h"
#include "DriverFixture.h"
#include "SafeOutput.h"
#include "uCrsStuff17.h"

namespace {

// Header fields of the fixtures: files, NTF, NTF2, band type, rate, f1, f2,
// resolution (the counts of electrodes and matrices vary).
struct THeader {
    // These defaults go into every fixture header through WriteCrss, and the header's ten values
    // follow the order of the call below: files, NE, NTF, NTF2, NM, band type, rate, f1, f2,
    // resolution.
    int32_t NumFiles = 7, NTF = 256, NTF2 = 256, BandType = 3;
    float Rate = 128, F1 = 1, F2 = 30, Res = 0.5f;
};

// A ".crss" of NM matrices NE x NE with element (m, j, k) = f(m, j, k).
void WriteCrss(const std::string& name, int32_t NE, int32_t NM, const std::function<float(int, int, int)>& f,
               const THeader& h = {}) {
    TBinaryWriter out(name);
    WriteCrssHeaderAll(out, h.NumFiles, NE, h.NTF, h.NTF2, NM, h.BandType, h.Rate, h.F1, h.F2, h.Res);
    // Elements are written matrix by matrix and row by row, so (m, j, k) sits at offset (m-1)·NE²
    // + (j-1)·NE + (k-1) after the header.
    for (int m = 1; m <= NM; ++m)
        for (int j = 1; j <= NE; ++j)
            for (int k = 1; k <= NE; ++k) out.WriteFloat(f(m, j, k));
    out.Commit();
}

// Builds a 1-based array from row-major flat vectors, element (j, k) of matrix m taken from
// matrices[m-1][(j-1)·NE + k-1]; for {4, 1, 0, -1, 1, 0, 0, 0, 9}, A[1][1][2] is 1 and A[1][2][1]
// is -1.
TMatrixArray Array(int32_t NE, const std::vector<std::vector<float>>& matrices) {
    TMatrixArray A;
    AllocMatrixArray(static_cast<int32_t>(matrices.size()), NE, NE, A);
    for (size_t m = 0; m < matrices.size(); ++m)
        for (int j = 1; j <= NE; ++j)
            for (int k = 1; k <= NE; ++k) A[static_cast<int>(m + 1)][j][k] = matrices[m][static_cast<size_t>((j - 1) * NE + k - 1)];
    return A;
}

TEST(CrssPreparation, CoherenceRatiosNormalisationsAndReference) {
    // (1 + c)/(1 - c): c 0.5 -> 3, -0.5 -> 1/3, 0 -> 1; powers kept.
    TMatrixArray A = Array(3, {{4, 1, 0, -1, 1, 0, 0, 0, 9}});
    // Each c here is the element over the root of its two powers: 1/sqrt(4·1) = 0.5 for (1,2), and
    // -1/2 for (2,1).
    CrssToCoherenceRatio(1, 3, A);
    EXPECT_FLOAT_EQ(A[1][1][2], 3.0f);
    EXPECT_FLOAT_EQ(A[1][2][1], 1.0f / 3);
    EXPECT_FLOAT_EQ(A[1][1][3], 1.0f);
    EXPECT_EQ(A[1][1][1], 4.0f);
    EXPECT_EQ(A[1][3][3], 9.0f);

    // Normalising by the trace leaves the ratios and makes each trace 1.
    const std::vector<float> m1 = {2, 0.3f, -0.2f, 0.1f, 3, 0.4f, 0.25f, -0.15f, 5};
    const std::vector<float> m2 = {1, 0.2f, 0.1f, -0.3f, 1.5f, 0.05f, 0.2f, 0.1f, 0.5f};
    // Two copies, so the ratios of the trace-normalised matrices can be compared with those of the
    // untouched ones; scaling a matrix by one factor must not change any coherency.
    TMatrixArray plain = Array(3, {m1, m2}), byTrace = Array(3, {m1, m2});
    CrssToCoherenceRatio(2, 3, plain);
    // Normalisation runs before the ratio because the ratio keeps the powers; matrix 1's trace 10
    // becomes 1.
    NormalizeCrssByTrace(2, 3, byTrace);
    CrssToCoherenceRatio(2, 3, byTrace);
    for (int m = 1; m <= 2; ++m) {
        EXPECT_NEAR(byTrace[m][1][1] + byTrace[m][2][2] + byTrace[m][3][3], 1.0, 1e-6);
        for (int j = 1; j <= 3; ++j)
            for (int k = 1; k <= 3; ++k)
                if (j != k) {
                    EXPECT_NEAR(byTrace[m][j][k], plain[m][j][k], 1e-5) << m << j << k;
                }
    }
    // The mean trace and the summed diagonal.
    TMatrixArray mean = Array(3, {m1, m2});
    // The traces 10 and 3 average 6.5, so both matrices divided by 6.5 leave diagonals that sum to
    // 13/6.5 = 2.
    NormalizeCrssByMeanTrace(2, 3, mean);
    EXPECT_NEAR(mean[1][1][1] + mean[1][2][2] + mean[1][3][3] + mean[2][1][1] + mean[2][2][2] + mean[2][3][3], 2.0, 1e-6);
    TMatrixArray diag = Array(3, {m1, m2});
    // Electrode 2's powers sum to 3 + 1.5 = 4.5 over the matrices, so its diagonal sum becomes 1;
    // element (1,2) is divided by the root of electrode 1's sum 3 times 4.5.
    NormalizeCrssByDiagSum(2, 3, diag);
    EXPECT_NEAR(diag[1][2][2] + diag[2][2][2], 1.0, 1e-6);
    EXPECT_NEAR(diag[1][1][2], 0.3 / std::sqrt(3.0 * 4.5), 1e-6);

    // The average reference: the real part's rows and columns sum to 0, the
    // imaginary part stays antisymmetric with zero row sums.
    TMatrixArray ref = Array(3, {m1});
    AveRefCrss(1, 3, ref);
    const TMatrix& S = ref[1];
    // The real part is rebuilt from the diagonal and upper triangle, mirrored below; the imaginary
    // part of (j,k) with j<k is read from S[k][j] and negated for j>k.
    for (int j = 1; j <= 3; ++j) {
        double re = 0, im = 0;
        for (int k = 1; k <= 3; ++k) {
            re += j <= k ? S[j][k] : S[k][j];
            im += j < k ? S[k][j] : j > k ? -S[j][k] : 0;
        }
        EXPECT_NEAR(re, 0, 1e-6) << j;
        EXPECT_NEAR(im, 0, 1e-6) << j;
    }
}

TEST(CrssPreparation, FaultsNameTheFile) {
    TTempDir dir;
    const std::string name = dir.File("s.crss");
    // Two frames of four values, one frame per 2x2 matrix, reused for every case.
    TMatrix frames;
    AllocMatrix(2, 4, frames);
    TPrepChoices c;
    c.Kind = TDataKind::Crss;
    struct Case {
        const char* what;
        TNormalisation norm;
        bool logs;
        std::function<float(int, int, int)> f;
        std::string message;  // "" when prepared
    };
    // With unit powers, an off-diagonal 1 or -1 is a coherency of ±1, which leaves the ratio (1 +
    // c)/(1 - c) with a zero denominator or a zero numerator; a stored 2 gives (1 + 2)/(1 - 2) =
    // -3, whose logarithm fails.
    const std::vector<Case> cases = {
        {"zero trace", TNormalisation::TFNorm, false, [](int m, int j, int k) { return j == k ? (m == 2 ? 0.0f : 1.0f) : 0.1f; },
         "Zero trace of matrix 2"},
        {"zero power", TNormalisation::None, false, [](int, int j, int k) { return j == k ? (j == 2 ? 0.0f : 1.0f) : 0.1f; },
         "Power 0 of electrode 2 in matrix 1"},
        {"coherency 1", TNormalisation::None, false, [](int m, int j, int k) { return j == k ? 1.0f : m == 2 && j < k ? 1.0f : 0.0f; },
         "Coherency 1 at element (1,2) of matrix 2"},
        {"coherency -1", TNormalisation::None, false, [](int, int j, int k) { return j == k ? 1.0f : j > k ? -1.0f : 0.0f; },
         "Coherency -1 at element (2,1) of matrix 1"},
        {"logarithms", TNormalisation::None, true, [](int, int j, int k) { return j == k ? 1.0f : 0.2f; }, ""},
        {"logarithm of a negative ratio", TNormalisation::None, true,
         [](int, int j, int k) { return j == k ? 1.0f : j < k ? 2.0f : 0.0f; }, "Logarithm of -3 at element (1,2) of matrix 1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The same file name is rewritten for each case, with two electrodes and two matrices.
        WriteCrss(name, 2, 2, k.f);
        c.Normalisation = k.norm;
        c.TTestOnLogs = k.logs;
        if (k.message.empty()) {
            ReadCrssPrepared(name, frames, c);
            // Frame 1, value 2 is element (1,2) of matrix 1: c = 0.2 gives log(1.2/0.8).
            EXPECT_FLOAT_EQ(frames[1][2], std::log(1.2f / 0.8f));
            EXPECT_EQ(frames[1][1], 0.0f);  // log of the power 1
            continue;
        }
        try {
            ReadCrssPrepared(name, frames, c);
            ADD_FAILURE() << "prepared";
        } catch (const StmxError& e) {
            // The message always opens with the same first line and CRLF, then the case's text,
            // then " in " and the file name.
            EXPECT_EQ(std::string(e.what()), "Invalid floating point operation\r\n" + k.message + " in " + name);
        }
    }
    // 19 electrodes and 8 bands: 8 frames of 361 values.
    WriteCrss(name, 19, 8, [](int, int j, int k) { return j == k ? 1.0f : 0.0f; });
    int32_t Nt = 0, Ne = 0;
    // Frames are the matrices and values per frame are NE², so 8 bands of 19 electrodes give 8 and
    // 361.
    CrssFrameCount(name, Nt, Ne);
    EXPECT_EQ(Nt, 8);
    EXPECT_EQ(Ne, 361);
}

struct CrssDrivers : DriverFixture {
    // Unit powers, so the coherency is the stored value: real parts above,
    // imaginary parts below the diagonal.
    std::string Subject(const std::string& name, int s, bool isA, int NE = 5) {
        // Each subject file holds two matrices of NE electrodes, filled from Value with the
        // subject and list captured.
        WriteCrss(File(name), NE, 2, [=](int m, int j, int k) { return Value(s, isA, m, j, k); });
        return File(name);
    }
    // Powers are 1, so each stored value is its own coherency; B subjects offset the noise seed by
    // 20 so their noise differs from A's, and the noise stays within ±0.01.
    static float Value(int s, bool isA, int m, int j, int k) {
        if (j == k) return 1;
        float c = 0.01f * Noise(s + (isA ? 0 : 20), m, 10 * j + k);
        if (isA && m == 1 && j == 2 && k == 5) c += 0.6f;   // real part of (2,5)
        if (isA && m == 2 && j == 5 && k == 2) c -= 0.4f;   // imaginary part of (2,5)
        return c;
    }
    static float Noise(int a, int b, int c) { return static_cast<float>(std::sin(0.9 * a + 1.7 * b + 0.37 * c)); }
    // Reproduces the coherence ratio in long double with the diagonal kept at 1; c = 0.6 gives
    // 1.6/0.4 = 4.
    static float Prepared(int s, bool isA, int m, int j, int k) {
        const long double c = Value(s, isA, m, j, k);
        return j == k ? 1.0f : static_cast<float>((1 + c) / (1 - c));
    }
};

TEST_F(CrssDrivers, PairedTestKeepsTheHeaderAndPlacesEveryElement) {
    std::vector<std::vector<float>> rows;
    for (int s = 1; s <= 5; ++s) {
        c.ListA.push_back(Subject("a" + std::to_string(s) + ".crss", s, true));
        c.ListB.push_back(Subject("b" + std::to_string(s) + ".crss", s, false));
        std::vector<float> row;
        for (int m = 1; m <= 2; ++m)
            for (int j = 1; j <= 5; ++j)
                for (int k = 1; k <= 5; ++k) row.push_back(Prepared(s, true, m, j, k) - Prepared(s, false, m, j, k));
        rows.push_back(row);
    }
    const std::vector<float> stat = PairedStat(rows);
    w.Nrand = 1000;
    ASSERT_TRUE(Run(CrssPaired1Test).Written);
    EXPECT_GE(readingEventRuns, 4 * 2 * 2) << "a turn per matrix of every file read";
    EXPECT_EQ(w.Nt, 2);
    EXPECT_EQ(w.Ne, 25);
    const std::vector<float> out = ReadFloatFile(File("res.crss")), first = ReadFloatFile(c.ListA[0]);
    // Ten header floats followed by the 50 statistics.
    ASSERT_EQ(out.size(), 10u + 50u);
    // The output header is copied from the first file of List A.
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 10), std::vector<float>(first.begin(), first.begin() + 10));
    EXPECT_EQ(std::vector<float>(out.begin() + 10, out.end()), stat);
    // Element (2,5) of matrix 1 tests the real ratio, (5,2) of matrix 2 the
    // imaginary one; both effects stand out, the diagonal is 0.
    const float re25 = out[10 + 0 * 25 + 1 * 5 + 4], im52 = out[10 + 1 * 25 + 4 * 5 + 1];
    EXPECT_GT(re25, 20.0f);
    EXPECT_LT(im52, -20.0f);
    // out[10] is (1,1) of matrix 1, where both lists have a prepared power of 1, so every
    // difference is 0.
    EXPECT_EQ(out[10 + 0], 0.0f);
    const std::string table = ReadWholeFile(File("res-Thresholds&ExtremePs.txt"));
    EXPECT_EQ(LineCount(table), 4u);
    EXPECT_EQ(table.substr(table.rfind("Two-Tailed"), 19), "Two-Tailed (A<>B): ");
    EXPECT_FALSE(FileExists(File("res-MaxStatistics.txt")));

    // A single test over both matrices: one matrix under the same header.
    c.Prep.TimeFrames = TTimeFrameOption::SingleTest;
    w.WinAStart = w.WinBStart = 1;
    w.WinAEnd = w.WinBEnd = 2;
    c.NoRand2 = true;
    ASSERT_TRUE(Run(CrssPaired1Test).Written);
    const std::vector<float> single = ReadFloatFile(File("res1.crss"));
    ASSERT_EQ(single.size(), 10u + 25u);
    // Index 4 is the matrix count in the header order, now 1; the other header values still come
    // from the first file.
    EXPECT_EQ(single[4], 1.0f);  // NumMatrices
    EXPECT_EQ(single[0], first[0]);
    EXPECT_EQ(single[9], first[9]);
    // With NoRand2 set, no threshold table is expected for this run.
    EXPECT_FALSE(FileExists(File("res1-Thresholds&ExtremePs.txt")));
    EXPECT_TRUE(DataFreed(w));
}

TEST_F(CrssDrivers, MismatchedFilesAndRegressionMaps) {
    for (int s = 1; s <= 4; ++s) {
        c.ListA.push_back(Subject("a" + std::to_string(s) + ".crss", s, true));
        c.ListB.push_back(Subject("b" + std::to_string(s) + ".crss", s, false));
    }
    // A four-electrode file put in List B's third slot; its header no longer matches the first A
    // file.
    const std::string other = Subject("b5.crss", 5, false, 4);
    c.ListB[2] = other;
    const std::vector<std::string> before = Files();
    EXPECT_EQ(Failure(CrssPaired1Test), "File " + other + " does not match the first file of List A");
    EXPECT_EQ(Failure(CrssIndependent1Test), "File " + other + " does not match the first file of List A");
    // The unchanged file list shows that neither failed test wrote any output.
    EXPECT_EQ(Files(), before);
    EXPECT_TRUE(DataFreed(w));

    // A regression over two variables: eight maps with the template's header
    // and the four-line r table.
    WriteTextFile(File("iv.txt"), "1 5\r\n2 3\r\n4 4\r\n3 9\r\n");
    c.ListB = {File("iv.txt")};
    w.NumIndVars = 2;
    c.UseAllIndVar = true;
    w.Nrand = 1000;
    ASSERT_TRUE(Run(CrssRegressionTest).Written);
    for (int k = 1; k <= 2; ++k)
        for (const char* map : {"CorrCoeff", "Intercept", "Slope", "StandDev"}) {
            // Two variables times four kinds of map give eight files, named with a two-digit
            // variable index.
            const std::vector<float> v = ReadFloatFile(File("reg-" + std::string(map) + "-IndVar0" + std::to_string(k) + ".crss"));
            // Each map has the ten header values plus 2 matrices of 25, and v[1] is the electrode
            // count 5 taken from the template header.
            ASSERT_EQ(v.size(), 60u) << map << k;
            EXPECT_EQ(v[1], 5.0f);
        }
    const std::string table = ReadWholeFile(File("reg-Thresholds&ExtremePs.txt"));
    EXPECT_EQ(LineCount(table), 4u);
    EXPECT_NE(table.find("Two-Tailed (r<>0): "), std::string::npos);
}

}  // namespace
