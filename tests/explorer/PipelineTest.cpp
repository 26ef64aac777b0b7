// The signals window's page pipeline: derivatives, filter, reference, DC,
// summaries, the eigen analysis and the options that switch them.
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <filesystem>

#include "ExplorerFixture.h"
#include "FileNames.h"
#include "StopInCommit.h"
#include "TextInput.h"
#include "TextNum.h"
#include "uDFT.h"
#include "uPageEigen.h"
#include "uPopupExtrasInfo1.h"
#include "uSignalsPage.h"

namespace {

using Pipeline = ExplorerFixture;

// A page of rows x cols, columns 1..values' width from values.
TMatrix PageOf(const std::vector<std::vector<float>>& values, int cols) {
    TMatrix m;
    AllocMatrix(static_cast<int32_t>(values.size()), cols, m);
    FillMatrix(m, 0);
    for (size_t r = 0; r < values.size(); ++r)
        for (size_t e = 0; e < values[r].size(); ++e) m[static_cast<int>(r + 1)][static_cast<int>(e + 1)] = values[r][e];
    return m;
}

std::vector<float> Column(const TMatrix& m, int c) {
    std::vector<float> v;
    for (int r = 1; r <= m.Rows; ++r) v.push_back(m[r][c]);
    return v;
}

TEST(PagePipeline, TimeDerivativesTouchOnlyTheElectrodes) {
    struct Case {
        int order;
        std::vector<float> in, out;
    } cases[] = {
        {1, {1, 3, 6}, {0, 2, 3}},
        {2, {1, 3, 6}, {0, 0, 1}},
        {2, {5}, {0}},  // a short last page of one frame
        {1, {5}, {0}},
        {0, {1, 3, 6}, {1, 3, 6}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<float>> rows;
        for (float v : c.in) rows.push_back({v, 2 * v, 7});
        TMatrix page = PageOf(rows, 3);
        TimeDerivativePage(page, 2, c.order);
        EXPECT_EQ(Column(page, 1), c.out) << c.order;
        EXPECT_EQ(Column(page, 3), std::vector<float>(c.in.size(), 7)) << c.order;
    }
}

TEST(PagePipeline, FrameSummariesWithAndWithoutTheReference) {
    const std::vector<std::vector<float>> rows = {{1, 2, 6}, {-4, 0, 1}, {3, 3, 3}};
    float max1, gfp1, max2, gfp2;
    TMatrix raw = PageOf(rows, 6);
    EEGFrameSummaries(raw, 3, false, false, max1, gfp1);
    TMatrix ref = PageOf(rows, 6);
    EEGFrameSummaries(ref, 3, true, false, max2, gfp2);
    // Off: the raw values and their largest absolute value; on: sums 0.
    EXPECT_EQ(raw[1][3], 6);
    EXPECT_EQ(raw[1][5], 6);
    EXPECT_EQ(max1, 6);
    EXPECT_EQ(ref[1][1] + ref[1][2] + ref[1][3], 0);
    EXPECT_EQ(ref[1][5], 3);
    EXPECT_EQ(max2, 3);
    // The unscaled GFP is the same either way; its column is scaled to SignalMax.
    EXPECT_EQ(gfp1, gfp2);
    EXPECT_FLOAT_EQ(gfp1, std::sqrt(14.0f / 3));
    const std::vector<float> gfpRaw = Column(raw, 4), gfpRef = Column(ref, 4);
    EXPECT_EQ(*std::max_element(gfpRaw.begin(), gfpRaw.end()), max1);
    EXPECT_EQ(*std::max_element(gfpRef.begin(), gfpRef.end()), max2);
    // A frame of equal values (GFP 0) stays 0 under "GFP = 1".
    TMatrix unit = PageOf(rows, 6);
    float m3, g3;
    EEGFrameSummaries(unit, 3, true, true, m3, g3);
    EXPECT_EQ(Column(unit, 1)[2], 0);
    EXPECT_FLOAT_EQ(unit[1][1] * unit[1][1] + unit[1][2] * unit[1][2] + unit[1][3] * unit[1][3], 3);
    // "GFP = 1" without the reference changes nothing.
    TMatrix noRef = PageOf(rows, 6);
    EEGFrameSummaries(noRef, 3, false, true, m3, g3);
    EXPECT_EQ(Column(noRef, 3), Column(raw, 3));
    // Every frame of GFP 0: the GFP column is 0, not a division by zero.
    TMatrix flat = PageOf({{2, 2}, {5, 5}}, 4);
    EEGFrameSummaries(flat, 2, false, false, m3, g3);
    EXPECT_EQ(g3, 0);
    EXPECT_EQ(Column(flat, 3), (std::vector<float>{0, 0}));
}

TEST(PagePipeline, BandPassOfTheElectrodeColumnsOnly) {
    // 300 frames at 100 Hz: a 40 Hz wave on the electrodes and a column after them.
    std::vector<std::vector<float>> rows;
    for (int t = 0; t < 300; ++t) {
        const float v = static_cast<float>(std::sin(2 * M_PI * 40 * t / 100.0));
        rows.push_back({v, v, v});
    }
    TMatrix page = PageOf(rows, 3);
    float rate = 100, low = -1, high = 80;
    BandPassPage(2, page, rate, low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, NyquistFreq(512, 100));  // cut to the Nyquist frequency of 512 points
    EXPECT_NEAR(page[150][1], rows[149][0], 0.05);
    EXPECT_EQ(Column(page, 3), Column(PageOf(rows, 3), 3));
    float high2 = 10;
    BandPassPage(2, page, rate, low, high2);
    EXPECT_LT(std::fabs(page[150][1]), 0.1);
    EXPECT_EQ(Column(page, 3), Column(PageOf(rows, 3), 3));
    // No sampling rate: nothing.
    TMatrix same = PageOf(rows, 3);
    float zero = 0, lo = 1, hi = 10;
    BandPassPage(2, same, zero, lo, hi);
    EXPECT_EQ(Column(same, 1), Column(PageOf(rows, 3), 1));
}

TEST(PagePipeline, MeansAreRemovedFromRowsAndColumns) {
    TMatrix m = PageOf({{1, 2, 9}, {3, 8, 9}}, 3);
    SubtractRowMeans(2, 2, m);
    EXPECT_EQ(Column(m, 1), (std::vector<float>{-0.5f, -2.5f}));
    EXPECT_EQ(Column(m, 3), (std::vector<float>{9, 9}));
    SubtractColumnMeans(2, 2, m);
    EXPECT_EQ(Column(m, 1), (std::vector<float>{1, -1}));
    EXPECT_EQ(Column(m, 3), (std::vector<float>{9, 9}));
}

// 4 electrodes, 64 frames at 100 Hz of mixed rhythms.
void WriteRhythms(const std::string& file) {
    std::vector<std::vector<float>> frames(64, std::vector<float>(4));
    for (int f = 0; f < 64; ++f)
        for (int e = 0; e < 4; ++e)
            frames[static_cast<size_t>(f)][static_cast<size_t>(e)] = static_cast<float>(
                10 * std::sin(2 * M_PI * 8 * f / 100.0 + e) + 5 * (e + 1) * std::cos(2 * M_PI * 3 * f / 100.0) + e);
    WriteEegValues(file, frames);
}

TEST_F(Pipeline, OneEegPageThroughFilterReferenceAndEigenvectorRemoval) {
    Start();
    WriteRhythms(File("rh.txt"));
    S().NumElectrodes = 4;
    S().SamplingRateHz = 100;
    ASSERT_TRUE(w->OpenDataFile(File("rh.txt")));
    TEEGsignals& g = Signals();
    g.Filter1ButtClick();
    EXPECT_EQ(g.Filter1Butt->text(), "FilterIsOn");
    g.N1Subtract1stEigenVec1Click();
    EXPECT_EQ(g.ExtrasButt->text(), "EEGextra:1");
    EXPECT_EQ(g.AvRefButt->text(), "AvRefIsOn");
    EXPECT_EQ(g.AvRefState, TAvRefState::On);
    EXPECT_TRUE(ui.messages.empty()) << ui.LastMessage();

    // Every frame is referenced; the GFP trace peaks at SignalMax.
    const TMatrix& p = g.Page;
    float gfpMax = 0, absMax = 0;
    for (int r = 1; r <= p.Rows; ++r) {
        long double sum = 0;
        for (int e = 1; e <= 4; ++e) {
            sum += p[r][e];
            absMax = std::max(absMax, std::fabs(p[r][e]));
        }
        EXPECT_NEAR(static_cast<double>(sum), 0, 1e-4) << r;
        gfpMax = std::max(gfpMax, p[r][5]);
    }
    EXPECT_EQ(gfpMax, g.SignalMax);
    EXPECT_EQ(absMax, g.SignalMax);

    // The two files; the page is orthogonal to the first eigenmap.
    const std::vector<std::string> maps = ReadTextLines(File("rh-EigenMaps.txt"));
    const std::vector<std::string> summary = ReadTextLines(File("rh-%ExpVar&OmegaCmplx.txt"));
    ASSERT_EQ(maps.size(), 3u);  // the reference leaves one eigenvalue of 0
    ASSERT_EQ(summary.size(), 8u + maps.size());
    std::vector<double> v1;
    for (std::string_view t : SplitBlanks(maps[0])) {
        double x;
        if (ParseNumber(t, x)) v1.push_back(x);
    }
    ASSERT_EQ(v1.size(), 4u);
    EXPECT_NEAR(v1[0] * v1[0] + v1[1] * v1[1] + v1[2] * v1[2] + v1[3] * v1[3], 1, 1e-6);
    for (int r = 1; r <= p.Rows; ++r) {
        double s = 0;
        for (int e = 1; e <= 4; ++e) s += v1[static_cast<size_t>(e - 1)] * p[r][e];
        EXPECT_NEAR(s, 0, 1e-3 * g.SignalMax) << r;
    }
    EXPECT_EQ(summary[0], "file name eeg/erp: " + File("rh.txt"));
    EXPECT_EQ(summary[1], "file name for eigenmaps: " + File("rh-EigenMaps.txt"));
    EXPECT_EQ(summary[6], std::string(33, '-'));
    // The explained variance of line 3 from the eigenvalues listed.
    double l[3], total = 0;
    for (int k = 0; k < 3; ++k) {
        std::vector<std::string_view> t = SplitBlanks(summary[static_cast<size_t>(8 + k)]);
        std::vector<double> x;
        for (std::string_view s : t) {
            double d;
            if (!s.empty() && ParseNumber(s, d)) x.push_back(d);
        }
        ASSERT_EQ(x.size(), 4u);
        EXPECT_EQ(x[0], k + 1);
        l[k] = x[1];
        total += x[1];
    }
    double expVar;
    ASSERT_TRUE(ParseNumber(TrimBlanks(summary[2].substr(summary[2].find('=') + 1)), expVar));
    EXPECT_NEAR(expVar, 100 * l[0] / total, 1e-4);
    EXPECT_TRUE(PopUpExtraInfo1->isVisible());
    EXPECT_TRUE(PopUpExtraInfo1->ExtrasTimer->isActive());
}

// Four frames a_r u + b_r v with u = (1, -1, 0), v = (1, 1, -2): zero
// means, sum a b = 0; the covariance has the eigenvalues 32 and 24 (and 0).
const std::vector<std::vector<float>> kTwoMaps = {{3, -1, -2}, {-1, 3, -2}, {1, -3, 2}, {-3, 1, 2}};

TEST_F(Pipeline, EigenFilesExactly) {
    Start();
    WriteEegValues(File("two.asc"), kTwoMaps);
    S().NumElectrodes = 3;
    S().SamplingRateHz = 100;
    ASSERT_TRUE(w->OpenDataFile(File("two.asc")));
    Signals().N1Subtract1stEigenVec1Click();
    const std::string maps = ReadWholeFile(File("two-EigenMaps.txt"));
    const float r2 = static_cast<float>(1 / std::sqrt(2.0L)), r6 = static_cast<float>(1 / std::sqrt(6.0L));
    // Each eigenvector up to its sign.
    auto line = [](std::vector<float> v, float sign) {
        std::string s;
        for (float x : v) s += SciField(sign * x);
        return s + "\r\n";
    };
    const std::string u = line({r2, -r2, 0}, 1), uNeg = line({r2, -r2, 0}, -1);
    const std::string v = line({r6, r6, -2 * r6}, 1), vNeg = line({r6, r6, -2 * r6}, -1);
    ASSERT_EQ(maps.size(), u.size() + v.size());
    const std::string first = maps.substr(0, u.size()), second = maps.substr(u.size());
    EXPECT_TRUE(first == u || first == uNeg) << first;
    EXPECT_TRUE(second == v || second == vNeg) << second;

    const long double expVar = 32.0L / 56, omega = std::exp(-(32.0L / 56 * std::log(32.0L / 56) + 24.0L / 56 * std::log(24.0L / 56)));
    auto right = [](const std::string& s, size_t n) { return std::string(n - s.size(), ' ') + s; };
    const std::string expected =
        "file name eeg/erp: " + File("two.asc") + "\r\n" + "file name for eigenmaps: " + File("two-EigenMaps.txt") +
        "\r\n" + "% explained variance of 1st eigenvector [0...100] = " + SciText23(100 * expVar) + "\r\n" +
        "Omega complexity [1...Ne] = " + SciText23(omega) + "\r\n\r\n\r\n" + std::string(33, '-') + "\r\n" +
        "EigVal# " + right("EigVal", 15) + right("%Abs", 15) + right("%Cum", 15) + "\r\n" + right("1", 7) +
        SciField(32) + SciField(100 * 32.0L / 56) + SciField(100 * 32.0L / 56) + "\r\n" + right("2", 7) +
        SciField(24) + SciField(100 * 24.0L / 56) + SciField(100.0L) + "\r\n";
    EXPECT_EQ(ReadWholeFile(File("two-%ExpVar&OmegaCmplx.txt")), expected);
    // What is left of each frame is its second map.
    const TMatrix& p = Signals().Page;
    EXPECT_NEAR(p[1][1], 1, 1e-5);
    EXPECT_NEAR(p[1][3], -2, 1e-5);
    EXPECT_NEAR(p[4][2], -1, 1e-5);
    EXPECT_EQ(Signals().ExtraInfoText.substr(0, 15), "EEG file name: ");
    EXPECT_NE(Signals().ExtraInfoText.find("% Explained Variance of 1st Eigenvector [0...100] = " +
                                           GeneralText(100 * expVar, 15) + "\r"),
              std::string::npos);
}

TEST_F(Pipeline, AnAllZeroPageWritesBothFilesWithoutEigenvalues) {
    Start();
    WriteEegValues(File("zero.txt"), {{0, 0}, {0, 0}});
    S().NumElectrodes = 2;
    S().SamplingRateHz = 100;
    ASSERT_TRUE(w->OpenDataFile(File("zero.txt")));
    Signals().N1Subtract1stEigenVec1Click();
    EXPECT_EQ(ReadWholeFile(File("zero-EigenMaps.txt")), "");
    const std::vector<std::string> s = ReadTextLines(File("zero-%ExpVar&OmegaCmplx.txt"));
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(s[2], "% explained variance of 1st eigenvector [0...100] = " + SciText23(0));
    EXPECT_EQ(s[3], "Omega complexity [1...Ne] = " + SciText23(1));
    EXPECT_EQ(Signals().ExtrasButt->text(), "EEGextra:1");
}

TEST_F(Pipeline, AnEigenFileThatCannotBeWrittenSwitchesTheOptionOff) {
    Start();
    WriteEegValues(File("two.txt"), kTwoMaps);
    std::filesystem::create_directories(File("two-EigenMaps.txt"));  // a folder in its place
    S().NumElectrodes = 3;
    S().SamplingRateHz = 100;
    ASSERT_TRUE(w->OpenDataFile(File("two.txt")));
    Signals().N1Subtract1stEigenVec1Click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Can't write " + File("two-EigenMaps.txt") + ": Is a directory"});
    EXPECT_EQ(ui.kinds, std::vector<TMessageKind>{TMessageKind::Error});
    EXPECT_EQ(Signals().ExtrasButt->text(), "EEGextra:0");
    // The page went on: referenced, its frames as read (their means were 0).
    EXPECT_EQ(Signals().Page[1][1], 3);
    EXPECT_EQ(Signals().SignalMax, 3);
    EXPECT_FALSE(FileExists(File("two-%ExpVar&OmegaCmplx.txt")));
    // "View extra info" does nothing without the option.
    PopUpExtraInfo1->hide();
    Signals().Viewextrainfo1Click();
    EXPECT_FALSE(PopUpExtraInfo1->isVisible());
}

// The eigenmaps and their summary are one result: a Stop confirmed as they
// are committed removes both, says so (a warning) and switches the option
// off; the page goes on.
TEST_F(Pipeline, AnEigenAnalysisStoppedInItsCommitWritesNeitherFileAndSaysSo) {
    Start();
    WriteEegValues(File("two.txt"), kTwoMaps);
    S().NumElectrodes = 3;
    S().SamplingRateHz = 100;
    ASSERT_TRUE(w->OpenDataFile(File("two.txt")));
    ui.messages.clear();
    ui.kinds.clear();
    {
        const TStopInCommit stop(ExtractFilePath(File("two.txt")), ui);
        Signals().N1Subtract1stEigenVec1Click();
        EXPECT_EQ(stop.Stops(), 1);
    }
    EXPECT_EQ(ui.messages, std::vector<std::string>{StoppedInCommitMessage});
    EXPECT_EQ(ui.kinds, std::vector<TMessageKind>{TMessageKind::Warning});
    EXPECT_EQ(Signals().ExtrasButt->text(), "EEGextra:0");
    EXPECT_FALSE(FileExists(File("two-EigenMaps.txt")));
    EXPECT_FALSE(FileExists(File("two-%ExpVar&OmegaCmplx.txt")));
    for (const std::string& f : FolderNames(ExtractFilePath(File("two.txt"))))
        EXPECT_EQ(f.find(".part-"), std::string::npos) << f;
    EXPECT_EQ(Signals().Page[1][1], 3) << "the page went on";
}

TEST(SymEigen, EqualEigenvaluesPutTheHigherIndexFirst) {
    TMatrix a = PageOf({{5, 0}, {0, 5}}, 2);
    TVector d;
    ASSERT_TRUE(SymEigen(a, d));
    EXPECT_EQ(d[1], 5);
    EXPECT_EQ(d[2], 5);
    EXPECT_EQ(a[1][1], 0);
    EXPECT_EQ(a[2][1], 1);
    TMatrix b = PageOf({{2, 1}, {1, 2}}, 2);
    TVector e;
    ASSERT_TRUE(SymEigen(b, e));
    EXPECT_FLOAT_EQ(e[1], 3);
    EXPECT_FLOAT_EQ(e[2], 1);
    TVector wrong;
    AllocVector(3, wrong);
    EXPECT_FALSE(SymEigen(b, wrong));
}

TEST(AddOuterProductUpper, OnlyTheUpperTriangle) {
    TMatrix c = PageOf({{1, 1}, {1, 1}}, 2);
    const float x[2] = {2, 3};
    AddOuterProductUpper(x, c);
    EXPECT_EQ(c[1][1], 5);
    EXPECT_EQ(c[1][2], 7);
    EXPECT_EQ(c[2][1], 1);
    EXPECT_EQ(c[2][2], 10);
}

TEST_F(Pipeline, OptionsNeedTheirFilesAndFallBackToOff) {
    Start();
    TEEGsignals& g = Signals();
    g.StmxExtraClick(TStmxExtra::Deriv);
    EXPECT_EQ(g.StmxExtraButt->text(), "sTMXextra:0");
    g.N1Subtract1stEigenVec1Click();
    EXPECT_EQ(g.ExtrasButt->text(), "EEGextra:0");
    g.SetGFPbuttClick();
    EXPECT_EQ(g.ExtrasButt->text(), "EEGextra:0");
    g.AvRefButtClick();
    EXPECT_EQ(g.AvRefButt->text(), "AvRefIsOff");
    g.DCbuttClick();
    EXPECT_EQ(g.DCbutt->text(), "DC=0(off)");
    // The filter settings need a sampling rate first.
    Type({"128"});
    g.Filter2ButtClick();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Define sampling rate"});
    EXPECT_EQ(S().SamplingRateHz, 128);
    EXPECT_EQ(g.Filter2Butt->text(), "1.5-30Hz");
    Type({"2", "40"});
    g.Filter2ButtClick();
    EXPECT_EQ(g.Filter2Butt->text(), "2-40Hz");
    EXPECT_EQ(ReadTextLines(File("EEG.Info"))[13], SciText23(40));

    // With an EEG file and a matrix the source option is taken (and the page
    // reprocessed with it).
    WriteEegText(File("a.txt"), 10, 3);
    WriteSpinv(File("m.spinv"), 6239, 3);
    S().NumElectrodes = 3;
    ASSERT_TRUE(w->OpenDataFile(File("m.spinv")));
    ASSERT_TRUE(w->OpenDataFile(File("a.txt")));
    views.Calls.clear();
    g.StmxExtraClick(TStmxExtra::Deriv);
    EXPECT_EQ(g.StmxExtraButt->text(), "sTMXextra:5");
    EXPECT_EQ(views.CallsOf("SliceViewer.ComputeSeriesFromEEG").size(), 1u);
    g.TimeDeriv2ChkClick();
    EXPECT_EQ(g.TimeDerivButt->text(), "SecondTimeDeriv");
    EXPECT_EQ(g.Page[3][1], 0);  // a straight line
    EXPECT_EQ(g.Page[1][1], 0);
    g.DCbuttClick();
    EXPECT_EQ(g.DCbutt->text(), "DC=0(on)");
    // A cross-spectrum session has no reference.
    g.AvRefButtClick();
    EXPECT_EQ(g.AvRefButt->text(), "AvRefIsOn");
    w->SetDataTypeEEGFreq();
    g.AvRefButtClick();
    EXPECT_EQ(g.AvRefButt->text(), "AvRefIsOff");
}

TEST_F(Pipeline, CrossSpectrumPagesScaleTheMeanPowerToTheLargest) {
    Start();
    WriteCrss(File("c.crss"), 3, 4);
    Answer({true});
    ASSERT_TRUE(w->OpenDataFile(File("c.crss")));
    const TMatrix& p = Signals().Page;
    // Powers (j, j) of matrix i are i * 100 + 11 j; the largest is at j = 3.
    EXPECT_EQ(p[1][5], 133);
    EXPECT_EQ(Signals().SignalMax, 433);
    EXPECT_FLOAT_EQ(p[4][4], 433);  // the mean power of the page's top frame
    EXPECT_FLOAT_EQ(p[1][4], 122.0f * 433 / 422);
}

}  // namespace
