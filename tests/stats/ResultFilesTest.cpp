/*
 * Tests of the result writers: threshold tables in five variants, maximum statistics and text
 * matrices, shared numbering of a run's files, reduction of three-component statistics, and
 * per-variable regression maps. Each test writes into a TTempDir and compares whole files as
 * strings, so the CRLF endings, field widths and exponent formats are fixed by the expected text.
 * SampleResult and TExceedence supply fixed inputs whose values appear directly in the expected
 * tables.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ErrorText.h"
#include "ResultFiles.h"
#include "StatsFixtures.h"
#include "TestFiles.h"
#include "TextInput.h"

namespace {

TRandResult SampleResult() {
    TRandResult r;
    r.ThrMax01 = 4.5f, r.ThrMax05 = 3.25f, r.ThrMax10 = 2.75f, r.ExtremePMax = 0.0125f;
    r.ThrMin01 = -4.5f, r.ThrMin05 = -3.0f, r.ThrMin10 = -2.5f, r.ExtremePMin = 0.5f;
    r.ThrAbs01 = 5.0f, r.ThrAbs05 = 4.0f, r.ThrAbs10 = 3.5f, r.ExtremePAbs = 1.0f;
    return r;
}

// Ten levels per row: thresholds 0.5·i, −0.25·i and 0.5·i, and probabilities i/16, 1 − i/16 and
// 1/16, all exact in float. The six-decimal lines of ExceedenceSection are therefore their exact
// values; level 3, for example, reads 1.500000, 0.187500, −0.750000, 0.812500.
struct TExceedence {
    TMatrix thr, probs;
    TExceedence() {
        AllocMatrix(3, 10, thr);
        AllocMatrix(3, 10, probs);
        for (int i = 1; i <= 10; ++i) {
            thr[1][i] = i * 0.5f, thr[2][i] = -i * 0.25f, thr[3][i] = i * 0.5f;
            probs[1][i] = i / 16.0f, probs[2][i] = 1 - i / 16.0f, probs[3][i] = 0.0625f;
        }
    }
};

// Each line, the last included, ends in CRLF.
std::string Join(std::initializer_list<std::string> lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

const std::string kHeadT = "                       t(0.01)    t(0.05)    t(0.10)   ExtremeP";
const std::string kRowMax = "One-Tailed  (A>B):       4.500      3.250      2.750    0.01250";
const std::string kRowMin = "One-Tailed  (A<B):      -4.500     -3.000     -2.500    0.50000";
const std::string kRowAbs = "Two-Tailed (A<>B):       5.000      4.000      3.500    1.00000";

// A blank line, a rule, a blank, the title, a blank, the header, ten level lines and a closing
// blank make 17 lines. With the 4-line or 2-line threshold table they give the 21 and 19 expected
// below.
std::string ExceedenceSection() {
    std::string s = Join({"", "-------------------", "", "Exceedence proportion tests:", "",
                          "    Thrsh(1Tailed>0)     Prob(1Tailed>0)    Thrsh(1Tailed<0)     Prob(1Tailed<0)      "
                          "Thrsh(2Tailed)       Prob(2Tailed)"});
    const char* levels[10] = {
        "            0.500000            0.062500           -0.250000            0.937500            0.500000            0.062500",
        "            1.000000            0.125000           -0.500000            0.875000            1.000000            0.062500",
        "            1.500000            0.187500           -0.750000            0.812500            1.500000            0.062500",
        "            2.000000            0.250000           -1.000000            0.750000            2.000000            0.062500",
        "            2.500000            0.312500           -1.250000            0.687500            2.500000            0.062500",
        "            3.000000            0.375000           -1.500000            0.625000            3.000000            0.062500",
        "            3.500000            0.437500           -1.750000            0.562500            3.500000            0.062500",
        "            4.000000            0.500000           -2.000000            0.500000            4.000000            0.062500",
        "            4.500000            0.562500           -2.250000            0.437500            4.500000            0.062500",
        "            5.000000            0.625000           -2.500000            0.375000            5.000000            0.062500"};
    for (const char* l : levels) s += std::string(l) + "\r\n";
    return s + "\r\n";
}

// Counts CRLF pairs only, so a bare LF or a last line without CRLF is not counted.
size_t LineCount(const std::string& text) {
    size_t n = 0;
    for (size_t p = 0; (p = text.find("\r\n", p)) != std::string::npos; p += 2) ++n;
    return n;
}

TEST(ResultFiles, ThresholdTableVariants) {
    TTempDir dir;
    const TExceedence e;
    struct Case {
        TThresholdTable variant;
        std::string text;
        size_t lines;
    };
    // The correlation table differs from the t table only in its labels: every occurrence of each
    // of the four strings is replaced.
    auto r = [](std::string s) {  // the r table's heads and labels
        for (auto [from, to] : {std::pair<std::string, std::string>{"t(0.", "r(0."}, {"(A>B)", "(r>0)"},
                                {"(A<B)", "(r<0)"}, {"(A<>B)", "(r<>0)"}})
            for (size_t p; (p = s.find(from)) != std::string::npos;) s.replace(p, from.size(), to);
        return s;
    };
    // TwoTailed keeps only the two-tailed row, and the Crss variants write no exceedence section.
    const Case cases[] = {
        {TThresholdTable::T, Join({kHeadT, kRowMax, kRowMin, kRowAbs}) + ExceedenceSection(), 21},
        {TThresholdTable::R, r(Join({kHeadT, kRowMax, kRowMin, kRowAbs})) + ExceedenceSection(), 21},
        {TThresholdTable::TwoTailed, Join({kHeadT, kRowAbs}) + ExceedenceSection(), 19},
        {TThresholdTable::CrssT, Join({kHeadT, kRowMax, kRowMin, kRowAbs}), 4},
        {TThresholdTable::CrssR, r(Join({kHeadT, kRowMax, kRowMin, kRowAbs})), 4},
    };
    for (const Case& c : cases) {
        WriteThresholdsTable(dir.File("t.txt"), c.variant, SampleResult(), e.thr, e.probs);
        const std::string got = ReadWholeFile(dir.File("t.txt"));
        EXPECT_EQ(got, c.text) << static_cast<int>(c.variant);
        EXPECT_EQ(LineCount(got), c.lines);
    }
    // A value wider than its field is written whole (11 characters in a field of 10); shorter ones
    // are right-aligned.
    EXPECT_EQ(FixField(1234567.5, 10, 3), "1234567.500");
    EXPECT_EQ(FixField(-0.5, 10, 5), "  -0.50000");
    EXPECT_EQ(LabelField("ExtremeP", 11), "   ExtremeP");
}

TEST(ResultFiles, MaximumStatisticsAndTextMatrices) {
    TTempDir dir;
    TVector stat;
    AllocVector(7, stat);
    // With blocks of 2 the values pair as (−3.5, 2), (−2, 2) and (0.5, 1.5); the seventh value,
    // 99, fills no block and appears in neither file.
    const float v[7] = {-3.5f, 2.0f, -2.0f, 2.0f, 0.5f, 1.5f, 99};
    for (int i = 1; i <= 7; ++i) stat[i] = v[i - 1];
    const TRunNames names{dir.File("res"), ""};
    WriteMaxStatistics(names, 2, stat);
    EXPECT_EQ(ReadWholeFile(dir.File("res-MaxStatistics.txt")),
              "-3.500000E+0000\r\n-2.000000E+0000\r\n 1.500000E+0000\r\n") << "largest magnitude with its sign, the tie to the minimum; the incomplete block left out";
    // Two values per line, each in a 16-character field with a sign column and a four-digit
    // exponent.
    WriteStatTextMatrix(dir.File("res.txt"), 2, stat);
    EXPECT_EQ(ReadWholeFile(dir.File("res.txt")),
              " -3.500000E+0000  2.000000E+0000\r\n -2.000000E+0000  2.000000E+0000\r\n"
              "  5.000000E-0001  1.500000E+0000\r\n");

    TVector big;
    AllocVector(130, big);
    for (int i = 1; i <= 130; ++i) big[i] = static_cast<float>(i);
    // 130 values in blocks of 64 make two full blocks; the last two values are dropped, leaving
    // 128 numbers.
    WriteMaxStatistics(TRunNames{dir.File("b"), ""}, 64, big);
    EXPECT_EQ(ReadTextLines(dir.File("b-MaxStatistics.txt")).size(), 2u);
    WriteStatTextMatrix(dir.File("b.txt"), 64, big);
    EXPECT_EQ(ReadTextLines(dir.File("b.txt")).size(), 2u);
    EXPECT_EQ(CountNumbersInFile(dir.File("b.txt")), 128);

    // The message carries the system's text for the missing directory.
    EXPECT_EQ(MessageOf([&] { WriteStatTextMatrix(dir.File("none/x.txt"), 2, stat); }),
              "Can't write " + dir.File("none/x.txt") + ": No such file or directory");
}

TEST(ResultFiles, OneNumberPerRun) {
    TTempDir dir;
    // The extension of the base is dropped from every name written.
    const std::string base = dir.File("erp.old");
    auto suffixes = StatResultSuffixes(TResultKind::Erp);
    for (auto& s : TestSetupSuffixes()) suffixes.push_back(s);
    const TExceedence e;
    TVector stat;
    AllocVector(4, stat);
    FillVector(stat, 1.0f);
    auto run = [&](bool missing) {
        // One number serves every suffix of the run: the first at which none of the names exists,
        // with the empty number tried first.
        const TRunNames names = ChooseRunNames(base, suffixes);
        WriteErpResults(names, missing, 2, stat, SampleResult(), e.thr, e.probs);
        // Writing the test setup file as well makes the next run find this number taken.
        WriteTextFile(names.Name(".TestSetup"), "x");
        return names.Number;
    };
    EXPECT_EQ(run(false), "");
    EXPECT_TRUE(FileExists(dir.File("erp-MaxStatistics.txt"))) << "the base's extension is replaced";
    EXPECT_TRUE(FileExists(dir.File("erp.txt")));
    EXPECT_TRUE(FileExists(dir.File("erp-Thresholds&ExtremePs.txt")));
    EXPECT_EQ(run(true), "1");
    EXPECT_TRUE(FileExists(dir.File("erp1-MaxStatistics.txt")));
    EXPECT_TRUE(FileExists(dir.File("erp1.txt")));
    EXPECT_FALSE(FileExists(dir.File("erp1-Thresholds&ExtremePs.txt"))) << "no table without randomisation";
    // Any one existing name of the run moves the whole run to the next number.
    WriteTextFile(dir.File("erp2-TestSetup.txt"), "x");
    // erp2-TestSetup.txt alone makes number 2 taken, so the run moves on to 3.
    EXPECT_EQ(run(false), "3");
    EXPECT_TRUE(FileExists(dir.File("erp3.txt")));
    // erp.txt and erp1.txt exist but erp2.txt does not, so a single output takes 2 even though the
    // run skipped it.
    EXPECT_EQ(UniqueOutputName(base, ".txt"), dir.File("erp2.txt")) << "a single output takes its own first free number";
    EXPECT_EQ(UniqueOutputName(base, "-new.txt"), dir.File("erp-new.txt"));
}

TEST(ResultFiles, ThreeComponentReduction) {
    TTempDir dir;
    const TExceedence e;
    const int nvox = 6239;
    TVector stat;
    AllocVector(6 * nvox, stat);
    // Row r holds 0.1·r at every voxel except voxel 2, which holds −r; rows 1–3 are frame 1's x,
    // y, z and rows 4–6 are frame 2's.
    for (int r = 1; r <= 6; ++r)
        for (int v = 1; v <= nvox; ++v) stat[(r - 1) * nvox + v] = (v == 2 ? -1.0f : 0.1f) * r;
    TMatrix work;
    AllocMatrix(6, nvox, work);
    WriteStmx3Results(TRunNames{dir.File("s3"), ""}, false, nvox, stat, SampleResult(), work, e.thr, e.probs);
    const auto img = ReadFloatFile(dir.File("s3.stmx"));
    ASSERT_EQ(img.size(), 2u * nvox);
    // Voxel 2 of frame 1 has |−1|, |−2|, |−3|, giving 3, which is stored as a magnitude, not as
    // −3.
    EXPECT_FLOAT_EQ(img[1], 3) << "largest absolute x, y, z of frame 1";
    EXPECT_FLOAT_EQ(img[nvox + 1], 6);
    // Voxel 1 of frame 2 has 0.4, 0.5 and 0.6.
    EXPECT_FLOAT_EQ(img[nvox], 0.6f);
    // One line per frame: the frame maxima 3 and 6.
    EXPECT_EQ(ReadWholeFile(dir.File("s3-MaxStatistics.txt")), " 3.000000E+0000\r\n 6.000000E+0000\r\n");
    // 19 lines: the two-tailed table followed by the exceedence section.
    EXPECT_EQ(LineCount(ReadWholeFile(dir.File("s3-Thresholds&ExtremePs.txt"))), 19u);

    TVector one;
    AllocVector(nvox, one);
    FillVector(one, 1);
    // With missing set, the image and maximum files are created empty and no table is written.
    WriteStmx3Results(TRunNames{dir.File("s1"), ""}, true, nvox, one, SampleResult(), work, e.thr, e.probs);
    EXPECT_EQ(ReadWholeFile(dir.File("s1.stmx")).size(), 0u);
    EXPECT_EQ(ReadWholeFile(dir.File("s1-MaxStatistics.txt")).size(), 0u);
    EXPECT_FALSE(FileExists(dir.File("s1-Thresholds&ExtremePs.txt")));

    // A statistic image that cannot be written ends the job.
    EXPECT_EQ(MessageOf([&] {
                  // The error names the MaxStatistics file.
                  WriteStmxResults(TRunNames{dir.File("none/s"), ""}, true, nvox, one, SampleResult(), e.thr, e.probs);
              }),
              "Can't write " + dir.File("none/s-MaxStatistics.txt") + ": No such file or directory");
}

TEST(ResultFiles, RegressionMapsPerVariable) {
    TTempDir dir;
    const TExceedence e;
    TMatrix corr, icpt, slope, sd;
    for (TMatrix* m : {&corr, &icpt, &slope, &sd}) {
        // Each cell holds 10·k + j, so its value identifies its variable k and column j.
        AllocMatrix(3, 4, *m);
        for (int k = 1; k <= 3; ++k)
            for (int j = 1; j <= 4; ++j) (*m)[k][j] = 10.0f * k + j;
    }
    // The variable number is padded to two digits; longer numbers are kept whole.
    EXPECT_EQ(RegressionTail(3, ".txt"), "IndVar03.txt");
    EXPECT_EQ(RegressionTail(123, ".stmx"), "IndVar123.stmx");
    // Variable 0 writes every variable's maps; lines hold 2 values each.
    WriteErpRegressionResults(TRunNames{dir.File("reg"), ""}, false, 0, 2, corr, icpt, slope, sd, SampleResult(),
                              e.thr, e.probs);
    for (const char* map : {"-CorrCoeff-", "-Intercept-", "-Slope-", "-StandDev-"})
        for (const char* k : {"01", "02", "03"}) EXPECT_TRUE(FileExists(dir.File(std::string("reg") + map + "IndVar" + k + ".txt")));
    // Variable 2's slope row, 21 to 24, written two values per line.
    EXPECT_EQ(ReadWholeFile(dir.File("reg-Slope-IndVar02.txt")),
              "  2.100000E+0001  2.200000E+0001\r\n  2.300000E+0001  2.400000E+0001\r\n");
    EXPECT_NE(ReadWholeFile(dir.File("reg-Thresholds&ExtremePs.txt")).find("Two-Tailed (r<>0):"), std::string::npos);

    // Variable 2 alone, followed by the threshold table.
    const auto suffixes = RegressionResultSuffixes(".txt", 2, 3);
    EXPECT_EQ(suffixes, (std::vector<std::string>{"-CorrCoeff-IndVar02.txt", "-Intercept-IndVar02.txt",
                                                  "-Slope-IndVar02.txt", "-StandDev-IndVar02.txt",
                                                  "-Thresholds&ExtremePs.txt"}));
    const TRunNames names = ChooseRunNames(dir.File("reg"), suffixes);
    // The run above used the empty number, so this run takes 1.
    EXPECT_EQ(names.Number, "1");
    // Only variable 2's maps are written, and with missing set there is no table.
    WriteErpRegressionResults(names, true, 2, 2, corr, icpt, slope, sd, SampleResult(), e.thr, e.probs);
    EXPECT_TRUE(FileExists(dir.File("reg1-CorrCoeff-IndVar02.txt")));
    EXPECT_FALSE(FileExists(dir.File("reg1-CorrCoeff-IndVar01.txt")));
    EXPECT_FALSE(FileExists(dir.File("reg1-Thresholds&ExtremePs.txt")));
}

}  // namespace
