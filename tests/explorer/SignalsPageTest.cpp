// The signals window's pages, trace geometry and settings file, without
// widgets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ErrorText.h"
#include "ExplorerFixture.h"
#include "uSignalsPage.h"

namespace {

// Each case gives the expected page count and the frames on the last page, where 0 means the last
// page is full: 1025 frames at 512 a page give 3 pages, the third holding 1 frame, and 0 frames
// give no page at all.
TEST(SignalsPages, PageCountsAndTheShortLastPage) {
    struct Case {
        int total, perPage, pages, last;
    };
    for (const Case& c : {Case{1024, 512, 2, 0}, Case{1025, 512, 3, 1}, Case{10, 512, 1, 10}, Case{0, 512, 0, 0},
                          Case{6, 3, 2, 0}, Case{7, 3, 3, 1}}) {
        int32_t pages, last;
        ComputePageCount(c.total, c.perPage, pages, last);
        EXPECT_EQ(pages, c.pages) << c.total;
        EXPECT_EQ(last, c.last) << c.total;
        // FramesOfPage is checked only when a page exists: the last page holds `last` frames, or a
        // full page when `last` is 0, and page 1 is short only when it is also the last page.
        if (pages > 0) {
            EXPECT_EQ(FramesOfPage(pages, c.perPage, pages, last), last > 0 ? last : c.perPage);
            EXPECT_EQ(FramesOfPage(1, c.perPage, pages, last), pages == 1 && last > 0 ? last : c.perPage);
        }
    }
}

TEST(SignalsPages, EegTextPagesSkipTheFramesBefore) {
    TTempDir dir;
    const std::string file = dir.File("e.txt");
    // 7 frames of 3 electrodes, line breaks anywhere, and a tail that is no
    // whole frame.
    WriteTextFile(file, "1 2 3 4\r\n5 6 7 8 9\n10 11 12\r\n13 14 15 16 17 18 19 20 21 22 23\n");
    TMatrix page;
    THeadlessProgress progress;
    // Skipping 3 frames passes over the nine numbers 1 to 9, so the page's frame 1 starts at 10;
    // the 54 columns past the 3 electrodes are expected to stay 0, as columns 4 and 57 show.
    ReadEEGTextPage(file, 3, 3, 3, 3 + 54, page, progress);  // page 2 of 3 frames a page
    ASSERT_EQ(page.Rows, 3);
    ASSERT_EQ(page.Cols, 57);
    for (int f = 1; f <= 3; ++f) {
        for (int e = 1; e <= 3; ++e) EXPECT_EQ(page[f][e], 9 + (f - 1) * 3 + e);
        EXPECT_EQ(page[f][4], 0);
        EXPECT_EQ(page[f][57], 0);
    }
    // Skipping 6 frames passes over 18 numbers, so the single frame read is 19 20 21.
    ReadEEGTextPage(file, 3, 6, 1, 57, page, progress);  // the short last page
    EXPECT_EQ(page.Rows, 1);
    EXPECT_EQ(page[1][3], 21);
    // Reading beyond the end or over a token that is no number: an error
    // naming the file, the page kept.
    EXPECT_EQ(MessageOf([&] { ReadEEGTextPage(file, 3, 7, 1, 57, page, progress); }), "Too few numbers in " + file);
    EXPECT_EQ(page[1][3], 21);
    WriteTextFile(file, "1 2 3 4 x 6");
    // After skipping frame 1 (1 2 3), the second frame reaches the token x, and the message quotes
    // it.
    EXPECT_EQ(MessageOf([&] { ReadEEGTextPage(file, 3, 1, 1, 57, page, progress); }), "Not a number in " + file + ": x");
    EXPECT_EQ(page[1][3], 21);
}

TEST(SignalsPages, SourceImagePagesSeekToTheirFirstFrame) {
    TTempDir dir;
    const std::string file = dir.File("s.stmx");
    const int nv = 5;
    std::vector<float> v;
    for (int f = 1; f <= 11; ++f)
        for (int i = 1; i <= nv; ++i) v.push_back(f * 10.0f + i);
    // 11 × 5 + 1 = 56 floats are written, and the count expects only the 11 whole frames.
    v.push_back(-1);  // an incomplete frame
    WriteFloatFile(file, v);
    EXPECT_EQ(StmxFrameCount(file, nv), 11);
    EXPECT_EQ(MessageOf([&] { StmxFrameCount(dir.File("none.stmx"), nv); }), "Can't open " + dir.File("none.stmx"));
    TMatrix series;
    THeadlessProgress progress;
    ReadStmxFramesPage(file, nv, 8, 3, series, progress);  // page 3 of 4 frames a page: from byte 2 * 4 * 5 * 4
    ASSERT_EQ(series.Rows, 3);
    for (int f = 1; f <= 3; ++f)
        for (int i = 1; i <= nv; ++i) EXPECT_EQ(series[f][i], (8 + f) * 10.0f + i);
    // Skipping 10 frames and reading 2 needs a twelfth frame, which holds only one float.
    EXPECT_EQ(MessageOf([&] { ReadStmxFramesPage(file, nv, 10, 2, series, progress); }), "Can't read " + file);
    EXPECT_EQ(series.Rows, 3);
}

TEST(SignalsPages, CrossSpectrumPagesHoldThePowers) {
    TMatrixArray m;
    AllocMatrixArray(5, 2, 2, m);
    for (int i = 1; i <= 5; ++i) {
        m[i][1][1] = i;
        m[i][2][2] = -i * 10.0f;
        m[i][1][2] = 99;
    }
    TMatrix page;
    // Skipping 3 matrices and reading 2 takes matrices 4 and 5, and each page row holds their
    // diagonal: (4, -40) and (5, -50). The 99 off the diagonal never appears.
    ReadCrssPowerPage(m, 2, 3, 2, 2 + 54, page);
    ASSERT_EQ(page.Rows, 2);
    EXPECT_EQ(page[1][1], 4);
    EXPECT_EQ(page[2][2], -50);
    EXPECT_EQ(LargestAbsValue(page, 2), 50);
    page[1][1] = std::numeric_limits<float>::infinity();
    page[2][2] = NAN;
    // With inf and NaN in the page, the result is 40, the largest absolute value among the finite
    // entries left.
    EXPECT_EQ(LargestAbsValue(page, 2), 40);
}

TEST(SignalsTraces, BaselinesRowsAndFrameColumns) {
    // Four electrodes and the GFP channel on a 430-pixel image.
    const double rowH = TraceRowHeight(430, 5);
    std::vector<int> baselines;
    for (int c = 1; c <= 5; ++c) baselines.push_back(TraceBaseline(TraceRow(c, 1, 4), rowH));
    // The expected baselines match k × 430 / 6 rounded, for k = 1 to 4 and 6: 71.67 gives 72,
    // 286.67 gives 287, and 6 × 71.67 gives 430, the bottom of the image.
    EXPECT_EQ(baselines, (std::vector<int>{72, 143, 215, 287, 430}));
    // Scrolled to channel 3: electrode 3 is row 1, the GFP row 4.
    EXPECT_EQ(TraceRow(3, 3, 4), 1);
    EXPECT_EQ(TraceRow(5, 3, 4), 4);
    // 690 of the 740 pixels over 512 frames, after a 50-pixel margin, gives 1.34765625 pixels per
    // frame.
    const float ppf = (740 - 50) / 512.0f;
    EXPECT_EQ(FrameX(1, ppf, 50), 50);
    EXPECT_EQ(FrameX(9, ppf, 50), 61);  // 8 * 1.34765625 + 50 = 60.78
}

TEST(SignalsTraces, ValuesThatCannotBeDrawnAndFlatPages) {
    const double rowH = 100;
    const double scale = TraceScale(1, rowH, 10);
    // Value 5 at scale 9 lies 45 pixels above row 1's baseline at 100, so y is 55.
    EXPECT_DOUBLE_EQ(scale, 9);
    int32_t y = -7;
    EXPECT_TRUE(TraceY(1, rowH, 5, scale, y));
    EXPECT_EQ(y, 55);
    // A value that is not finite makes TraceY return false and leaves y untouched.
    for (float bad : {NAN, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        y = -7;
        EXPECT_FALSE(TraceY(1, rowH, bad, scale, y));
        EXPECT_EQ(y, -7);
    }
    EXPECT_TRUE(TraceY(1, rowH, 3e38f, 1e200, y));  // far off the picture, still an integer
    // A page maximum of 0, below 0 or NaN gives scale 0, so any value, even 12345, lies on its
    // baseline: row 2 at 200.
    for (float max : {0.0f, -1.0f, NAN}) {
        EXPECT_EQ(TraceScale(1, rowH, max), 0);
        EXPECT_TRUE(TraceY(2, rowH, 12345, TraceScale(1, rowH, max), y));
        EXPECT_EQ(y, 200);
    }
}

TEST(SignalsTraces, ScaleBoxWidth) {
    // The expected texts match 75 of the 83 pixels: 75 / 1.34765625 frames at 4 ms give 222.609
    // ms, and 75 / 1.5 = 50 steps of 0.5 Hz from 2 Hz give 27 Hz.
    EXPECT_EQ(ScaleBoxWidthText(83, (740 - 50) / 512.0f, 0, 250, 0, 0), "222.609ms");
    EXPECT_EQ(ScaleBoxWidthText(83, (740 - 50) / 512.0f, 2, 0, 0, 0), "");  // no sampling rate, no time
    EXPECT_EQ(ScaleBoxWidthText(83, 1.5f, 1, 0, 0.5f, 2), "27Hz");
}

TEST(SignalsSettings, FirstStartWritesTheDefaultsExactly) {
    TTempDir dir;
    const std::string file = dir.File("EEG.Info");
    ASSERT_TRUE(SaveSignalsSettings(file, TSignalsSettings()));
    EXPECT_EQ(ReadWholeFile(file),
              "0\r\n16711680\r\n16777215\r\n0\r\nMS Sans Serif\r\n8\r\n0\r\n0\r\n0\r\n0\r\n512\r\n1\r\n"
              " 1.50000000000000E+0000\r\n 3.00000000000000E+0001\r\n");
    TSignalsSettings s;
    s.FramesPerPage = 7;
    // Loading replaces the 7 set beforehand with the saved 512.
    EXPECT_TRUE(LoadSignalsSettings(file, s));
    EXPECT_EQ(s.FramesPerPage, 512);
    // A path whose folder is missing makes the save return false.
    EXPECT_FALSE(SaveSignalsSettings(dir.File("no/such/folder/EEG.Info"), s));
}

TEST(SignalsSettings, ReadingClampsAndStopsAtABadLine) {
    TTempDir dir;
    const std::string file = dir.File("EEG.Info");
    struct Case {
        const char* what;
        const char* text;
        int framesPerPage, pen, fontSize;
        TColorRef background;
        bool bold;
        float high;
    };
    // Lines are read in order: trailing text after a number is ignored, and out-of-range values
    // are clamped (5000 frames to 2048, size and pen 0 to 1). The first line that fails, such as a
    // non-number or an empty font name, stops the reading. That line and every later one keep
    // their defaults (512 frames, pen 1, size 8, 30 Hz), while earlier ones stay read.
    const std::vector<Case> cases = {
        {"values with trailing text, clamped", "255 red\n0\n65280\n0\nCourier New\n0\n1 bold\n0\n0\n0\n5000\n0\n2\n40\n",
         2048, 1, 1, 65280, true, 40},
        {"too few frames a page", "0\n0\n0\n0\nArial\n9\n0\n0\n0\n0\n1\n3\n2\n40\n", 3, 3, 9, 0, false, 40},
        {"a bad frames line: the rest stays default", "1\n2\n3\n4\nArial\n10\n1\n0\n0\n0\nmany\n4\n2\n40\n", 512, 1,
         10, 3, true, 30},
        {"an empty font name", "1\n2\n3\n4\n\n10\n1\n0\n0\n0\n100\n4\n2\n40\n", 512, 1, 8, 3, false, 30},
        {"cut after line 12", "1\n2\n3\n4\nArial\n10\n0\n0\n0\n0\n100\n4\n", 100, 4, 10, 3, false, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteTextFile(file, c.text);
        TSignalsSettings s;
        // A reading that stops early still returns true.
        EXPECT_TRUE(LoadSignalsSettings(file, s));
        EXPECT_EQ(s.FramesPerPage, c.framesPerPage);
        EXPECT_EQ(s.PenWidth, c.pen);
        EXPECT_EQ(s.Font.Size, c.fontSize);
        EXPECT_EQ(s.BackgroundColor, c.background);
        EXPECT_EQ(s.Font.Bold, c.bold);
        EXPECT_EQ(s.FilterHighHz, c.high);
    }
    TSignalsSettings s;
    s.PenWidth = 9;
    // A missing file returns false and resets the settings to their defaults: pen 9 goes back to
    // 1.
    EXPECT_FALSE(LoadSignalsSettings(dir.File("none"), s));
    EXPECT_EQ(s.PenWidth, 1);
}

}  // namespace
