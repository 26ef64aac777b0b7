// ERP text tests from the lists to the files: the exact bytes of a paired
// test, the rows every design builds, regressions, a stop while reading.
#include "DriverFixture.h"

namespace {

// Adds to the shared fixture a helper that writes ERP text files into the temporary folder; each
// test fills the lists of the choices c with the paths it returns.
struct ErpDrivers : DriverFixture {
    // Subject i's ERP file: frames of Ne values.
    std::string Erp(const std::string& name, const std::vector<std::vector<double>>& frames) {
        // Lines writes one frame per line with its Ne values separated by spaces and CR LF ends,
        // so Nt frames make Nt lines.
        WriteTextFile(File(name), Lines(frames));
        return File(name);
    }
};

// Differences A - B per subject (frame-major, Nt 2 x Ne 2) whose t values are
// known: (1,3,1,3) 2*sqrt(3); (-2,-2,-4,-4) -3*sqrt(3); zeros 0;
// (1,2,3,4) sqrt(3)*2.5/sqrt(1.25).
const double kDiff[4][4] = {{1, -2, 0, 1}, {3, -2, 0, 2}, {1, -4, 0, 3}, {3, -4, 0, 4}};

TEST_F(ErpDrivers, PairedTestWritesExactFiles) {
    w.Ne = 2;
    w.Nt = 2;
    // B differs by subject, and A is B plus that subject's row of kDiff, so A - B is exactly the
    // kDiff row whatever b holds. For example, column 2 is -2,-2,-4,-4: mean -3, sd 2/sqrt(3), t =
    // -3 / (1/sqrt(3)) = -5.196.
    for (int i = 0; i < 4; ++i) {
        const double b[4] = {10.0 * i, -3.5 + i, 7.25, 100.0 - i};
        c.ListB.push_back(Erp("b" + std::to_string(i) + ".txt", {{b[0], b[1]}, {b[2], b[3]}}));
        c.ListA.push_back(Erp("a" + std::to_string(i) + ".txt", {{b[0] + kDiff[i][0], b[1] + kDiff[i][1]},
                                                                 {b[2] + kDiff[i][2], b[3] + kDiff[i][3]}}));
    }
    // Without randomisation: the statistic and the maximum statistics only.
    c.NoRand2 = true;
    // This is set to a nonzero count so the check below shows that NoRand2 makes the driver reset
    // Nrand to 0.
    w.Nrand = 5000;
    const TTestOutcome out = Run(ErpPaired1Test);
    EXPECT_TRUE(out.Written);
    // readingEventRuns counts steps 1 to 3, that is, subjects 2 to 4. Each has two files of Nt = 2
    // lines: 3 * 2 * 2 = 12 turns at least.
    EXPECT_GE(readingEventRuns, 3 * 2 * 2) << "a turn per line of every file read";
    EXPECT_EQ(out.Names.Number, "");
    EXPECT_EQ(w.Nrand, 0);
    // Each line is a frame of Ne = 2 statistics, taken from kDiff columns 1,2 and then 3,4.
    EXPECT_EQ(ReadWholeFile(File("res.txt")), "  3.464102E+0000 -5.196152E+0000\r\n  0.000000E+0000  3.872983E+0000\r\n");
    // Each frame keeps the statistic of largest magnitude with its sign. Frame 1 is 3.464 against
    // -5.196, giving -5.196; frame 2 is 0 against 3.873, giving 3.873.
    EXPECT_EQ(ReadWholeFile(File("res-MaxStatistics.txt")), "-5.196152E+0000\r\n 3.872983E+0000\r\n");
    EXPECT_FALSE(FileExists(File("res-Thresholds&ExtremePs.txt")));
    EXPECT_EQ(progress.captions.front(), "Reading and preparing data...");
    EXPECT_EQ(progress.Max, 4);
    EXPECT_TRUE(progress.ShowStop && progress.ShowAbort && progress.AutoClose);
    EXPECT_TRUE(DataFreed(w));

    // All 16 sign patterns: the same statistic under number 1 and the table
    // of the engine on the rows made by hand.
    std::vector<std::vector<int32_t>> patterns;
    // Bit k of p is the label of subject k+1, so the 16 values give every flip pattern of the 4
    // subjects once.
    for (int p = 0; p < 16; ++p) patterns.push_back({(p >> 0) & 1, (p >> 1) & 1, (p >> 2) & 1, (p >> 3) & 1});
    TListLabelSource labels, refLabels;
    // The driver and the reference engine draw the same list of labellings, so their tables must
    // agree byte for byte.
    labels.labellings = refLabels.labellings = patterns;
    c.NoRand2 = false;
    w.Nrand = 16;
    // The files of the first run are still in the folder, so the outputs of this run carry the
    // number 1 (res1...).
    const TTestOutcome second = ErpPaired1Test(w, c, TRandEnv(progress, labels));
    EXPECT_EQ(second.Names.Number, "1");
    EXPECT_EQ(ReadWholeFile(File("res1.txt")), ReadWholeFile(File("res.txt")));
    EXPECT_EQ(ReadWholeFile(File("res1-MaxStatistics.txt")), ReadWholeFile(File("res-MaxStatistics.txt")));

    // The rows are built by hand from kDiff in the same frame-major order the driver uses.
    // MakeMatrix passes 1-based indices.
    TMatrix rows = MakeMatrix(4, 4, [](int i, int j) { return static_cast<float>(kDiff[i - 1][j - 1]); });
    TVector stat;
    TRandResult r;
    TMatrix thr, probs;
    AllocMatrix(3, 10, thr);
    AllocMatrix(3, 10, probs);
    THeadlessProgress p;
    ASSERT_TRUE(RandPairedTest(TRandEnv(p, refLabels), 16, 10, 0, rows, stat, r, thr, probs));
    // The table of the engine run on the hand-made rows, written by the same writer, is the
    // expected text.
    WriteThresholdsTable(File("reference.txt"), TThresholdTable::T, r, thr, probs);
    const std::string table = ReadWholeFile(File("res1-Thresholds&ExtremePs.txt"));
    EXPECT_EQ(table, ReadWholeFile(File("reference.txt")));
    EXPECT_EQ(LineCount(table), 21u);
    // Only the observed labelling and its mirror reach |t| = 3 sqrt(3).
    EXPECT_NE(table.find("Two-Tailed (A<>B):       5.196      5.196      5.196    0.12500"), std::string::npos) << table;
}

// The rows of each design, with the baselines of their sides: the statistic
// equals the engine's on rows made by hand.
TEST_F(ErpDrivers, EveryDesignBuildsItsRows) {
    w.Ne = 1;
    w.Nt = 2;
    // The values differ by list, subject and frame, so reading a wrong file or frame changes the
    // statistic. For example, value(0, 1, 1) = 0 + 3 + 0.5 = 3.5.
    auto value = [](int list, int i, int frame) { return 10.0 * list + 3.0 * i * i + frame * (i + list) * 0.5; };
    std::vector<std::string> lists[4];  // A, B, A2, B2
    const char* prefix[4] = {"a", "b", "a2", "b2"};
    for (int l = 0; l < 4; ++l)
        for (int i = 1; i <= 4; ++i)
            lists[l].push_back(Erp(std::string(prefix[l]) + std::to_string(i) + ".txt",
                                   {{value(l, i, 1)}, {value(l, i, 2)}}));
    // The file's frames after the baseline of its side (A: frame 1, B: frame 2).
    auto frames = [&](int l, int i, bool baseline) {
        // Lists A (0) and A2 (2) take the baseline of side A, which is frame 1; B and B2 take
        // frame 2. This matches the windows set before each run. For example, list 0, subject 1
        // has frames 3.5 and 4, which become 0 and 0.5.
        const bool sideA = l == 0 || l == 2;
        const double base = !baseline ? 0 : value(l, i, sideA ? 1 : 2);
        return std::vector<float>{static_cast<float>(value(l, i, 1) - base), static_cast<float>(value(l, i, 2) - base)};
    };
    // The copy a is subtracted element by element, so both vectors must have the same length.
    auto minus = [](std::vector<float> a, const std::vector<float>& b) {
        for (size_t k = 0; k < a.size(); ++k) a[k] -= b[k];
        return a;
    };
    struct Case {
        const char* what;
        TTestDriver driver;
        bool baseline;
        // The independent designs use only 3 B files, so the groups have unequal sizes (4 and 3).
        int nB;  // files of B (and B2) used
        std::function<std::vector<std::vector<float>>(bool)> rows;
        // Code 1 marks the A rows and code 2 the B rows, in the order the rows are pushed.
        std::vector<int> groups;  // empty: paired engine
    };
    const std::vector<Case> cases = {
        {"paired", ErpPaired1Test, true, 4,
         [&](bool bl) {
             std::vector<std::vector<float>> r;
             for (int i = 1; i <= 4; ++i) r.push_back(minus(frames(0, i, bl), frames(1, i, bl)));
             return r;
         },
         {}},
        {"independent", ErpIndependent1Test, true, 3,
         [&](bool bl) {
             std::vector<std::vector<float>> r;
             for (int i = 1; i <= 4; ++i) r.push_back(frames(0, i, bl));
             for (int j = 1; j <= 3; ++j) r.push_back(frames(1, j, bl));
             return r;
         },
         {1, 1, 1, 1, 2, 2, 2}},
        {"paired contrast", ErpPaired2Test, true, 4,
         [&](bool bl) {
             std::vector<std::vector<float>> r;
             for (int i = 1; i <= 4; ++i)
                 r.push_back(minus(minus(frames(0, i, bl), frames(1, i, bl)), minus(frames(2, i, bl), frames(3, i, bl))));
             return r;
         },
         {}},
        {"independent contrast", ErpIndependent2Test, true, 3,
         [&](bool bl) {
             std::vector<std::vector<float>> r;
             // The independent contrast puts A - A2 in group 1 and B - B2 in group 2.
             for (int i = 1; i <= 4; ++i) r.push_back(minus(frames(0, i, bl), frames(2, i, bl)));
             for (int j = 1; j <= 3; ++j) r.push_back(minus(frames(1, j, bl), frames(3, j, bl)));
             return r;
         },
         {1, 1, 1, 1, 2, 2, 2}},
        {"zero mean", ErpZeroMeanTest, true, 0,
         [&](bool bl) {
             std::vector<std::vector<float>> r;
             // Zero mean reads List A only; with nB = 0 the B lists are empty.
             for (int i = 1; i <= 4; ++i) r.push_back(frames(0, i, bl));
             return r;
         },
         {}},
    };
    // Each run gets its own output base, so no two runs share result names.
    int run = 0;
    for (const Case& k : cases)
        for (bool baseline : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (baseline ? " with baselines" : ""));
            c.ListA = lists[0];
            c.ListA2 = lists[2];
            c.ListB.assign(lists[1].begin(), lists[1].begin() + k.nB);
            c.ListB2.assign(lists[3].begin(), lists[3].begin() + k.nB);
            c.NoRand2 = true;
            c.Prep.BaselineA = c.Prep.BaselineB = baseline;
            w.BaseAStart = w.BaseAEnd = 1;
            w.BaseBStart = w.BaseBEnd = 2;
            c.SaveFN2 = File("design" + std::to_string(run++));
            // A fresh progress makes Max and the captions reflect this run alone.
            progress = THeadlessProgress();
            ASSERT_TRUE(Run(k.driver).Written);
            const auto rows = k.rows(baseline);
            // NumFiles equals the number of rows: 4 for the paired designs and 7 for the
            // independent ones.
            EXPECT_EQ(w.NumFiles, static_cast<int32_t>(rows.size()));
            EXPECT_EQ(progress.Max, static_cast<int>(rows.size()));
            const std::vector<float> stat = k.groups.empty() ? PairedStat(rows) : IndependentStat(rows, k.groups);
            // With Ne = 1, StatText with one value per line gives one line per frame.
            EXPECT_EQ(ReadWholeFile(c.SaveFN2 + ".txt"), StatText(stat, 1));
            EXPECT_TRUE(DataFreed(w));
        }
}

TEST_F(ErpDrivers, RegressionsTransformAndWriteTheirMaps) {
    w.Ne = 2;
    w.Nt = 1;
    w.NumIndVars = 3;
    for (int i = 1; i <= 5; ++i) {
        // Subject i has one frame of two values. A - A2 stays positive, for example 2 - 0.5 = 1.5
        // and 3 - 1 = 2 for i = 1, so the Log transform of the data succeeds.
        c.ListA.push_back(Erp("a" + std::to_string(i) + ".txt", {{1.0 + i * i, 2.0 + i}}));
        c.ListA2.push_back(Erp("a2" + std::to_string(i) + ".txt", {{0.5 * i, 1.0}}));
    }
    // Five rows of three variables. Row 1 holds -2 as value 2, which squaring hides and the later
    // Log transform refuses.
    const std::vector<std::vector<double>> x = {{1, -2, 3}, {2, 1, 1}, {4, 0.5, 2}, {3, 3, 5}, {6, -1, 4}};
    WriteTextFile(File("iv.txt"), Lines(x));
    c.ListB = {File("iv.txt")};
    c.UseAllIndVar = true;
    c.NoRand1 = true;
    c.DataTransform = TTransform::Log;
    c.IndVarTransform = TTransform::Sqr;
    // With UseAllIndVar set, this index is not kept; the check below expects the driver to reset
    // it to 0.
    w.IndVarIndex = 2;
    ASSERT_TRUE(Run(ErpRegression2Test).Written);
    EXPECT_EQ(w.IndVarIndex, 0);
    // Rows log(A - A2), variables squared.
    TMatrix Y = MakeMatrix(5, 2, [](int i, int j) {
        // The expected value is A - A2 per element, rounded to float before the long double
        // logarithm, so the expected digits match the written ones.
        const double d = j == 1 ? 1.0 + i * i - 0.5 * i : 2.0 + i - 1.0;
        return static_cast<float>(std::log(static_cast<long double>(static_cast<float>(d))));
    });
    TMatrix X = MakeMatrix(5, 3, [&](int i, int j) { return static_cast<float>(x[i - 1][j - 1] * x[i - 1][j - 1]); });
    TMatrix cc, rcc, ic, sl, sd, thr, probs;
    AllocMatrix(3, 10, thr);
    AllocMatrix(3, 10, probs);
    TRandResult r;
    THeadlessProgress p;
    RandRegressionTest(TRandEnv(p), 0, 10, 0, Y, X, cc, rcc, ic, sl, sd, r, thr, probs);
    // Variable k's files (IndVar0k) hold row k of each map, with Ne = 2 values per line.
    for (int k = 1; k <= 3; ++k) {
        const std::string tail = "IndVar0" + std::to_string(k) + ".txt";
        auto row = [](const TMatrix& m, int k) { return std::vector<float>(m.Row(k), m.Row(k) + m.Cols); };
        EXPECT_EQ(ReadWholeFile(File("reg-CorrCoeff-" + tail)), StatText(row(cc, k), 2)) << k;
        EXPECT_EQ(ReadWholeFile(File("reg-Intercept-" + tail)), StatText(row(ic, k), 2)) << k;
        EXPECT_EQ(ReadWholeFile(File("reg-Slope-" + tail)), StatText(row(sl, k), 2)) << k;
        EXPECT_EQ(ReadWholeFile(File("reg-StandDev-" + tail)), StatText(row(sd, k), 2)) << k;
    }
    EXPECT_FALSE(FileExists(File("reg-Thresholds&ExtremePs.txt")));
    EXPECT_TRUE(DataFreed(w));

    // One variable with randomisation: its four maps and the r table.
    c.UseAllIndVar = false;
    c.NoRand1 = false;
    w.IndVarIndex = 2;
    // The reg files of the first run exist, so this run writes under reg1, and only for variable
    // 2.
    w.Nrand = 1000;
    ASSERT_TRUE(Run(ErpRegression2Test).Written);
    EXPECT_TRUE(FileExists(File("reg1-CorrCoeff-IndVar02.txt")));
    EXPECT_FALSE(FileExists(File("reg1-CorrCoeff-IndVar01.txt")));
    const std::string table = ReadWholeFile(File("reg1-Thresholds&ExtremePs.txt"));
    EXPECT_EQ(table.substr(0, 30), std::string(19, ' ') + "    r(0.01)");

    // The logarithms refuse a value <= 0, naming the file.
    c.IndVarTransform = TTransform::Log;
    EXPECT_EQ(Failure(ErpRegression2Test), "Invalid floating point operation\r\nLogarithm of -2 in " + File("iv.txt") +
                                               ", row 1, value 2");
    c.IndVarTransform = TTransform::None;
    // Subject 3's A2 becomes 100, so its first difference is 1 + 9 - 100 = -90, reported at row 3,
    // value 1.
    WriteTextFile(c.ListA2[2], "100 1\r\n");
    EXPECT_EQ(Failure(ErpRegression2Test),
              "Invalid floating point operation\r\nLogarithm of -90 in " + c.ListA[2] + ", row 3, value 1");
    // Too few numbers in the file of the variables.
    c.DataTransform = TTransform::None;
    // Two rows of numbers cannot give the 5 rows the subjects need, so the read fails.
    WriteTextFile(File("iv.txt"), "1 2 3\r\n4 5 6\r\n");
    EXPECT_EQ(Failure(ErpRegression2Test), "Can't read " + File("iv.txt") + "\r\nAborting");
    EXPECT_TRUE(DataFreed(w));
}

TEST_F(ErpDrivers, StopWhileTheSecondSubjectIsReadWritesNothing) {
    w.Ne = 2;
    w.Nt = 3;
    for (int i = 1; i <= 4; ++i) {
        // Only the last frame varies by subject, which keeps the differences from being constant.
        c.ListA.push_back(Erp("a" + std::to_string(i) + ".txt", {{1, 2}, {3, 4}, {5.0 + i, 6}}));
        c.ListB.push_back(Erp("b" + std::to_string(i) + ".txt", {{1, 2}, {3, 4}, {5, 6.0 - i}}));
    }
    const std::vector<std::string> before = Files();
    // The three drivers cover the paired, independent (4 + 4 files) and zero-mean reading paths.
    for (TTestDriver driver : {ErpPaired1Test, ErpIndependent1Test, ErpZeroMeanTest}) {
        progress = THeadlessProgress();
        // The Stop is taken at step 2, while the second subject is read. Nothing may be written,
        // the window is never shown, and every buffer is released.
        progress.StopAtStep(2);
        const TTestOutcome out = Run(driver);
        EXPECT_FALSE(out.Written);
        EXPECT_EQ(progress.Steps, 2);
        EXPECT_EQ(progress.Ends, 1);
        EXPECT_FALSE(progress.Shown);
        EXPECT_EQ(Files(), before);
        EXPECT_TRUE(DataFreed(w));
    }
}

}  // namespace
