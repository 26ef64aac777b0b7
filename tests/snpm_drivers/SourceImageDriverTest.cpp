// Source-image tests: .stmx paired with and without randomisation, the
// three-component reduction, the log-ratio statistics, a regression over
// three variables with its residual images, and the checks before reading.
#include <cmath>

#include "DriverFixture.h"

namespace {

// V values make one frame (one component row in a .stmx3); every index below is row * V + voxel,
// 0-based.
constexpr int V = VoxelCount;

// A deterministic value in (-1, 1).
float Noise(int a, int b, int c) { return static_cast<float>(std::sin(0.7 * a + 1.3 * b + 0.011 * c + 0.1 * a * c)); }

// Each Image call writes a raw float file through DriverFixture and returns its path, so a test
// can list it in c.ListA or c.ListB directly.
struct SourceImageDrivers : DriverFixture {
    // A file of `rows` blocks of 6239 values f(row, voxel) (1-based).
    std::string Image(const std::string& name, int rows, const std::function<float(int, int)>& f) {
        // Row-major: row r, voxel x (both 1-based) land at (r - 1) * V + (x - 1). For example, row
        // 2, voxel 1 is at index V.
        std::vector<float> v(static_cast<size_t>(rows) * V);
        for (int r = 1; r <= rows; ++r)
            for (int x = 1; x <= V; ++x) v[static_cast<size_t>(r - 1) * V + static_cast<size_t>(x - 1)] = f(r, x);
        WriteFloatFile(File(name), v);
        return File(name);
    }
};

TEST_F(SourceImageDrivers, StmxPairedWithAndWithoutRandomisation) {
    // 6 subjects, 2 frames; an effect at voxel 100 of frame 2.
    auto b = [](int s) { return [s](int f, int x) { return 10 + Noise(s, f, x); }; };
    // The difference A - B is this effect of 4 at voxel 100 of frame 2, plus half-scale noise
    // drawn with a shifted subject number so it differs from B's noise.
    auto d = [](int s, int f, int x) { return (f == 2 && x == 100 ? 4.0f : 0.0f) + 0.5f * Noise(s + 7, f, x); };
    std::vector<std::vector<float>> rows;
    for (int s = 1; s <= 6; ++s) {
        c.ListB.push_back(Image("b" + std::to_string(s) + ".stmx", 2, b(s)));
        c.ListA.push_back(Image("a" + std::to_string(s) + ".stmx", 2, [&](int f, int x) { return b(s)(f, x) + d(s, f, x); }));
        std::vector<float> row(2 * V);
        // The expected row is rebuilt from the values as stored, not from d. The float sum b + d
        // minus b need not equal d exactly, and the statistic is compared bit for bit.
        const std::vector<float> a = ReadFloatFile(c.ListA.back()), bb = ReadFloatFile(c.ListB.back());
        for (size_t j = 0; j < row.size(); ++j) row[j] = a[j] - bb[j];
        rows.push_back(row);
    }
    // A trailing partial frame of the first file is not a frame.
    {
        // This runs after the rows are built, so the stray value never enters the expected
        // statistic. The driver must still report Nt = 2.
        std::vector<float> a = ReadFloatFile(c.ListA[0]);
        a.push_back(1);
        WriteFloatFile(c.ListA[0], a);
    }
    // Snapshot of the inputs alone. The first run may add exactly the two files listed below and
    // nothing else.
    const std::vector<std::string> inputs = Files();
    const std::vector<float> stat = PairedStat(rows);

    // Without randomisation only the statistic image and the max-statistics text are written. No
    // thresholds table appears, as the exact file list below checks.
    c.NoRand2 = true;
    ASSERT_TRUE(Run(StmxPaired1Test).Written);
    EXPECT_EQ(w.Nt, 2);
    EXPECT_EQ(w.Ne, V);
    EXPECT_EQ(w.NumVars, 2 * V);
    EXPECT_EQ(ReadFloatFile(File("res.stmx")), stat);
    const std::string maxStat = ReadWholeFile(File("res-MaxStatistics.txt"));
    EXPECT_EQ(LineCount(maxStat), 2u);
    std::vector<std::string> expected = inputs;
    for (const char* f : {"res-MaxStatistics.txt", "res.stmx"}) expected.push_back(f);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Files(), expected);

    // res.stmx now exists, so the second run writes res1. Its statistic and max-statistics text
    // must match the unrandomised run byte for byte.
    c.NoRand2 = false;
    w.Nrand = 1000;
    ASSERT_TRUE(Run(StmxPaired1Test).Written);
    EXPECT_EQ(ReadFloatFile(File("res1.stmx")), stat);
    EXPECT_EQ(ReadWholeFile(File("res1-MaxStatistics.txt")), maxStat);
    EXPECT_EQ(LineCount(ReadWholeFile(File("res1-Thresholds&ExtremePs.txt"))), 21u);
    EXPECT_TRUE(DataFreed(w));
}

TEST_F(SourceImageDrivers, Stmx3ReductionAndTheTwoTailedTable) {
    // 4 subjects, 2 time frames (6 component rows); the first A file has a
    // seventh row, which is no whole time frame.
    std::vector<std::vector<float>> rows;
    // Subject 1's A file has 7 rows. Only 6 make whole time frames of three components, and the
    // run must drop the seventh.
    for (int s = 1; s <= 4; ++s) {
        auto bf = [s](int r, int x) { return Noise(s, r, x); };
        // Row 5, voxel 7 is frame 2, component 2, 0-based voxel 6, which is why reduced[V + 6]
        // carries the effect. The negative sign means only a two-tailed test finds it as a large
        // value.
        auto af = [s, bf](int r, int x) { return bf(r, x) + (r == 5 && x == 7 ? -30.0f : 0.0f) + 0.4f * Noise(s + 3, r, x); };
        c.ListA.push_back(Image("a" + std::to_string(s) + ".stmx3", s == 1 ? 7 : 6, af));
        c.ListB.push_back(Image("b" + std::to_string(s) + ".stmx3", 6, bf));
        const std::vector<float> a = ReadFloatFile(c.ListA.back()), b = ReadFloatFile(c.ListB.back());
        // Only 6 * V values are taken, so subject 1's seventh row stays out of the expected
        // statistic.
        std::vector<float> row(6 * V);
        for (size_t j = 0; j < row.size(); ++j) row[j] = a[j] - b[j];
        rows.push_back(row);
    }
    const std::vector<float> stat = PairedStat(rows);
    std::vector<float> reduced(2 * V);
    // Each frame's three component t-values reduce to their largest magnitude. For frame 1, voxel
    // x this is max(|stat[x]|, |stat[V + x]|, |stat[2V + x]|). Starting m at 0 keeps the result
    // nonnegative.
    for (int f = 0; f < 2; ++f)
        for (int x = 0; x < V; ++x) {
            float m = 0;
            for (int k = 0; k < 3; ++k) m = std::max(m, std::fabs(stat[static_cast<size_t>((3 * f + k) * V + x)]));
            reduced[static_cast<size_t>(f * V + x)] = m;
        }
    w.Nrand = 1000;
    ASSERT_TRUE(Run(Stmx3Paired1Test).Written);
    EXPECT_GE(readingEventRuns, 3 * 2 * 6) << "a turn per component row of every file read";
    // Nt counts the 6 component rows read, although the written image holds only 2 reduced frames.
    EXPECT_EQ(w.Nt, 6);
    EXPECT_EQ(ReadFloatFile(File("res.stmx")), reduced);
    EXPECT_GT(reduced[V + 6], 50.0f);  // the effect, in the y component of frame 2
    const float max2 = *std::max_element(reduced.begin() + V, reduced.end());
    const std::string maxStat = ReadWholeFile(File("res-MaxStatistics.txt"));
    // The second line of the max-statistics text is frame 2's largest reduced value in 15-digit
    // scientific form, ended by CRLF.
    EXPECT_EQ(maxStat.substr(maxStat.find('\n') + 1), SciText15(max2) + "\r\n");
    const std::string table = ReadWholeFile(File("res-Thresholds&ExtremePs.txt"));
    EXPECT_EQ(LineCount(table), 19u);
    EXPECT_NE(table.find("\r\nTwo-Tailed (A<>B): "), std::string::npos);
    EXPECT_EQ(table.find("One-Tailed"), std::string::npos);

    // A single test over time frames 1..2 averages each component: one frame.
    c.Prep.TimeFrames = TTimeFrameOption::SingleTest;
    w.WinAStart = w.WinBStart = 1;
    w.WinAEnd = w.WinBEnd = 2;
    c.NoRand2 = true;
    ASSERT_TRUE(Run(Stmx3ZeroMeanTest).Written);
    EXPECT_EQ(w.NumVars, 3 * V);
    EXPECT_EQ(ReadFloatFile(File("res1.stmx")).size(), static_cast<size_t>(V));
    EXPECT_TRUE(DataFreed(w));
}

TEST_F(SourceImageDrivers, LogRatioDriversUseTheRatioEngines) {
    auto img = [&](const std::string& n, int s, float scale) {
        // Values lie in (scale, 3 * scale), all positive, so every log ratio is defined.
        return Image(n, 1, [=](int, int x) { return scale * (2.0f + Noise(s, 1, x)); });
    };
    for (int s = 1; s <= 4; ++s) {
        c.ListA.push_back(img("a" + std::to_string(s) + ".stmx", s, 1.5f));
        c.ListB.push_back(img("b" + std::to_string(s) + ".stmx", s + 10, 1.0f));
    }
    auto matrix = [](const std::vector<std::string>& files) {
        // MakeMatrix indexes from 1: row i is file i - 1 and column j is voxel j - 1.
        return MakeMatrix(static_cast<int>(files.size()), V, [&](int i, int j) {
            return ReadFloatFile(files[static_cast<size_t>(i - 1)])[static_cast<size_t>(j - 1)];
        });
    };
    TMatrix A = matrix(c.ListA), B = matrix(c.ListB), thr, probs;
    AllocMatrix(3, 10, thr);
    AllocMatrix(3, 10, probs);
    TRandResult r;
    THeadlessProgress p;
    c.NoRand2 = true;
    c.LogRatioAve = true;

    TVector paired;
    // The engine is called directly on the same matrices. The statistic it returns is what the
    // driver must write, compared exactly.
    RandPairedLogRatioTest(TRandEnv(p), 0, 10, 0, A, B, paired, r, thr, probs);
    ASSERT_TRUE(Run(StmxPaired1LogRatioTest).Written);
    EXPECT_EQ(ReadFloatFile(File("res.stmx")), std::vector<float>(paired.begin(), paired.end()));

    // Rows 1..4 are the A subjects and rows 5..8 the B subjects. The group labels set just below
    // follow the same order.
    TMatrix both = MakeMatrix(8, V, [&](int i, int j) { return i <= 4 ? A[i][j] : B[i - 4][j]; });
    TIntVector g;
    AllocIntVector(8, g);
    for (int i = 1; i <= 8; ++i) g[i] = i <= 4 ? 1 : 2;
    TVector independent;
    RandIndependentLogRatioTest(TRandEnv(p), 0, 10, 0, both, independent, r, g, thr, probs);
    ASSERT_TRUE(Run(StmxIndependent1Test).Written);
    // res.stmx already exists from the paired run, so the independent run writes res1.stmx.
    EXPECT_EQ(ReadFloatFile(File("res1.stmx")), std::vector<float>(independent.begin(), independent.end()));
    EXPECT_TRUE(DataFreed(w));
}

TEST_F(SourceImageDrivers, RegressionOverThreeVariablesWithResiduals) {
    // 4 subjects; voxel 1 equals variable 1, so its fit is exact.
    const float x[4][3] = {{1, 2, 0.5f}, {2, -1, 1}, {3, 4, 2}, {6, 0, 1.5f}};
    for (int s = 1; s <= 4; ++s)
        c.ListA.push_back(Image("s" + std::to_string(s) + ".stmx", 1, [&](int, int v) {
            // Voxel 1 is variable 1 itself, so its fit is exact. The other voxels follow variable
            // 2 scaled by v % 3, plus noise.
            return v == 1 ? x[s - 1][0] : 5 + 2 * x[s - 1][1] * (v % 3) + Noise(s, 1, v);
        }));
    std::string iv;
    // The variables file has one line of three values per subject. ListB holds only this file when
    // a regression runs.
    for (auto& row : x) iv += Lines({{row[0], row[1], row[2]}});
    WriteTextFile(File("iv.txt"), iv);
    c.ListB = {File("iv.txt")};
    w.NumIndVars = 3;
    c.UseAllIndVar = true;
    c.ResidualsRaw = true;
    w.Nrand = 1000;
    // An earlier image of a residual's name is replaced.
    WriteFloatFile(File("s2-RawRes-3.stmx"), {1, 2, 3});

    ASSERT_TRUE(Run(StmxRegressionTest).Written);
    for (const char* map : {"CorrCoeff", "Intercept", "Slope", "StandDev"})
        for (int k = 1; k <= 3; ++k) {
            const std::string name = File("reg-" + std::string(map) + "-IndVar0" + std::to_string(k) + ".stmx");
            EXPECT_EQ(ReadFloatFile(name).size(), static_cast<size_t>(V)) << name;
        }
    // The regression writes a thresholds table but no max-statistics file.
    EXPECT_EQ(LineCount(ReadWholeFile(File("reg-Thresholds&ExtremePs.txt"))), 21u);
    EXPECT_FALSE(FileExists(File("reg-MaxStatistics.txt")));
    for (int k = 1; k <= 3; ++k) {
        const std::vector<float> slope = ReadFloatFile(File("reg-Slope-IndVar0" + std::to_string(k) + ".stmx"));
        const std::vector<float> icpt = ReadFloatFile(File("reg-Intercept-IndVar0" + std::to_string(k) + ".stmx"));
        for (int s = 1; s <= 4; ++s) {
            const std::vector<float> y = ReadFloatFile(c.ListA[static_cast<size_t>(s - 1)]);
            std::vector<float> expected(V);
            for (int j = 0; j < V; ++j) {
                // The prediction is slope * x + intercept in long double, rounded to float, and
                // the residual y - pred is rounded again. The expected residual reproduces these
                // steps to match bit for bit.
                const float pred = static_cast<float>(slope[j] * static_cast<long double>(x[s - 1][k - 1]) + icpt[j]);
                expected[static_cast<size_t>(j)] = static_cast<float>(static_cast<long double>(y[j]) - pred);
            }
            EXPECT_EQ(ReadFloatFile(File("s" + std::to_string(s) + "-RawRes-" + std::to_string(k) + ".stmx")),
                      expected)
                << s << " " << k;
        }
    }
    EXPECT_TRUE(DataFreed(w));

    // Standardized residuals of variable 1 only, without randomisation: the
    // maps take number 1; the exact fit of voxel 1 gives 0, not 0/0.
    c.UseAllIndVar = false;
    w.IndVarIndex = 1;
    c.ResidualsRaw = false;
    c.ResidualsStandardized = true;
    c.NoRand1 = true;
    ASSERT_TRUE(Run(StmxRegressionTest).Written);
    EXPECT_TRUE(FileExists(File("reg1-CorrCoeff-IndVar01.stmx")));
    EXPECT_FALSE(FileExists(File("reg1-CorrCoeff-IndVar02.stmx")));
    EXPECT_FALSE(FileExists(File("reg1-Thresholds&ExtremePs.txt")));
    // The exact fit at voxel 1 gives a standard deviation of 0. Its standardized residual is
    // written as 0 instead of a non-finite 0/0.
    EXPECT_EQ(ReadFloatFile(File("reg1-StandDev-IndVar01.stmx"))[0], 0.0f);
    for (int s = 1; s <= 4; ++s) {
        const std::vector<float> r = ReadFloatFile(File("s" + std::to_string(s) + "-StdRes-1.stmx"));
        ASSERT_EQ(r.size(), static_cast<size_t>(V));
        EXPECT_EQ(r[0], 0.0f);
        EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](float v) { return std::isfinite(v); }));
        EXPECT_FALSE(FileExists(File("s" + std::to_string(s) + "-StdRes-2.stmx")));
    }

    // A residual that would replace an input is refused before anything runs.
    const std::vector<std::string> before = Files();
    // An input now carries the name a residual output would take. The run must be refused before
    // it starts.
    c.ListA.push_back(File("s1-StdRes-1.stmx"));
    // Progress is reset so Starts counts only this refused run, which must report none.
    progress = THeadlessProgress();
    EXPECT_EQ(Failure(StmxRegressionTest), "The output file " + File("s1-StdRes-1.stmx") +
                                               " would replace the input file " + File("s1-StdRes-1.stmx") +
                                               ". Nothing was done.");
    EXPECT_EQ(progress.Starts, 0);
    EXPECT_EQ(Files(), before);
}

TEST_F(SourceImageDrivers, IntervalsAndShortFilesAreRefused) {
    for (int s = 1; s <= 3; ++s) {
        c.ListA.push_back(Image("a" + std::to_string(s) + ".stmx", 2, [s](int f, int x) { return Noise(s, f, x); }));
        c.ListB.push_back(Image("b" + std::to_string(s) + ".stmx", 2, [s](int f, int x) { return Noise(s, -f, x); }));
    }
    // The window 2..3 runs past the last of the 2 frames. The refusal names the first A file.
    c.Prep.TimeFrames = TTimeFrameOption::AllTFsInWindow;
    w.WinAStart = w.WinBStart = 2;
    w.WinAEnd = w.WinBEnd = 3;
    EXPECT_EQ(Failure(StmxPaired1Test), "Interval 2...3 is beyond the 2 time frames of " + c.ListA[0]);
    w.WinAEnd = w.WinBEnd = 2;
    // The second B file now holds one whole frame plus 5 stray values. The run is refused with a
    // "Can't read" message naming that file.
    WriteFloatFile(c.ListB[1], std::vector<float>(V + 5, 1.0f));
    EXPECT_EQ(Failure(StmxPaired1Test), "Can't read " + c.ListB[1] + "\r\nAborting");
    // Only the six inputs remain: neither refusal wrote any output.
    EXPECT_EQ(Files().size(), 6u);
    EXPECT_TRUE(DataFreed(w));
}

}  // namespace
