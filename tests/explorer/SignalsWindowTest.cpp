// The signals window: its settings files, loading and paging, drawing and
// the commands that change what is shown.
#include <QCoreApplication>
#include <QToolButton>

#include "ExplorerFixture.h"
#include "ShellWidgets.h"
#include "TextInput.h"
#include "uInitDir01.h"
#include "uScalpStuff.h"
#include "uSignalsPage.h"

namespace {

using SignalsWindow = ExplorerFixture;

// The same bytes that a save of default settings gives, written when no settings file exists yet.
const char* const kDefaultSettings =
    "0\r\n16711680\r\n16777215\r\n0\r\nMS Sans Serif\r\n8\r\n0\r\n0\r\n0\r\n0\r\n512\r\n1\r\n"
    " 1.50000000000000E+0000\r\n 3.00000000000000E+0001\r\n";

// Loads an EEG/ERP text of ne electrodes at 250 Hz.
void LoadEeg(ExplorerFixture& f, const std::string& file, int ne) {
    // Both values are set before opening, since the file is read with this electrode count.
    f.S().NumElectrodes = ne;
    f.S().SamplingRateHz = 250;
    ASSERT_TRUE(f.w->OpenDataFile(file));
}

// The line of EEG.Info (1-based).
std::string SettingsLine(int n) { return ReadTextLines(SysDir + "EEG.Info").at(static_cast<size_t>(n - 1)); }

TEST_F(SignalsWindow, FirstStartWritesItsSettingsAndShowsNothing) {
    Start();
    EXPECT_EQ(ReadWholeFile(File("EEG.Info")), kDefaultSettings);
    TEEGsignals& g = Signals();
    EXPECT_EQ(g.size(), QSize(842, 566));
    EXPECT_EQ(g.Image->size(), QSize(740, 430));
    EXPECT_EQ(g.Image->mapTo(&g, QPoint(0, 0)), QPoint(8, 53));
    EXPECT_EQ(g.Image2->size(), QSize(83, 103));
    EXPECT_EQ(g.TraceBitmap.size(), QSize(740, 430));
    EXPECT_EQ(g.TraceBitmap.format(), QImage::Format_RGB32);
    EXPECT_EQ(g.ScaleBitmap.format(), QImage::Format_RGB888);
    // The 740-pixel image less the 50-pixel margin, spread over the default 512 frames a page.
    EXPECT_FLOAT_EQ(g.PixelsPerFrame, 690.0f / 512);
    EXPECT_EQ(g.PageLab->text(), "Page: 0/0");
    EXPECT_EQ(g.TotalTFsButt->text(), "TotalTFs=0");
    EXPECT_EQ(g.Filter2Butt->text(), "1.5-30Hz");
    EXPECT_EQ(g.TFsPerPageTxt->text(), "512");
    // No "Novice.txt": novice mode.
    EXPECT_EQ(g.AdvButt->text(), "Advanced");
    EXPECT_FALSE(ToolButtonVisible(g.ExtrasButt));
    for (QToolButton* b : {g.AvRefButt, g.Filter1Butt, g.DCbutt, g.ZeroButt, g.TimeDerivButt, g.StmxExtraButt})
        EXPECT_FALSE(b->text().isEmpty());
    EXPECT_EQ(g.StmxExtraButt->text(), "sTMXextra:0");
    // With no data loaded, the trace image is filled with the default white background.
    EXPECT_EQ(g.TraceBitmap.pixel(100, 100), qRgb(255, 255, 255));
}

TEST_F(SignalsWindow, SettingsAndUserModeAreReadAtCreation) {
    WriteTextFile(File("EEG.Info"), "255\r\n65280\r\n0\r\n0\r\nArial\r\n10\r\n1\r\n0\r\n0\r\n0\r\n100\r\n2\r\n2\r\n40\r\n");
    WriteTextFile(File("Novice.txt"), "0");
    Start();
    TEEGsignals& g = Signals();
    EXPECT_EQ(g.EEGColor, 255u);
    EXPECT_EQ(g.BackgroundColor, 0u);
    EXPECT_EQ(g.ImageFont.Family, "Arial");
    EXPECT_TRUE(g.ImageFont.Bold);
    EXPECT_EQ(g.FramesPerPage, 100);
    EXPECT_EQ(g.PenWidth, 2);
    EXPECT_EQ(g.Filter2Butt->text(), "2-40Hz");
    EXPECT_EQ(g.TFsPerPageTxt->text(), "100");
    // The button names the mode it switches to, so in advanced mode it reads Novice.
    EXPECT_EQ(g.AdvButt->text(), "Novice");
    EXPECT_TRUE(ToolButtonVisible(g.ExtrasButt));
    // Each click flips the mode and rewrites Novice.txt at once.
    g.AdvButtClick();
    EXPECT_EQ(ReadWholeFile(File("Novice.txt")), "1");
    EXPECT_EQ(g.AdvButt->text(), "Advanced");
    EXPECT_FALSE(ToolButtonVisible(g.StmxExtraButt));
    g.AdvButtClick();
    EXPECT_EQ(ReadWholeFile(File("Novice.txt")), "0");
}

TEST_F(SignalsWindow, EegPagesAndTheShortLastPage) {
    Start();
    WriteEegText(File("a.txt"), 1025, 2);
    // A trailing incomplete frame is dropped.
    WriteTextFile(File("a.txt"), ReadWholeFile(File("a.txt")) + " 7\r\n");
    LoadEeg(*this, File("a.txt"), 2);
    TEEGsignals& g = Signals();
    EXPECT_EQ(g.TotalFrames, 1025);
    EXPECT_EQ(g.PageCount, 3);
    EXPECT_EQ(g.LastPageFrames, 1);
    EXPECT_EQ(g.PageLab->text(), "Page: 1/3");
    EXPECT_EQ(g.TotalTFsButt->text(), "TotalTFs=1025");
    EXPECT_EQ(g.ScrollBarTime->maximum(), 3);
    // Two electrodes plus the eegGFP and maxEEG channels give 4 channels to show.
    EXPECT_EQ(g.NeShownTrackBar->maximum(), 4);
    EXPECT_EQ(g.NeShownTrackBar->value(), 4);
    EXPECT_EQ(g.Page.Rows, 512);
    EXPECT_EQ(g.Page.Cols, 2 + 54);
    // The values read back as the frame number plus electrode / 100, with 1025.01 for frame 1025
    // below, so page 1's largest is frame 512, electrode 2.
    EXPECT_FLOAT_EQ(g.SignalMax, 512.02f);
    EXPECT_EQ(ElectrodeLabels[1], "001");
    EXPECT_EQ(ElectrodeLabels[3], "eegGFP");
    EXPECT_EQ(ElectrodeLabels[4], "maxEEG");
    g.ScrollBarTimeScroll(3);
    EXPECT_EQ(g.PageLab->text(), "Page: 3/3");
    ASSERT_EQ(g.Page.Rows, 1);
    EXPECT_FLOAT_EQ(g.Page[1][1], 1025.01f);
    g.ScrollBarTimeScroll(2);
    // Page 2 starts at frame 513.
    EXPECT_FLOAT_EQ(g.Page[1][2], 513.02f);
    // Without a file the page bar goes back to 1.
    w->ClearEEGERPfile1Click();
    // With no file loaded, a scroll to page 2 puts the bar back on page 1.
    g.ScrollBarTime->setValue(2);
    g.ScrollBarTimeScroll(2);
    EXPECT_EQ(g.ScrollBarTime->value(), 1);
}

TEST_F(SignalsWindow, PageThreeOfASourceImageFile) {
    Start();
    TEEGsignals& g = Signals();
    g.FramesPerPage = 3;
    WriteStmx(File("s.stmx"), 8);
    w->SetDataTypeSourceTime();
    S().SamplingRateHz = 100;
    ASSERT_TRUE(w->OpenDataFile(File("s.stmx")));
    EXPECT_EQ(g.PageLab->text(), "Page: 1/3");
    const TMatrix& series = w->SliceViewer->Data.ImageSeries;
    // Voxel v of frame f holds f × 1000 + v, so page 1 starts at frame 1.
    EXPECT_EQ(series[1][1], 1001);  // page 1 from byte 0
    g.ScrollBarTimeScroll(3);
    // 8 frames at 3 a page give pages of 3, 3 and 2, and page 3 holds frames 7 and 8.
    ASSERT_EQ(series.Rows, 2);
    ASSERT_EQ(series.Cols, 6239);
    for (int f = 1; f <= 2; ++f)
        for (int v : {1, 2, 3000, 6239}) EXPECT_EQ(series[f][v], (6 + f) * 1000.0f + v) << f << " " << v;
    EXPECT_EQ(g.Page.Rows, 2);
    EXPECT_EQ(g.Page.Cols, 52);
    EXPECT_EQ(g.SignalMax, 1);
    // The summaries of the page, then the image at cursor 1 (frame 1 of page 3).
    ASSERT_GE(views.Calls.size(), 2u);
    EXPECT_EQ(views.Calls[views.Calls.size() - 2], "SliceViewer.ComputeSeriesSummaries");
    EXPECT_EQ(views.Calls.back(), "SliceViewer.ShowCurrentImage");
    EXPECT_EQ(w->SliceViewer->Data.CurrentImage.Count, 3 * 6239);
    EXPECT_EQ(w->SliceViewer->Data.CurrentImage[6239], 7000.0f + 6239);
}

// Black pixels of the trace image on row y between the columns x0 and x1.
int DarkPixels(const QImage& image, int y, int x0, int x1) {
    int n = 0;
    // The count is inclusive of both x0 and x1, and a pixel counts as dark when its gray level is
    // below 128.
    for (int x = x0; x <= x1; ++x) n += qGray(image.pixel(x, y)) < 128;
    return n;
}

TEST_F(SignalsWindow, TracesLieOnTheirBaselines) {
    Start();
    // Four electrodes, all 0 (a page maximum of 0 draws flat traces).
    WriteEegValues(File("z.txt"), std::vector<std::vector<float>>(20, std::vector<float>(4, 0.0f)));
    LoadEeg(*this, File("z.txt"), 4);
    TEEGsignals& g = Signals();
    g.NeShownTrackBar->setValue(5);
    // Five shown channels split the 430 pixels into the same rows as in SignalsTraces, with
    // baselines at 72, 143, 215 and 287.
    g.NeShownTrackBarScroll(5);  // four electrodes and the GFP channel
    const int xLast = FrameX(20, g.PixelsPerFrame, g.Margin);
    for (int y : {72, 143, 215, 287}) EXPECT_GE(DarkPixels(g.TraceBitmap, y, 51, xLast), xLast - 51) << y;
    // Rows one pixel off the baseline stay clear, so the flat traces are one pixel thick at the
    // default pen width.
    for (int y : {71, 73, 100, 300}) EXPECT_EQ(DarkPixels(g.TraceBitmap, y, 51, xLast), 0) << y;
    // Values that cannot be drawn break the trace: electrode 1 without values.
    for (int f = 1; f <= 20; ++f) g.Page[f][1] = std::numeric_limits<float>::quiet_NaN();
    g.Page[7][2] = std::numeric_limits<float>::infinity();
    g.Redraw();
    EXPECT_EQ(DarkPixels(g.TraceBitmap, 72, 51, xLast), 0);
    const int gap = FrameX(7, g.PixelsPerFrame, g.Margin);
    // The infinite value at frame 7 leaves no dark pixel at that frame's column, while the line is
    // still drawn a few pixels before it.
    EXPECT_EQ(DarkPixels(g.TraceBitmap, 143, gap, gap), 0);
    EXPECT_GT(DarkPixels(g.TraceBitmap, 143, 51, gap - 3), 0);
    // A page of one frame: a dot per channel.
    WriteEegValues(File("one.txt"), {{0, 0, 0, 0}});
    ASSERT_TRUE(w->OpenDataFile(File("one.txt")));
    EXPECT_EQ(g.Page.Rows, 1);
    const int y = TraceBaseline(1, TraceRowHeight(430, 6));
    // Dark pixels two rows above and below the baseline around x 50 show that the single frame is
    // drawn as a dot rather than a one-pixel line.
    EXPECT_GT(DarkPixels(g.TraceBitmap, y + 2, 48, 52), 0);
    EXPECT_GT(DarkPixels(g.TraceBitmap, y - 2, 48, 52), 0);
}

TEST_F(SignalsWindow, AppearanceCommandsAreSaved) {
    Start();
    TEEGsignals& g = Signals();
    // The pen cannot go below 1.
    g.PenMinusClick();
    EXPECT_EQ(g.PenWidth, 1);
    g.PenPlusClick();
    EXPECT_EQ(g.PenWidth, 2);
    EXPECT_EQ(SettingsLine(12), "2");
    // One colour answer is queued: the background click uses it, and the trace-colour click that
    // follows finds none, which acts as a cancel.
    ui.colorAnswers.push_back({true, 0x0000FF});
    g.BgrColClick();
    EXPECT_EQ(SettingsLine(3), "255");
    g.EEGcolClick();  // cancelled
    EXPECT_EQ(g.EEGColor, 0u);
    TFontChoice font;
    font.Family = "Courier New";
    font.Size = 12;
    font.Italic = true;
    font.Color = 0x123456;
    ui.fontAnswers.push_back({true, font});
    g.Font1Click();
    EXPECT_EQ(ui.fontChoices.back().Family, "MS Sans Serif");
    EXPECT_EQ(SettingsLine(4), std::to_string(0x123456));
    EXPECT_EQ(SettingsLine(5), "Courier New");
    EXPECT_EQ(SettingsLine(6), "12");
    EXPECT_EQ(SettingsLine(8), "1");
}

TEST_F(SignalsWindow, AmplitudeShownChannelsAndFramesPerPage) {
    Start();
    WriteEegText(File("a.txt"), 600, 3);
    LoadEeg(*this, File("a.txt"), 3);
    TEEGsignals& g = Signals();
    // The wheel counts over the trace image only, its edges included.
    const QRect image(g.Image->mapTo(&g, QPoint(0, 0)), g.Image->size());
    g.FormMouseWheel(120, image.center());
    EXPECT_FLOAT_EQ(g.AmplitudeFactor, 1.1f);
    // The bottom-right corner, just past the last pixel, still counts, while Image2 and one pixel
    // left of the image do not.
    g.FormMouseWheel(-120, QPoint(image.left() + image.width(), image.top() + image.height()));
    EXPECT_FLOAT_EQ(g.AmplitudeFactor, 1.0f);
    g.FormMouseWheel(120, g.Image2->mapTo(&g, QPoint(5, 5)));
    g.FormMouseWheel(120, QPoint(image.left() - 1, image.top()));
    EXPECT_FLOAT_EQ(g.AmplitudeFactor, 1.0f);
    g.VoltScale2Click(true);
    EXPECT_FLOAT_EQ(g.AmplitudeFactor, 3.1f);
    // Five channels, three shown: the first channel scrolls over 1..3.
    g.NeShownTrackBar->setValue(3);
    g.NeShownTrackBarScroll(3);
    EXPECT_EQ(g.ScrollBarElctrds->maximum(), 3);
    g.ScrollBarElctrdsScroll(3);
    EXPECT_EQ(g.FirstChannel, 3);
    g.NeShownTrackBar->setValue(4);
    // Showing 4 pulls the first channel back to 2, the last start that still fits 5 channels.
    g.NeShownTrackBarScroll(4);
    EXPECT_EQ(g.FirstChannel, 2);
    // "Adjust TFs/page": the whole 600-frame file on one page.
    g.AdjustTFsPerPageClick();
    EXPECT_EQ(g.FramesPerPage, 600);
    EXPECT_EQ(g.PageLab->text(), "Page: 1/1");
    EXPECT_EQ(g.AmplitudeFactor, 1);
    EXPECT_EQ(SettingsLine(11), "600");
    // Frames per page from the prompt.
    Type({"3"});
    g.TFsPerPageTxtClick();
    EXPECT_EQ(ui.prompts.back(), "Type in value|Number of time frames per page|600");
    EXPECT_EQ(g.FramesPerPage, 3);
    EXPECT_EQ(g.TFsPerPageTxt->text(), "3");
    EXPECT_EQ(g.PageLab->text(), "Page: 1/200");
    // A file of 2048 frames is not adjusted.
    WriteEegText(File("long.txt"), 2048, 3);
    ASSERT_TRUE(w->OpenDataFile(File("long.txt")));
    // At 2048 frames the adjustment leaves the frames per page unchanged.
    g.AdjustTFsPerPageClick();
    EXPECT_EQ(g.FramesPerPage, 3);
}

}  // namespace
