// What the views show at the cursors: scalp values and source images of one
// frame, of a difference and of an interval; the animation; the source
// traces.
#include <QAction>
#include <QEventLoop>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QToolButton>

#include <algorithm>
#include <memory>

#include "ExplorerFixture.h"
#include "LayoutCheck.h"
#include "ScalpShared.h"
#include "ShellWidgets.h"
#include "WaitFor.h"
#include "uProgressForm1.h"
#include "uScalpStuff.h"
#include "uStructPM06.h"

namespace {

struct Maps : ExplorerFixture {
    TEEGsignals& g() { return Signals(); }
    // Cursor 1 on frame f1; cursor 2 on f2 when given.
    void Cursors(int f1, int f2 = 0) {
        g().ImageMouseDown(g().PixelOfFrame(f1), ssLeft);
        if (f2 > 0) g().ImageMouseDown(g().PixelOfFrame(f2), ssCtrl | ssLeft);
        ASSERT_EQ(g().Mark1Frame, f1);
        ASSERT_EQ(g().Mark2Frame, f2);
    }
    void LoadEeg(int frames) {
        Start();
        WriteEegText(File("m.txt"), frames, 3);
        S().NumElectrodes = 3;
        S().SamplingRateHz = 100;
        ASSERT_TRUE(w->OpenDataFile(File("m.txt")));
    }
    void LoadStmx(int frames) {
        Start();
        WriteStmx(File("s.stmx"), frames);
        w->SetDataTypeSourceTime();
        S().SamplingRateHz = 100;
        ASSERT_TRUE(w->OpenDataFile(File("s.stmx")));
    }
};

TEST_F(Maps, EegMapsOfOneFrameADifferenceAndAnInterval) {
    LoadEeg(20);
    views.Calls.clear();
    Cursors(5);
    // value(f, e) = f + e / 100.
    EXPECT_FLOAT_EQ(ElectrodeValues[2], 5.02f);
    EXPECT_EQ(views.Calls, (std::vector<std::string>{"SliceViewer.ShowSeriesFrame(5)",
                                                     "EEGColorScale.SetScaleMax(5.03)", "TwoDsurf.InterpolateScalp"}));
    views.Calls.clear();
    g().ImageMouseDown(g().PixelOfFrame(10), ssLeft);
    g().ImageMouseDown(g().PixelOfFrame(4), ssCtrl | ssLeft);
    EXPECT_FLOAT_EQ(ElectrodeValues[1], 6.0f);  // row 10 minus row 4
    EXPECT_FLOAT_EQ(ElectrodeValues[3], 6.0f);
    EXPECT_EQ(views.CallsOf("SliceViewer.ComputeImageFromScalp").size(), 1u);
    for (TImageViewForm* v : std::initializer_list<TImageViewForm*>{w->ThreeDsurf1, w->ThreeDsurf2, w->TwoDsurf,
                                                                     w->AllAxialSlices, w->SliceViewer}) {
        EXPECT_EQ(v->DeltaVlab->text(), "Difference scalp map");
        EXPECT_TRUE(ToolButtonVisible(v->DeltaVlab));
    }
    // With a fixed scalp scale the maximum is left alone.
    w->EEGColorScale->FixedMaxChk->setChecked(true);
    views.Calls.clear();
    g().ImageMouseDown(g().PixelOfFrame(3), ssLeft);
    views.Calls.clear();
    g().ImageMouseDown(g().PixelOfFrame(6), ssShift | ssLeft);
    ASSERT_EQ(g().IntervalMode, 1);
    EXPECT_FLOAT_EQ(ElectrodeValues[1], 4.5f + 0.01f);  // mean of frames 3..6
    EXPECT_EQ(w->SliceViewer->DeltaVlab->text(), "Average scalp map");
    EXPECT_TRUE(views.CallsOf("EEGColorScale.SetScaleMax").empty());
}

TEST_F(Maps, AnIntervalOfOneFrameIsThatFrame) {
    LoadStmx(1);
    g().SetCursors(2);
    ASSERT_EQ(g().IntervalMode, 1);
    const TVector& image = w->SliceViewer->Data.CurrentImage;
    EXPECT_EQ(image[1], 1001);
    EXPECT_EQ(image[6239], 7239);
    EXPECT_EQ(w->SliceViewer->DeltaVlab->text(), "Average TOMIRA");
}

TEST_F(Maps, SourceImageDifferencesAndCrossSpectrumCaptions) {
    LoadStmx(6);
    Cursors(6, 2);
    const TVector& image = w->SliceViewer->Data.CurrentImage;
    EXPECT_EQ(image[1], 4000);
    EXPECT_EQ(image[6239], 4000);
    EXPECT_EQ(w->TwoDsurf->DeltaVlab->text(), "Difference TOMIRA");

    WriteCrss(File("c.crss"), 3, 5);
    Answer({true});
    ASSERT_TRUE(w->OpenDataFile(File("c.crss")));
    Cursors(5, 1);
    EXPECT_EQ(w->SliceViewer->DeltaVlab->text(), "Difference TOMIRA");
    EXPECT_EQ(w->TwoDsurf->DeltaVlab->text(), "Difference scalp map");
}

TEST_F(Maps, AnimationFromFrame10To4SavingPicturesStoppedAfterTwoFrames) {
    LoadEeg(20);
    Cursors(10, 4);
    TEEGsignals& s = g();
    ASSERT_TRUE(ToolButtonVisible(s.AnimationButt));
    Answer({true});
    ui.saveFileAnswers.push_back({true, File("run.bmp")});
    views.Calls.clear();
    s.AnimationButtClick();
    EXPECT_EQ(ui.questions.back(), "Save all images?");
    EXPECT_EQ(ui.fileChoices.back().Title, "Save image files");
    EXPECT_EQ(ui.fileChoices.back().DefaultExt, "bmp");
    EXPECT_EQ(s.AnimationButt->text(), "Stop animation");
    EXPECT_TRUE(s.AnimationTimer->isActive());
    EXPECT_EQ(views.CallsOf("ThreeDsurf1.StopSpinClick").size(), 1u);
    EXPECT_EQ(views.CallsOf("ThreeDsurf2.StopSpinClick").size(), 1u);
    EXPECT_EQ(w->AllAxialSlices->DeltaVlab->text(), "Animating");

    // One frame a tick, each saved under its own base name.
    std::vector<std::string> bases;
    views.Calls.clear();
    s.AnimationTimerTimer();
    bases.push_back(S().AutoSaveBase);
    EXPECT_EQ(s.Mark1Frame, 10);
    EXPECT_EQ(s.Mark2X, 0);
    EXPECT_FLOAT_EQ(ElectrodeValues[1], 10.01f);
    s.AnimationTimerTimer();
    bases.push_back(S().AutoSaveBase);
    EXPECT_EQ(s.Mark1Frame, 9);
    EXPECT_EQ(bases, (std::vector<std::string>{File("run010"), File("run009")}));
    EXPECT_EQ(views.CallsOf("SliceViewer.ComputeImageFromScalp").size(), 2u);

    // Stop: the cursors come back, with their difference maps.
    ui.messages.clear();
    s.AnimationButtClick();
    EXPECT_FALSE(s.AnimationTimer->isActive());
    EXPECT_EQ(s.AnimationButt->text(), "Animation");
    EXPECT_EQ(S().AutoSaveBase, "");
    EXPECT_EQ(s.Mark1Frame, 10);
    EXPECT_EQ(s.Mark2Frame, 4);
    EXPECT_EQ(s.Mark2X, s.PixelOfFrame(4));
    EXPECT_FLOAT_EQ(ElectrodeValues[1], 6.0f);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Animation finished"});

    // Without saving, the run ends by itself on frame 4.
    Answer({false});
    s.AnimationButtClick();
    std::vector<int> shown;
    while (s.AnimationTimer->isActive()) {
        s.AnimationTimerTimer();
        if (s.AnimationTimer->isActive()) shown.push_back(s.Mark1Frame);
        EXPECT_EQ(S().AutoSaveBase, "");
    }
    EXPECT_EQ(shown, (std::vector<int>{10, 9, 8, 7, 6, 5}));
    EXPECT_EQ(s.Mark1Frame, 10);
    EXPECT_EQ(s.Mark2Frame, 4);

    // A page change first stops a running animation and restores its cursors.
    Answer({false});
    s.AnimationButtClick();
    s.AnimationTimerTimer();
    s.AnimationTimerTimer();
    s.ResetSignals();
    EXPECT_FALSE(s.AnimationTimer->isActive());
    EXPECT_EQ(s.AnimationButt->text(), "Animation");
}

TEST_F(Maps, AFilterToggledDuringARunKeepsStopAnimationWhichStopsIt) {
    LoadEeg(20);
    Cursors(10, 4);
    TEEGsignals& s = g();
    s.show();
    Answer({false});
    s.AnimationButt->click();
    s.AnimationTimerTimer();
    s.AnimationTimerTimer();
    ASSERT_EQ(s.Mark1Frame, 9);
    // Toggling the filter reprocesses the page and updates the maps.
    views.Calls.clear();
    s.Filter1Butt->click();
    ASSERT_EQ(s.FilterState, TFilterState::On);
    EXPECT_EQ(views.CallsOf("SliceViewer.ComputeImageFromScalp").size(), 1u) << "the run's frame is mapped";
    EXPECT_TRUE(ToolButtonVisible(s.AnimationButt));
    EXPECT_EQ(s.AnimationButt->text(), "Stop animation");
    EXPECT_EQ(w->SliceViewer->DeltaVlab->text(), "Animating");
    EXPECT_TRUE(ToolButtonVisible(w->SliceViewer->DeltaVlab));
    // The shown button stops the run: both cursors come back.
    ui.messages.clear();
    QTest::mouseClick(s.AnimationButt, Qt::LeftButton);
    EXPECT_FALSE(s.AnimationRunning());
    EXPECT_EQ(s.AnimationButt->text(), "Animation");
    EXPECT_EQ(s.Mark1Frame, 10);
    EXPECT_EQ(s.Mark2Frame, 4);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Animation finished"});
}

TEST_F(Maps, ClearCursorsDuringARunEndsItWhereItIs) {
    LoadEeg(20);
    TEEGsignals& s = g();
    QAction* clear = s.CursorsPopUp->findChild<QAction*>("Clearcursors3");
    clear->trigger();
    const QImage noCursors = s.TraceBitmap.copy();
    Cursors(10, 4);
    Answer({false});
    s.AnimationButt->click();
    s.AnimationTimerTimer();
    s.AnimationTimerTimer();
    ui.messages.clear();
    clear->trigger();
    EXPECT_FALSE(s.AnimationRunning());
    EXPECT_EQ(s.AnimationButt->text(), "Animation");
    EXPECT_EQ(s.Mark1X, 0);
    EXPECT_EQ(s.Mark2X, 0);
    EXPECT_EQ(s.Mark1Frame, 0);
    EXPECT_EQ(s.Mark2Frame, 0);
    EXPECT_TRUE(ui.messages.empty()) << ui.LastMessage();
    EXPECT_FALSE(ToolButtonVisible(w->SliceViewer->DeltaVlab)) << "no \"Animating\" left";
    // No cursor line is left in the traces (none in column 0 either), and no
    // further tick can draw one.
    EXPECT_FALSE(s.AnimationTimer->isActive());
    RunPostedEvents();
    EXPECT_TRUE(s.TraceBitmap == noCursors);
}

TEST_F(Maps, FiftySourceTracesAtMostAndTheNearestVoxel) {
    LoadStmx(3);
    TEEGsignals& s = g();
    TSliceViewerData& d = w->SliceViewer->Data;
    d.PageMax = 2;  // the stand-in leaves the page maxima to the test
    // Above a missing voxel of the partial top layer: three voxels 5 mm
    // away; the one listed first wins.
    int expected = 0;
    for (int v = 1; v <= 6239 && !expected; ++v) {
        const TSynthVoxel sv = SynthVoxel(v);
        if (sv.x == -50 && sv.y == -45 && sv.z == 20) expected = v;
    }
    views.Calls.clear();
    s.AddSourceSignal(-50, -45, 25);
    EXPECT_EQ(s.SourceSignalCount, 1);
    EXPECT_EQ(s.SourceSignalVoxels[1], expected);
    EXPECT_EQ(d.CursorMm[0], -50);
    EXPECT_EQ(d.CursorMm[2], 20);
    EXPECT_EQ(views.Calls, (std::vector<std::string>{"SliceViewer.CursorToGridIndex", "SliceViewer.DrawSlices",
                                                     "SliceViewer.SyncCursorUpDowns"}));
    EXPECT_EQ(ElectrodeLabels[3], "(-50,-45,20)");
    EXPECT_EQ(s.Page[2][3], (2000.0f + expected) / 2);  // series / PageMax * SignalMax (1)
    EXPECT_EQ(s.NeShownTrackBar->maximum(), 3);
    EXPECT_TRUE(ToolButtonVisible(s.ClearTomirasButt));

    for (int q = 2; q <= 50; ++q) s.AddSourceSignal(-70 + 5 * (q % 29), -100, -5);
    EXPECT_EQ(s.SourceSignalCount, 50);
    EXPECT_TRUE(ui.messages.empty());
    s.AddSourceSignal(0, 0, 0);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Too many TOMIRA signals"});
    EXPECT_EQ(s.SourceSignalCount, 50);
    EXPECT_EQ(s.NeShownTrackBar->maximum(), 52);
}

TEST_F(Maps, ClearingTheFirstLastAndAllTraces) {
    LoadStmx(3);
    TEEGsignals& s = g();
    w->SliceViewer->Data.PageMax = 1;
    s.AddSourceSignal(-70, -100, -5);  // voxel 1
    s.AddSourceSignal(-65, -100, -5);  // voxel 2
    s.AddSourceSignal(-60, -100, -5);  // voxel 3
    s.ClearfirstTOMIRAsignal1Click();
    EXPECT_EQ(s.SourceSignalCount, 2);
    EXPECT_EQ(s.SourceSignalVoxels[1], 2);
    EXPECT_EQ(ElectrodeLabels[3], "(-65,-100,-5)");
    EXPECT_EQ(ElectrodeLabels[4], "(-60,-100,-5)");
    EXPECT_EQ(s.Page[1][3], 1002);
    EXPECT_EQ(s.NeShownTrackBar->maximum(), 2);  // the traces hidden again
    // A page change keeps them, refilled from their voxels.
    s.LoadStmxPage(1);
    EXPECT_EQ(s.Page[3][4], 3003);
    s.ClearlastTOMIRAsignal1Click();
    EXPECT_EQ(s.SourceSignalCount, 1);
    s.ClearallTOMIRAsignals1Click();
    EXPECT_EQ(s.SourceSignalCount, 0);
    EXPECT_FALSE(ToolButtonVisible(s.ClearTomirasButt));
    SetToolButtonVisible(s.ClearTomirasButt, true);
    s.ClearlastTOMIRAsignal1Click();
    EXPECT_EQ(s.SourceSignalCount, 0);
    EXPECT_FALSE(ToolButtonVisible(s.ClearTomirasButt));
}

// The explorer with the real slice viewer (the surfaces as stand-ins), so
// that a page with a matrix recomputes its image series under the progress
// window, which runs the event queue at every step.
struct AnimationWithMatrix : ::testing::Test {
    TScriptedUI ui;
    TSynthSysDir sys;
    TViewsWithSurfaceStandIns views;
    std::unique_ptr<TMainTOMIRAForm> w;

    void SetUp() override {
        sys.Install();
        LoadAtlasTable();
        LinkSynthT2Volume(sys.Path());
    }
    void TearDown() override {
        w.reset();
        ResetScalpShared();
    }
    std::string File(const std::string& name) const { return sys.File(name); }
    // The window shown with electrodes, their matrix and a 300-frame ERP at
    // 250 Hz.
    void OpenMatrixAndErp() {
        w.reset(CreateExplorerWindows(views));
        w->FormActivate();
        w->show();
        QCoreApplication::processEvents();
        WriteSxyz(File("my32.sxyz"), 32);
        WriteSpinv(File("my32.spinv"), 6239, 32);
        WriteEegText(File("erp.txt"), 300, 32);
        ui.promptAnswers.push_back({true, "250"});
        ASSERT_TRUE(w->OpenDataFile(File("my32.sxyz")));
        ASSERT_TRUE(w->OpenDataFile(File("my32.spinv")));
        ASSERT_TRUE(w->OpenDataFile(File("erp.txt")));
        ASSERT_EQ(w->EEGsignals->Page.Rows, 300);
    }
    size_t ScalpMapsDrawn() const {
        const TCallLog& calls = views.StandInCalls();
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), "TwoDsurf.InterpolateScalp"));
    }
};

// Runs the event loop (the animation's timer) until `done` holds after a
// tick; false when it does not within the limit.
template <class Done>
bool RunTicksUntil(TEEGsignals& s, Done done) {
    QEventLoop loop;
    QObject context;
    bool reached = false;
    QObject::connect(s.AnimationTimer, &QTimer::timeout, &context, [&] {
        if (done()) {
            reached = true;
            loop.quit();
        }
    });
    QTimer::singleShot(kWaitLimit, &loop, &QEventLoop::quit);
    loop.exec();
    return reached;
}

TEST_F(AnimationWithMatrix, AFilterToggledDuringARunPausesItUntilTheSeriesIsRecomputed) {
    ASSERT_NO_FATAL_FAILURE(OpenMatrixAndErp());
    TEEGsignals& s = *w->EEGsignals;
    s.CursorsPopUp->findChild<QAction*>("StartEndCursor1")->trigger();
    ASSERT_EQ(s.Mark1Frame, 1);
    ASSERT_EQ(s.Mark2Frame, 300);

    ui.answers.push_back(false);  // no pictures saved
    QTest::mouseClick(s.AnimationButt, Qt::LeftButton);
    ASSERT_TRUE(RunTicksUntil(s, [&] { return s.Mark1Frame >= 5; }));
    const int frameAtToggle = s.Mark1Frame;
    ui.messages.clear();

    // What the run does at each step of the recompute. A step takes longer
    // than the timer's interval, as a step of a large page does.
    struct TStep {
        int Frame;
        size_t Messages, ScalpMaps;
    };
    std::vector<TStep> steps;
    const size_t scalpMapsBefore = ScalpMapsDrawn();
    QObject probe;
    QObject::connect(PrgForm()->Gauge1, &QProgressBar::valueChanged, &probe, [&] {
        QThread::msleep(2);
        steps.push_back({s.Mark1Frame, ui.messages.size(), ScalpMapsDrawn()});
    });
    ASSERT_TRUE(ToolButtonVisible(s.Filter1Butt));
    QTest::mouseClick(s.Filter1Butt, Qt::LeftButton);
    QObject::disconnect(PrgForm()->Gauge1, nullptr, &probe, nullptr);
    ASSERT_EQ(s.FilterState, TFilterState::On);
    ASSERT_GE(steps.size(), 300u) << "the series was recomputed under the progress window";
    // The run is paused: no frame further, no map from a series half
    // computed, no message.
    const auto moved = std::find_if(steps.begin(), steps.end(), [&](const TStep& st) {
        return st.Frame != frameAtToggle || st.ScalpMaps != scalpMapsBefore || st.Messages != 0;
    });
    if (moved != steps.end())
        ADD_FAILURE() << "at step " << (moved - steps.begin() + 1) << " of " << steps.size() << ": frame "
                      << moved->Frame << " (" << frameAtToggle << " at the toggle), "
                      << moved->ScalpMaps - scalpMapsBefore << " scalp map(s) drawn, " << moved->Messages
                      << " message(s); at the last step frame " << steps.back().Frame << ", messages: "
                      << ui.LastMessage();

    // After the job the run goes on, its frame mapped from the filtered page.
    EXPECT_EQ(s.AnimationButt->text().toStdString(), "Stop animation");
    EXPECT_TRUE(ToolButtonVisible(s.AnimationButt));
    EXPECT_TRUE(s.AnimationButt->isEnabled());
    EXPECT_TRUE(ui.messages.empty()) << ui.LastMessage();
    ASSERT_TRUE(s.AnimationRunning());
    const std::vector<float> mapped(ElectrodeValues.Items, ElectrodeValues.Items + 32);
    const std::vector<float> filtered(s.Page.Row(frameAtToggle), s.Page.Row(frameAtToggle) + 32);
    EXPECT_EQ(mapped, filtered);
    SaveScreenshot(w->EEGsignals, "explorer-signals-animation-after-recompute");
    EXPECT_EQ(LayoutFaults(w->EEGsignals, "signals window"), std::vector<std::string>{});
    ASSERT_TRUE(RunTicksUntil(s, [&] { return s.Mark1Frame != frameAtToggle; }));
    EXPECT_EQ(s.Mark1Frame, frameAtToggle + 1);

    // The shown button stops it: both cursors come back.
    QTest::mouseClick(s.AnimationButt, Qt::LeftButton);
    EXPECT_FALSE(s.AnimationRunning());
    EXPECT_EQ(s.AnimationButt->text(), "Animation");
    EXPECT_EQ(s.Mark1Frame, 1);
    EXPECT_EQ(s.Mark2Frame, 300);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Animation finished"});
}

// The recompute is a job: a close of the main window during it, from the
// window manager or the program, is refused without a question.
TEST_F(AnimationWithMatrix, TheMainWindowStaysWhenClosedDuringARecompute) {
    ASSERT_NO_FATAL_FAILURE(OpenMatrixAndErp());
    TEEGsignals& s = *w->EEGsignals;
    ui.answers = {true, true};  // a close question, were one asked, answered Yes
    bool closed = false, shownAfterClose = false;
    QObject probe;
    QObject::connect(PrgForm()->Gauge1, &QProgressBar::valueChanged, &probe, [&] {
        if (closed || PrgForm()->Position() < 10) return;
        closed = true;
        w->windowHandle()->close();  // the window manager's close (title bar, Alt+F4)
        w->close();                  // the program's own (File > Exit)
        shownAfterClose = w->isVisible();
    });
    QTest::mouseClick(s.Filter1Butt, Qt::LeftButton);
    QObject::disconnect(PrgForm()->Gauge1, nullptr, &probe, nullptr);
    ASSERT_TRUE(closed);
    EXPECT_TRUE(shownAfterClose);
    EXPECT_TRUE(ui.questions.empty()) << ::testing::PrintToString(ui.questions);
    EXPECT_EQ(s.FilterState, TFilterState::On);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isEnabled());
    // Afterwards a close asks as before.
    ui.answers = {false};
    w->windowHandle()->close();
    EXPECT_EQ(ui.questions.size(), 1u);
    EXPECT_TRUE(w->isVisible());
}

}  // namespace
