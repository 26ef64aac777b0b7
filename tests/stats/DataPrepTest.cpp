/*
 * Checks the data-preparation routines, from reading text, float and image files through baseline
 * correction to building the test rows. Matrices are indexed from 1 in rows and columns. Most
 * tests fill a TTestWork through Work, set the A and B frame intervals in it and pick options in a
 * TPrepChoices. They then size MatData from ComputeNumVars, call one builder and compare whole
 * rows. Failing calls are checked by the exact text that MessageOf captures.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "DataPrep.h"
#include "ErrorText.h"
#include "StatsFixtures.h"
#include "TestFiles.h"
#include "uMatToolsDynSingle33Stats.h"

namespace {

// Copies all Cols values of 1-based row r, so a row that is too long or too short fails the
// comparison too.
std::vector<float> Row(const TMatrix& m, int r) { return std::vector<float>(m.Row(r), m.Row(r) + m.Cols); }

TEST(TextMatrices, ReadTextMatrixCases) {
    TTempDir dir;
    struct Case {
        const char* text;
        bool ok;
        std::vector<float> values;
    };
    // In the first case the 2x3 matrix takes 1 2 3 from line one and skips the 9s. Row 2 then
    // takes 4 5 from line two and 6 from line three. The second case shows that tabs and CRLF
    // endings are accepted and that the trailing 7 is dropped. 1e999 overflows a float, so it
    // counts as unreadable.
    const Case cases[] = {
        {"1 2 3 9 9\n4 5\n6\n", true, {1, 2, 3, 4, 5, 6}},   // rest of a row's line skipped, rows over lines
        {"1\t2 3\r\n4 5 6 7\r\n", true, {1, 2, 3, 4, 5, 6}},
        {"1 2 3\n4 5\n", false, {}},                          // too few numbers
        {"1 2 x\n4 5 6\n", false, {}},                        // a word
        {"1 2 3\n4 5 1e999\n", false, {}},                    // out of range
    };
    for (const Case& c : cases) {
        WriteTextFile(dir.File("m.txt"), c.text);
        TMatrix m;
        // Each case gets a fresh matrix, so no values from an earlier case can satisfy the checks.
        AllocMatrix(2, 3, m);
        EXPECT_EQ(ReadTextMatrix(dir.File("m.txt"), m), c.ok) << c.text;
        if (c.ok) {
            // The first three expected values belong to row 1 and the rest to row 2.
            EXPECT_EQ(Row(m, 1), std::vector<float>(c.values.begin(), c.values.begin() + 3)) << c.text;
            EXPECT_EQ(Row(m, 2), std::vector<float>(c.values.begin() + 3, c.values.end())) << c.text;
        }
    }
    TMatrix m;
    AllocMatrix(1, 1, m);
    // A missing file gives false rather than an error.
    EXPECT_FALSE(ReadTextMatrix(dir.File("none.txt"), m));

    // Five floats cannot fill a 2x3 matrix, which needs six.
    WriteFloatFile(dir.File("f.stmx"), {1, 2, 3, 4, 5});
    AllocMatrix(2, 3, m);
    EXPECT_FALSE(ReadFloatMatrix(dir.File("f.stmx"), m)) << "one value short";
    // The failed read still leaves the first full row filled.
    EXPECT_EQ(Row(m, 1), (std::vector<float>{1, 2, 3}));
    AllocMatrix(1, 4, m);
    // A 1x4 matrix takes the first four floats, and the fifth is left unread.
    EXPECT_TRUE(ReadFloatMatrix(dir.File("f.stmx"), m)) << "bytes after the last value are ignored";
    TVector empty;
    // An empty vector still creates the file, with zero bytes.
    EXPECT_TRUE(WriteFloatVector(dir.File("e.stmx"), empty));
    EXPECT_TRUE(FileExists(dir.File("e.stmx")));
    EXPECT_EQ(ReadWholeFile(dir.File("e.stmx")).size(), 0u);
    // Writing into a directory that does not exist returns false.
    EXPECT_FALSE(WriteFloatVector(dir.File("no/such/e.stmx"), empty));
}

// A work record for one subject's files of Nt frames of Ne values.
TTestWork Work(int Nt, int Ne) {
    // Allocates both sides as Nt by Ne, with one baseline value per column. Intervals and options
    // are left for each test to set.
    TTestWork w;
    w.Nt = Nt;
    w.Ne = Ne;
    AllocMatrix(Nt, Ne, w.MatA);
    AllocMatrix(Nt, Ne, w.MatB);
    AllocVector(Ne, w.BaseA);
    AllocVector(Ne, w.BaseB);
    return w;
}

TEST(DataPreparation, ReadersAndTheirOptions) {
    TTempDir dir;
    TPrepChoices c;
    TMatrix m;
    // ERP text: an extra column and an extra line are ignored.
    WriteTextFile(dir.File("e.txt"), "1 2 99\n3 4 99\n5 6\n");
    AllocMatrix(2, 2, m);
    ReadErpFile(dir.File("e.txt"), m, c);
    EXPECT_EQ(Row(m, 2), (std::vector<float>{3, 4}));
    // Too few numbers end the job with the file's name.
    AllocMatrix(4, 2, m);
    // A 4x2 matrix needs a fourth row that the file lacks.
    EXPECT_EQ(MessageOf([&] { ReadErpFile(dir.File("e.txt"), m, c); }), "Can't read " + dir.File("e.txt") + "\r\nAborting");

    struct Case {
        const char* what;
        const char* text;
        TReference ref;
        TNormalisation norm;
        std::vector<float> first, second;
    };
    // Average reference maps 1 3 5 to -2 0 2, and the frame norm divides by sqrt(8), giving
    // ±1/sqrt(2). The all-2 frame becomes zeros and stays zero. RelPowNorm divides each column by
    // its norm over frames: (3,4)/5 = (0.6,0.8). The all-zero column stays 0.
    const Case erp[] = {
        {"average reference then frame norm", "1 3 5\n2 2 2\n", TReference::AveRef, TNormalisation::TFNorm,
         {-1 / std::sqrt(2.0f), 0, 1 / std::sqrt(2.0f)}, {0, 0, 0}},
        {"subject norm of 2s", "2 2 2\n2 2 2\n", TReference::None, TNormalisation::SubjectNorm, {1, 1, 1}, {1, 1, 1}},
        {"electrode-wise norm", "3 0 1\n4 0 1\n", TReference::None, TNormalisation::RelPowNorm,
         {0.6f, 0, 1 / std::sqrt(2.0f)}, {0.8f, 0, 1 / std::sqrt(2.0f)}},
    };
    for (const Case& k : erp) {
        WriteTextFile(dir.File("k.txt"), k.text);
        TMatrix e;
        AllocMatrix(2, 3, e);
        // c carries over from the reads above, so only reference and normalisation change between
        // cases.
        c.Reference = k.ref;
        c.Normalisation = k.norm;
        ReadErpFile(dir.File("k.txt"), e, c);
        for (int j = 1; j <= 3; ++j) {
            EXPECT_NEAR(e[1][j], k.first[j - 1], 1e-6) << k.what;
            EXPECT_NEAR(e[2][j], k.second[j - 1], 1e-6) << k.what;
        }
    }

    // .stmx: frame norm by the sum, subject norm by the mean, then logarithms.
    std::vector<float> img(2 * 6239, 2.0f);
    // For .stmx the frame norm divides by the frame's sum. Frame 1 has four 1s, so each becomes
    // 0.25. Frame 2 has 6239 values of 2, so each becomes 2/(2*6239).
    for (int v = 0; v < 6239; ++v) img[v] = v < 4 ? 1.0f : 0.0f;  // frame 1 sums to 4
    WriteFloatFile(dir.File("s.stmx"), img);
    TMatrix s;
    AllocMatrix(2, 6239, s);
    // Resets every option before choosing the .stmx kind.
    c = {};
    c.Kind = TDataKind::Stmx;
    c.Normalisation = TNormalisation::TFNorm;
    ReadStmxFile(dir.File("s.stmx"), s, c);
    EXPECT_EQ(s[1][1], 0.25f);
    EXPECT_EQ(s[2][7], 2.0f / (2 * 6239));
    std::fill(img.begin(), img.end(), 2.0f);
    // Raises frame 1, voxel 6 to 4. The subject mean is then (2*12478+2)/12478, and the logarithm
    // is taken after dividing by that mean.
    img[5] = 4;
    WriteFloatFile(dir.File("t.stmx"), img);
    c.Normalisation = TNormalisation::SubjectNorm;
    c.TTestOnLogs = true;
    ReadStmxFile(dir.File("t.stmx"), s, c);
    const double mean = (2.0 * (2 * 6239) + 2) / (2 * 6239);
    EXPECT_NEAR(s[1][6], std::log(4 / mean), 1e-6);
    EXPECT_NEAR(s[2][1], std::log(2 / mean), 1e-6);
    // Zeroes frame 1, voxel 8. Logs are still on and normalisation is off, so the logarithm itself
    // fails and the message names the 1-based frame and voxel.
    img[7] = 0;
    WriteFloatFile(dir.File("z.stmx"), img);
    c.Normalisation = TNormalisation::None;
    EXPECT_EQ(MessageOf([&] { ReadStmxFile(dir.File("z.stmx"), s, c); }),
              "Invalid floating point operation\r\nLogarithm of 0 in " + dir.File("z.stmx") + ", frame 1, voxel 8");
    // A short file or a value that is not a number is unreadable.
    AllocMatrix(3, 6239, s);
    // t.stmx holds two frames, but the matrix asks for three.
    EXPECT_EQ(MessageOf([&] { ReadStmxFile(dir.File("t.stmx"), s, c); }),
              "Can't read " + dir.File("t.stmx") + "\r\nAborting");
    // Logs are turned off, so a NaN value is rejected as unreadable by the .stmx3 reader itself.
    img[9] = std::nanf("");
    WriteFloatFile(dir.File("n.stmx"), img);
    AllocMatrix(2, 6239, s);
    c.TTestOnLogs = false;
    EXPECT_EQ(MessageOf([&] { ReadStmx3File(dir.File("n.stmx"), s, c); }),
              "Can't read " + dir.File("n.stmx") + "\r\nAborting");
}

TEST(DataPreparation, BaselinesPerSideAndComponent) {
    TPrepChoices c;
    c.BaselineA = true;
    TTestWork w = Work(3, 2);
    // A one-frame baseline at frame 2 makes (3,5) the mean that is subtracted from every frame.
    w.BaseAStart = w.BaseAEnd = 2;
    float a[3][2] = {{1, 2}, {3, 5}, {4, 4}};
    for (int f = 1; f <= 3; ++f)
        for (int e = 1; e <= 2; ++e) w.MatA[f][e] = w.MatB[f][e] = a[f - 1][e - 1];
    CorrectBaseline(w, c, TListSide::A, w.MatA, w.BaseA);
    EXPECT_EQ(Row(w.MatA, 2), (std::vector<float>{0, 0})) << "a one-frame baseline zeroes its frame";
    // Frame 1 becomes (1,2) - (3,5).
    EXPECT_EQ(Row(w.MatA, 1), (std::vector<float>{-2, -3}));
    CorrectBaseline(w, c, TListSide::B, w.MatB, w.BaseB);
    // BaselineB was never set, so the B side is left as it was.
    EXPECT_EQ(Row(w.MatB, 2), (std::vector<float>{3, 5})) << "the B side's baseline is off";

    // .stmx3: time frames of three component rows; each component keeps its
    // own baseline mean.
    TTestWork w3 = Work(6, 1);
    c.Kind = TDataKind::Stmx3;
    // The baseline interval counts time frames, not rows. Frames 1..2 give the component means 2,
    // 20 and 200, and these are subtracted from the matching rows.
    w3.BaseAStart = 1, w3.BaseAEnd = 2;
    const float x[6] = {1, 10, 100, 3, 30, 300};  // frames (x, y, z) = (1, 10, 100), (3, 30, 300)
    for (int r = 1; r <= 6; ++r) w3.MatA[r][1] = x[r - 1];
    CorrectBaseline(w3, c, TListSide::A, w3.MatA, w3.BaseA);
    const float want[6] = {-1, -10, -100, 1, 10, 100};
    for (int r = 1; r <= 6; ++r) EXPECT_EQ(w3.MatA[r][1], want[r - 1]) << r;
}

TEST(DataPreparation, RowBuildersByTimeFrameOption) {
    // A: frame f holds f*(1, 10), B: frame f holds f*(-1, 1) + (0.5, 0.5);
    // 5 frames of 2 values.
    auto fill = [](TTestWork& w) {
        for (int f = 1; f <= 5; ++f) {
            w.MatA[f][1] = static_cast<float>(f), w.MatA[f][2] = 10.0f * f;
            w.MatB[f][1] = 0.5f - f, w.MatB[f][2] = 0.5f + f;
        }
    };
    struct Case {
        const char* what;
        TTimeFrameOption opt;
        std::function<void(TTestWork&, const TPrepChoices&)> build;
        std::vector<float> row;
    };
    // All frames pairs A frame f with B frame f: (1,10) - (-0.5,1.5) = (1.5,8.5), with values
    // ordered frame by frame. The window case takes A2 - B4 = (2+3.5, 20-4.5). The single test
    // takes mean A(2,3) minus mean B(4,5). The contrast builders use the A interval on both sides:
    // A2 - B2 = (3.5,17.5), and the means give (2.5,25) - (-2,3) = (4.5,22). Subtracting the same
    // pair again leaves zeros.
    const Case cases[] = {
        {"paired, all frames", TTimeFrameOption::AllTFs,
         [](TTestWork& w, const TPrepChoices& c) { BuildPairedRow(w, c, 1, TBSide::Present); },
         {1.5f, 8.5f, 3.5f, 17.5f, 5.5f, 26.5f, 7.5f, 35.5f, 9.5f, 44.5f}},
        {"paired, window 2..3 against B 4..5", TTimeFrameOption::AllTFsInWindow,
         [](TTestWork& w, const TPrepChoices& c) { BuildPairedRow(w, c, 1, TBSide::Present); },
         {2 + 3.5f, 20 - 4.5f, 3 + 4.5f, 30 - 5.5f}},
        {"paired, mean of 2..3 minus mean of 4..5", TTimeFrameOption::SingleTest,
         [](TTestWork& w, const TPrepChoices& c) { BuildPairedRow(w, c, 1, TBSide::Present); }, {2.5f + 4, 25 - 5}},
        {"zero mean: A alone whatever the B interval", TTimeFrameOption::SingleTest,
         [](TTestWork& w, const TPrepChoices& c) { BuildPairedRow(w, c, 1, TBSide::Absent); }, {2.5f, 25}},
        {"contrast over the A interval", TTimeFrameOption::AllTFsInWindow,
         [](TTestWork& w, const TPrepChoices& c) { BuildContrastRow(w, c, 1); }, {2 + 1.5f, 20 - 2.5f, 3 + 2.5f, 30 - 3.5f}},
        {"contrast mean", TTimeFrameOption::SingleTest,
         [](TTestWork& w, const TPrepChoices& c) { BuildContrastRow(w, c, 1); }, {4.5f, 22}},
        {"single row", TTimeFrameOption::AllTFsInWindow,
         [](TTestWork& w, const TPrepChoices& c) { BuildSingleRow(w, c, 1); }, {2, 20, 3, 30}},
        {"independent B side: the B interval", TTimeFrameOption::AllTFsInWindow,
         [](TTestWork& w, const TPrepChoices& c) { BuildIndependentRows(w, c, 1, false); }, {-3.5f, 4.5f, -4.5f, 5.5f}},
        {"independent A side mean", TTimeFrameOption::SingleTest,
         [](TTestWork& w, const TPrepChoices& c) { BuildIndependentRows(w, c, 1, true); }, {2.5f, 25}},
        {"second pair subtracted", TTimeFrameOption::AllTFsInWindow,
         [](TTestWork& w, const TPrepChoices& c) {
             BuildPairedRow(w, c, 1, TBSide::Present);
             SubtractPairedRow(w, c, 1, TBSide::Present);
         },
         {0, 0, 0, 0}},
        {"second pair subtracted, means", TTimeFrameOption::SingleTest,
         [](TTestWork& w, const TPrepChoices& c) {
             BuildPairedRow(w, c, 1, TBSide::Present);
             SubtractPairedRow(w, c, 1, TBSide::Present);
         },
         {0, 0}},
    };
    for (const Case& k : cases) {
        TTestWork w = Work(5, 2);
        fill(w);
        w.WinAStart = 2, w.WinAEnd = 3, w.WinBStart = 4, w.WinBEnd = 5;
        TPrepChoices c;
        c.TimeFrames = k.opt;
        // The row width comes from the option. Here a window of 2 frames times 2 values gives 4,
        // and a single test gives 2.
        w.NumVars = ComputeNumVars(w, c);
        AllocMatrix(1, w.NumVars, w.MatData);
        k.build(w, c);
        EXPECT_EQ(Row(w.MatData, 1), k.row) << k.what;
    }

    // Log ratio rows keep A and B apart.
    TTestWork w = Work(5, 2);
    fill(w);
    // The log ratio rows put mean A(1..1) and mean B(5..5) into separate matrices instead of
    // taking their difference.
    w.WinAStart = 1, w.WinAEnd = 1, w.WinBStart = 5, w.WinBEnd = 5;
    TPrepChoices c;
    c.TimeFrames = TTimeFrameOption::SingleTest;
    AllocMatrix(1, 2, w.MatDataA);
    AllocMatrix(1, 2, w.MatDataB);
    BuildLogRatioRows(w, c, 1);
    EXPECT_EQ(Row(w.MatDataA, 1), (std::vector<float>{1, 10}));
    EXPECT_EQ(Row(w.MatDataB, 1), (std::vector<float>{-4.5f, 5.5f}));

    // The Part's single-test example: A interval 1..2 over 1 and 3, B interval
    // 5..5 over 1.
    TTestWork e = Work(5, 1);
    const float av[5] = {1, 3, 0, 0, 0}, bv[5] = {0, 0, 0, 0, 1};
    for (int f = 1; f <= 5; ++f) e.MatA[f][1] = av[f - 1], e.MatB[f][1] = bv[f - 1];
    e.WinAStart = 1, e.WinAEnd = 2, e.WinBStart = 5, e.WinBEnd = 5;
    AllocMatrix(1, 1, e.MatData);
    // c is still set to SingleTest from above: mean(1,3) - 1 = 1.
    BuildPairedRow(e, c, 1, TBSide::Present);
    EXPECT_EQ(e.MatData[1][1], 1);
}

TEST(DataPreparation, ThreeComponentFramesAndIntervals) {
    // 3 time frames of (x, y, z) over 2 voxels: row value = 100 f + 10 c + v.
    TTestWork w = Work(9, 2);
    // Nine rows hold 3 time frames of 3 component rows each. Time frame f, component comp lives in
    // row 3(f-1)+comp.
    for (int f = 1; f <= 3; ++f)
        for (int comp = 1; comp <= 3; ++comp)
            for (int v = 1; v <= 2; ++v) {
                w.MatA[3 * (f - 1) + comp][v] = 100.0f * f + 10.0f * comp + v;
                w.MatB[3 * (f - 1) + comp][v] = 0;
            }
    TPrepChoices c;
    c.Kind = TDataKind::Stmx3;
    w.WinAStart = 2, w.WinAEnd = 3;
    c.TimeFrames = TTimeFrameOption::AllTFsInWindow;
    // The A window 2..3 spans rows 4..9, which is 6 rows of 2 values.
    EXPECT_EQ(ComputeNumVars(w, c), 2 * 3 * 2) << "3 x Ne values per time frame taken";
    AllocMatrix(1, 12, w.MatData);
    BuildPairedRow(w, c, 1, TBSide::Absent);
    // The first value is row 4, voxel 1 (f=2, comp=1): 211. The last is row 9, voxel 2: 332.
    EXPECT_EQ(w.MatData[1][1], 211) << "rows 3s-2 .. 3e";
    EXPECT_EQ(w.MatData[1][12], 332);
    c.TimeFrames = TTimeFrameOption::SingleTest;
    EXPECT_EQ(ComputeNumVars(w, c), 6);
    // Each component and voxel is averaged over frames 2..3, for example (211+311)/2 = 261. Only
    // the first 6 of the 12 allocated columns are written.
    BuildPairedRow(w, c, 1, TBSide::Absent);
    EXPECT_EQ(std::vector<float>(w.MatData.Row(1), w.MatData.Row(1) + 6), (std::vector<float>{261, 262, 271, 272, 281, 282}))
        << "each component averaged apart: one three-row frame";
    c.TimeFrames = TTimeFrameOption::AllTFs;
    EXPECT_EQ(ComputeNumVars(w, c), 18);

    // Intervals against the first file's time frames.
    c.TimeFrames = TTimeFrameOption::AllTFsInWindow;
    w.WinAStart = 2, w.WinAEnd = 4;
    // The limit is 3 time frames, which is 9 rows divided by 3 components.
    EXPECT_EQ(MessageOf([&] { CheckIntervals(w, c, TBSide::Absent, "/d/a.stmx3"); }),
              "Interval 2...4 is beyond the 3 time frames of /d/a.stmx3");
    w.WinAEnd = 3;
    w.WinBStart = 1, w.WinBEnd = 1;
    // With B present, the 2-frame A interval and the 1-frame B interval do not match.
    EXPECT_EQ(MessageOf([&] { CheckIntervals(w, c, TBSide::Present, "/d/a.stmx3"); }),
              "Interval sizes for A and B must be equal");
    // When B is absent its interval is not checked.
    EXPECT_EQ(MessageOf([&] { CheckIntervals(w, c, TBSide::Absent, "/d/a.stmx3"); }), "(no error)");
    c.BaselineB = true;
    // Intervals start at 1, so a start of 0 is out of range as well.
    w.BaseBStart = 0, w.BaseBEnd = 1;
    EXPECT_EQ(MessageOf([&] { CheckIntervals(w, c, TBSide::Absent, "/d/a.stmx3"); }),
              "Interval 0...1 is beyond the 3 time frames of /d/a.stmx3");
    c = {};
    // With no time frames at all, the file counts as unreadable.
    w.Nt = 0;
    EXPECT_EQ(MessageOf([&] { CheckIntervals(w, c, TBSide::Present, "/d/e.stmx"); }),
              "Can't read /d/e.stmx\r\nAborting") << "a file without a time frame";
}

}  // namespace
