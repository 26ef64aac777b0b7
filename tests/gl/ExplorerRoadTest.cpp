// The explorer's main road with every real view, on a linked copy of the
// generated system folder (its settings start from the generated defaults):
// electrodes, their standardized matrix and a 700-frame EEG dropped on the
// main window, a click on the traces at a frame of each page, and the slice
// viewer's image checked against the converter's ".stmx" of the same EEG.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMimeData>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QUrl>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "AppUserInterface.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "ScalpShared.h"
#include "ScriptedUI.h"
#include "ShellWidgets.h"
#include "LayoutCheck.h"
#include "Screenshots.h"
#include "SurfFixtures.h"
#include "uEEG2Tmx15.h"
#include "uEEGsignals.h"
#include "uElectrodeFiles.h"
#include "uInitDir01.h"
#include "uScalpStuff.h"
#include "uSignalsPage.h"
#include "uSliceViewer.h"
#include "uSliceViewerData.h"
#include "uStructPM06.h"
#include "uTMs05.h"
#include "uTOMIRAexplorer.h"
#include "uViewFactory.h"

namespace {

constexpr int32_t kElectrodes = 21, kFrames = 700, kVoxels = 6239;

// 21 channels of 700 frames at 250 Hz: two rhythms with channel-dependent
// phases and a little deterministic noise, so that neighbouring frames give
// clearly different images.
void WriteRoadEeg(const std::string& name) {
    TTextWriter t(name);
    uint32_t seed = 12345;
    for (int32_t f = 0; f < kFrames; ++f) {
        for (int32_t e = 1; e <= kElectrodes; ++e) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (seed >> 8) / double(1u << 24) - 0.5;
            const double s = 2 * M_PI * f / 250.0;
            t.PutSci(20 * std::sin(10 * s + 0.3 * e) + 6 * std::sin(3 * s + std::pow(e, 1.3)) + 4 * noise);
        }
        t.EndLine();
    }
    t.Commit();
}

// Drops files from outside the program on the main window's work area, as a
// file manager's drag ends.
void DropOnMainWindow(TMainTOMIRAForm& w, const std::vector<std::string>& files) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f));
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.MdiArea->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.MdiArea->viewport(), &drop);
}

// The centre of the scroll bar's "next" arrow.
QPoint NextArrow(const QScrollBar& bar) {
    QStyleOptionSlider opt;
    opt.initFrom(&bar);
    opt.subControls = QStyle::SC_All;
    opt.orientation = bar.orientation();
    opt.minimum = bar.minimum();
    opt.maximum = bar.maximum();
    opt.sliderPosition = opt.sliderValue = bar.value();
    opt.singleStep = bar.singleStep();
    opt.pageStep = bar.pageStep();
    opt.upsideDown = bar.invertedAppearance();
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarAddLine, &bar).center();
}

struct ExplorerRoad : ::testing::Test {
    TScriptedUI ui;
    TLinkedSysDir sys;
    TTempDir out;
    std::string oldSys, oldExe;
    TImageViewFactory views;
    TMainTOMIRAForm* w = nullptr;

    void SetUp() override {
        if (!sys.Ready()) GTEST_SKIP() << "no generated system folder";
        oldSys = SysDir, oldExe = ExeDir;
        SysDir = ExeDir = sys.Path();
    }
    void TearDown() override {
        delete w;
        if (!oldSys.empty() || !oldExe.empty()) SysDir = oldSys, ExeDir = oldExe;
        ResetScalpShared();
    }
    // A left click on the traces at the column of frame f of the shown page.
    void ClickFrame(int32_t f) {
        TEEGsignals& g = *w->EEGsignals;
        const int32_t x = g.PixelOfFrame(f);
        ASSERT_EQ(g.FrameOfPixel(x), f);
        QTest::mouseClick(g.Image, Qt::LeftButton, Qt::NoModifier, QPoint(x, g.Image->height() / 2));
        QApplication::processEvents();
    }
    // The slice viewer's current image against frame `frame` (1-based) of
    // the converter's images, voxel by voxel, and their largest voxels.
    void ExpectImageOfFrame(const std::vector<float>& stmx, int32_t frame) {
        const TVector& image = w->SliceViewer->Data.CurrentImage;
        ASSERT_GE(image.Count, kVoxels);
        const float* want = &stmx[static_cast<size_t>(frame - 1) * kVoxels];
        int32_t beyond = 0, topWant = 1, topGot = 1;
        for (int32_t v = 1; v <= kVoxels; ++v) {
            const float got = image[v], ref = want[v - 1];
            if (!(std::fabs(got - ref) <= 1e-6f * std::fabs(ref))) ++beyond;
            if (ref > want[topWant - 1]) topWant = v;
            if (got > image[topGot]) topGot = v;
        }
        EXPECT_EQ(beyond, 0) << "voxels beyond a relative 1e-6 in frame " << frame;
        EXPECT_EQ(topGot, topWant) << "frame " << frame;
        EXPECT_GT(want[topWant - 1], 0.0f);
    }
};

}  // namespace

TEST_F(ExplorerRoad, DroppedFilesAndClickedFramesShowTheConvertersImages) {
    // The inputs: the template's 21 electrodes, their standardized matrix and
    // the EEG; the reference images by the converter.
    const std::string electrodes = sys.Path() + "QuibMNI-21-electrodes.sxyz";
    const std::string eeg = out.File("road.txt"), stmxFile = out.File("road.stmx");
    std::string matrix;
    {
        THeadlessProgress quiet;
        const std::vector<std::string> written = ComputeStandardizedInverse(
            electrodes, out.File("cap21.spinv"), quiet, 0, 1, true, false, false, false, false);
        ASSERT_EQ(written.size(), 1u);
        matrix = written[0];
        WriteRoadEeg(eeg);
        LoadEegTransfMatrix(matrix);
        bool stopped = false;
        const TEegConversion c = Eeg2Stmx(quiet, eeg, stmxFile, 0, 0, stopped);
        FreeEegTransfMatrix();
        ASSERT_TRUE(c.Written) << c.Notice;
        ASSERT_EQ(c.FramesWritten, kFrames);
    }
    const std::vector<float> stmx = ReadFloatFile(stmxFile);
    ASSERT_EQ(stmx.size(), size_t(kFrames) * kVoxels);

    // The explorer starts with its real views.
    InitExplorerUnits();
    w = CreateExplorerWindows(views);
    w->show();
    (void)QTest::qWaitForWindowExposed(w);
    w->FormActivate();
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    ASSERT_TRUE(dynamic_cast<TSliceViewerWindow*>(w->SliceViewer));
    EXPECT_TRUE(ui.messages.empty()) << ui.LastMessage();

    // One drop of the three files; the EEG asks for its sampling rate.
    ui.promptAnswers.push_back({true, "250"});
    DropOnMainWindow(*w, {electrodes, matrix, eeg});
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    EXPECT_EQ(ui.prompts, std::vector<std::string>{"Type in value|Define sampling rate (Hz)|0"});
    // The electrode file changes the electrode count (0 to 21): the shell
    // says what it cleared, even with nothing loaded yet.
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Cleared from memory: EEG/ERP, Crs, TM !\r\nNote that you must "
                                                    "reload them if you still want to use them."});
    ui.messages.clear();
    const TSession& s = w->Session;
    ASSERT_EQ(s.EEGFileName, eeg);
    EXPECT_EQ(s.ElectrodeFileName, electrodes);
    EXPECT_EQ(s.TMFileName, matrix);
    EXPECT_EQ(s.NumElectrodes, kElectrodes);
    EXPECT_EQ(s.SamplingRateHz, 250);

    // The signals window: 512 frames a page, the electrodes' own labels
    // drawn left of the traces.
    TEEGsignals& g = *w->EEGsignals;
    EXPECT_EQ(g.PageLab->text(), "Page: 1/2");
    EXPECT_EQ(g.TotalTFsButt->text(), "TotalTFs=700");
    ASSERT_EQ(g.Page.Rows, 512);
    const std::vector<TElectrodeLine> lines = ReadElectrodeLines(electrodes);
    ASSERT_EQ(lines.size(), size_t(kElectrodes));
    ASSERT_GE(g.NeShownTrackBar->value(), kElectrodes);
    ASSERT_EQ(g.FirstChannel, 1);
    const double rowH = TraceRowHeight(g.TraceBitmap.height(), g.NeShownTrackBar->value());
    const QRgb background = ColorOfRef(g.BackgroundColor).rgb() & 0xFFFFFF;
    for (int32_t c = 1; c <= kElectrodes; ++c) {
        const std::string name = ElectrodeName(lines[size_t(c - 1)]);
        EXPECT_EQ(ElectrodeLabels[c], name);
        // Some ink of the label beside its trace's baseline.
        const int32_t y = TraceBaseline(TraceRow(c, 1, kElectrodes), rowH);
        int ink = 0;
        for (int yy = y - int(rowH / 3); yy <= y + int(rowH / 3); ++yy)
            for (int x = 0; x < g.Margin - 2; ++x)
                if (Pixel(g.TraceBitmap, x, yy) != background) ++ink;
        EXPECT_GT(ink, 0) << "no label drawn for " << name;
    }

    // Cursor 1 by a click at frame 100's column; the slice viewer shows that
    // frame's image.
    ClickFrame(100);
    EXPECT_EQ(g.Mark1Frame, 100);
    EXPECT_EQ(g.Mark1Lab->text(), "Mark1=396ms (TF 100)");
    EXPECT_TRUE(g.Mark1Lab->isVisibleTo(&g));
    ExpectImageOfFrame(stmx, 100);

    // The scroll bar's next arrow shows page 2 (frames 513..700); frame 100
    // of that page is frame 612 of the file. Frames and times count within
    // the page.
    QTest::mouseClick(g.ScrollBarTime, Qt::LeftButton, Qt::NoModifier, NextArrow(*g.ScrollBarTime));
    QApplication::processEvents();
    EXPECT_EQ(g.PageLab->text(), "Page: 2/2");
    ASSERT_EQ(g.Page.Rows, kFrames - 512);
    ClickFrame(100);
    EXPECT_EQ(g.Mark1Frame, 100);
    EXPECT_EQ(g.Mark1Lab->text(), "Mark1=396ms (TF 100)");
    ExpectImageOfFrame(stmx, 612);
    EXPECT_TRUE(ui.messages.empty()) << ui.LastMessage();

    // The main window at the end of the road.
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    ExpectLaidOut(w, {1024, 700}, "explorer main window");
    SaveScreenshot(w, "explorer-road-main");
}
