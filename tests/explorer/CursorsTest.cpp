// The signals window's cursors: pixels and frames, the mouse commands with
// their modifier sets, the menu commands, stepping and auto-repeat, keys,
// labels and the read-out.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include "ExplorerFixture.h"
#include "ShellWidgets.h"
#include "uPopUpTal.h"
#include "uSignalsPage.h"

namespace {

struct Cursors : ExplorerFixture {
    // An EEG text of `frames` frames and 2 electrodes at 1000 Hz, loaded.
    void Load(int frames, const std::string& name = "c.txt", int perPage = 512) {
        Start();
        Signals().FramesPerPage = perPage;
        Signals().PixelsPerFrame = 690.0f / perPage;
        WriteEegText(File(name), frames, 2);
        S().NumElectrodes = 2;
        S().SamplingRateHz = 1000;
        ASSERT_TRUE(w->OpenDataFile(File(name)));
    }
    TEEGsignals& g() { return Signals(); }
    void Click(int x, TShiftState shift) { g().ImageMouseDown(x, shift); }
    // Whether column x of the trace picture is drawn inverted (row 4 lies
    // above every trace, white unless inverted).
    bool Inverted(int x) { return g().TraceBitmap.pixel(x, 4) == qRgb(0, 0, 0); }
};

TEST_F(Cursors, PixelsAndFramesRoundHalfToEvenAndClampToThePage) {
    Load(512);
    TEEGsignals& s = g();
    s.PixelsPerFrame = 1.35f;
    Click(60, ssLeft);
    // The line stays at the clicked column; its frame is Round(10 / 1.35 + 1).
    EXPECT_EQ(s.Mark1X, 60);
    EXPECT_EQ(s.Mark1Frame, 8);
    EXPECT_EQ(s.Mark1Lab->text(), "Mark1=7ms (TF 8)");
    EXPECT_TRUE(Inverted(60));
    EXPECT_EQ(S().MarkLabel, "[c ; 7ms]");
    s.CursorStep = 1;
    s.MoveMarksRight();
    EXPECT_EQ(s.Mark1Frame, 9);
    EXPECT_EQ(s.Mark1X, 61);  // Round(8 * 1.35 + 50)
    EXPECT_FALSE(Inverted(60));
    EXPECT_TRUE(Inverted(61));
    // Every frame's column gives the frame back.
    for (int f = 1; f <= 512; ++f) EXPECT_EQ(s.FrameOfPixel(s.PixelOfFrame(f)), f) << f;
    EXPECT_EQ(s.FrameOfPixel(100000), 512);
    EXPECT_EQ(s.FrameOfPixel(0), 1);
    // Ties go to the even frame: x = 50 + 1.5 * 1.35 lies half-way.
    s.PixelsPerFrame = 2;
    EXPECT_EQ(s.FrameOfPixel(51), 2);  // 1.5 -> 2
    EXPECT_EQ(s.FrameOfPixel(53), 2);  // 2.5 -> 2
}

TEST_F(Cursors, TheMouseCommandsByTheirWholeModifierSets) {
    Load(600);
    TEEGsignals& s = g();
    const int xLast = s.LastFramePixel();
    Click(100, ssLeft);
    EXPECT_EQ(s.Mark1X, 100);
    EXPECT_EQ(s.Mark2X, 0);
    EXPECT_FALSE(ToolButtonVisible(s.AnimationButt));

    // Ctrl adds a second cursor: the difference maps.
    Click(200, ssCtrl | ssLeft);
    EXPECT_EQ(s.Mark2X, 200);
    EXPECT_TRUE(Inverted(100));
    EXPECT_TRUE(Inverted(200));
    EXPECT_TRUE(ToolButtonVisible(s.AnimationButt));
    EXPECT_EQ(w->SliceViewer->DeltaVlab->text(), "Difference scalp map");
    EXPECT_TRUE(ToolButtonVisible(w->TwoDsurf->DeltaVlab));
    EXPECT_TRUE(s.Mark2Lab->isVisibleTo(&s));

    // Ctrl on cursor 1 while cursor 2 exists: cursor 2 becomes cursor 1.
    Click(100, ssCtrl | ssLeft);
    EXPECT_EQ(s.Mark1X, 200);
    EXPECT_EQ(s.Mark2X, 0);
    EXPECT_EQ(s.Mark1Frame, s.FrameOfPixel(200));
    EXPECT_FALSE(Inverted(100));
    EXPECT_TRUE(Inverted(200));
    EXPECT_FALSE(ToolButtonVisible(w->SliceViewer->DeltaVlab));

    // A set of modifiers that no command has does nothing.
    Click(300, ssCtrl | ssShift | ssLeft);
    Click(300, ssRight);
    EXPECT_EQ(s.Mark1X, 200);
    EXPECT_EQ(s.Mark2X, 0);

    // Ctrl on the only cursor removes it: no cursor, the views zeroed.
    views.Calls.clear();
    Click(200, ssCtrl | ssLeft);
    EXPECT_EQ(s.Mark1X, 0);
    EXPECT_EQ(s.Mark1Frame, 0);
    EXPECT_FALSE(Inverted(200));
    EXPECT_EQ(views.CallsOf("SliceViewer.Voxel0ButtClick").size(), 1u);

    // Two Shift clicks make an interval: the band between is inverted.
    Click(100, ssShift | ssLeft);
    Click(150, ssShift | ssLeft);
    EXPECT_EQ(s.IntervalMode, 1);
    for (int x : {100, 101, 125, 149, 150}) EXPECT_TRUE(Inverted(x)) << x;
    EXPECT_FALSE(Inverted(151));
    EXPECT_EQ(w->ThreeDsurf1->DeltaVlab->text(), "Average scalp map");
    EXPECT_FALSE(ToolButtonVisible(s.AnimationButt));
    // A plain click removes the interval and cursor 2.
    Click(120, ssLeft);
    EXPECT_EQ(s.IntervalMode, 0);
    EXPECT_EQ(s.Mark2X, 0);
    for (int x : {100, 101, 125, 150}) EXPECT_FALSE(Inverted(x)) << x;
    EXPECT_TRUE(Inverted(120));
    // A Shift click one pixel next to cursor 1: two cursors, no interval.
    Click(121, ssShift | ssLeft);
    EXPECT_EQ(s.IntervalMode, 0);
    EXPECT_EQ(s.Mark1X, 120);
    EXPECT_EQ(s.Mark2X, 121);

    // Alt shows the read-out and moves no cursor.
    Click(300, ssAlt | ssLeft);
    EXPECT_TRUE(PopUpTal->isVisible());
    EXPECT_EQ(s.Mark1X, 120);
    s.ImageMouseUp();
    EXPECT_FALSE(PopUpTal->isVisible());

    // Outside the frames: every cursor goes.
    Click(xLast + 1, ssLeft);
    EXPECT_EQ(s.Mark1X, 0);
    EXPECT_EQ(s.Mark2X, 0);
    EXPECT_FALSE(Inverted(120));
    EXPECT_FALSE(Inverted(121));
    EXPECT_TRUE(S().MarkLabel.empty());
}

TEST_F(Cursors, MenuCommandsAndAOneFramePage) {
    Load(257, "c.txt", 256);
    TEEGsignals& s = g();
    s.SetCursors(1);
    EXPECT_EQ(s.Mark1Frame, 1);
    EXPECT_EQ(s.Mark2Frame, 256);
    EXPECT_EQ(s.Mark2X, 737);
    EXPECT_TRUE(Inverted(s.Mark2X));
    EXPECT_FALSE(Inverted(s.Mark2X - 1));
    s.SetCursors(2);
    EXPECT_EQ(s.IntervalMode, 1);
    EXPECT_TRUE(Inverted(s.Mark2X - 1));
    s.SetCursors(0);
    EXPECT_EQ(s.Mark1X, 0);
    for (int x = 50; x < 740; x += 37) EXPECT_FALSE(Inverted(x)) << x;
    s.SetCursors(3);
    EXPECT_EQ(s.Mark1Frame, 1);
    EXPECT_EQ(s.Mark2Frame, 0);

    // The short last page of one frame (cursor 1 kept on frame 1): both
    // cursors on one column, no line.
    s.ScrollBarTimeScroll(2);
    ASSERT_EQ(s.Page.Rows, 1);
    EXPECT_EQ(s.Mark1Frame, 1);
    EXPECT_TRUE(Inverted(s.Mark1X));
    s.SetCursors(1);
    EXPECT_EQ(s.Mark1X, s.Mark2X);
    EXPECT_FALSE(Inverted(s.Mark1X));
}

TEST_F(Cursors, SteppingStopsAtThePageEndsAndRepeatsAfter300ms) {
    Load(40);
    TEEGsignals& s = g();
    uint32_t now = 1000;
    s.TickCount = [&now] { return now; };
    s.SetCursors(1);  // frames 1 and 40 (the page's last)
    s.CursorStep = 1;
    s.StepCursorRight();
    EXPECT_EQ(s.Mark1Frame, 1);
    EXPECT_EQ(s.Mark2Frame, 40);
    EXPECT_TRUE(s.TimerRightCursor->isActive());
    s.R1buttMouseUp();
    EXPECT_FALSE(s.TimerRightCursor->isActive());
    s.StepCursorLeft();
    EXPECT_EQ(s.Mark1Frame, 1);  // cursor 1 is on the first frame

    s.SetCursors(3);
    s.R1buttMouseDown(ssShift | ssLeft);  // ten frames a step
    EXPECT_EQ(s.Mark1Frame, 11);
    EXPECT_EQ(s.RightRepeatStart, 1000u);
    now = 1299;
    s.TimerRightCursorTimer();
    EXPECT_EQ(s.Mark1Frame, 11);
    now = 1300;
    s.TimerRightCursorTimer();
    EXPECT_EQ(s.Mark1Frame, 21);
    s.R1buttMouseUp();
    s.L1buttMouseDown(ssLeft);
    EXPECT_EQ(s.Mark1Frame, 20);
    EXPECT_EQ(s.CursorStep, 1);
    EXPECT_TRUE(s.TimerLeftCursor->isActive());
    // The repeat ends with the window's keyboard focus, and with a reset.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(s.ScrollBarTime, &out);
    EXPECT_FALSE(s.TimerLeftCursor->isActive());
    s.StepCursorRight();
    EXPECT_TRUE(s.TimerRightCursor->isActive());
    s.ResetSignals();
    EXPECT_FALSE(s.TimerRightCursor->isActive());
}

TEST_F(Cursors, AltArrowsThroughTheWindowAndItsScrollBars) {
    Load(40);
    TEEGsignals& s = g();
    for (QWidget* target : {static_cast<QWidget*>(&s), static_cast<QWidget*>(s.ScrollBarTime),
                            static_cast<QWidget*>(s.NeShownTrackBar)}) {
        const int before = s.Mark1Frame;
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::AltModifier);
        QApplication::sendEvent(target, &right);
        EXPECT_EQ(s.Mark1Frame, before + 1);
        EXPECT_TRUE(s.TimerRightCursor->isActive());
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::AltModifier);
        QApplication::sendEvent(target, &release);
        EXPECT_FALSE(s.TimerRightCursor->isActive());
    }
    // Without Alt the keys are not the cursors'.
    const int before = s.Mark1Frame;
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(s.ScrollBarElctrds, &plain);
    EXPECT_EQ(s.Mark1Frame, before);
    const float amplitude = s.AmplitudeFactor;
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::AltModifier);
    QApplication::sendEvent(&s, &up);
    EXPECT_FLOAT_EQ(s.AmplitudeFactor, amplitude * 1.1f);
}

TEST_F(Cursors, LabelsAndTheReadOut) {
    Load(10, "subj.01.txt");
    TEEGsignals& s = g();
    EXPECT_EQ(S().MarkLabel, "[subj.01 ; 0ms]");
    S().Offset = -100;
    s.SetCursors(3);
    s.CursorStep = 1;
    s.MoveMarksRight();
    EXPECT_EQ(s.Mark1Lab->text(), "Mark1=-99ms (TF 2)");
    EXPECT_EQ(S().MarkLabel, "[subj.01 ; -99ms]");
    // Frame 2 holds 2.01 and 2.02: GFP 0.005 and the largest value.
    EXPECT_EQ(s.ReadOutText(2), "Cross at=-99ms (TF 2)\reegGFP = 0.005\rmaxEEG = 2.02\r");
    s.ImageMouseMove(s.PixelOfFrame(2), 0);
    EXPECT_EQ(s.Mark3Lab->text(), "Cross at=-99ms (TF 2)");
    EXPECT_TRUE(s.Mark3Lab->isVisibleTo(&s));
    s.ImageMouseLeave();
    EXPECT_FALSE(s.Mark3Lab->isVisibleTo(&s));
}

}  // namespace
