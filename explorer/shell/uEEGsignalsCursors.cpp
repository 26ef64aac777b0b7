// The signals window's cursors: placing them by mouse and menu, stepping
// them (with auto-repeat), drawing them inverted on the traces, their
// labels and the hover read-out (part of uEEGsignals).
#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>

#include "AppUserInterface.h"
#include "FileNames.h"
#include "NumRound.h"
#include "ShellWidgets.h"
#include "TextNum.h"
#include "uEEGsignals.h"
#include "uPopUpTal.h"
#include "uSignalsPage.h"
#include "uTOMIRAexplorer.h"

// Milliseconds of the steady clock, cut to 32 bits so the count wraps; the difference of two
// readings, taken as uint32_t, stays right across a wrap as long as the readings are less than
// 2^32 ms apart.
uint32_t MonotonicTickCount() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

namespace {

std::string Int(int64_t n) { return std::to_string(n); }

// The x value of frame f within the page: ms (time domains) or Hz.
long double FrameValue(const TSession& s, int32_t f, bool& time) {
    // Frames count from 1, so frame 1 sits exactly at Offset. At 500 Hz, f = 3 and Offset 0 give 2
    // * 1000 / 500 = 4 ms; in a frequency domain with FreqResHz 0.5 the same frame gives 1 Hz plus
    // Offset.
    time = s.DataType == 0 || s.DataType == 2;
    return time ? (f - 1) * 1000.0L / s.SamplingRateHz + s.Offset
                : static_cast<long double>(f - 1) * s.FreqResHz + s.Offset;
}

// "Mark1=" + value + "ms (TF " + f + ")" and its kin.
std::string FrameText(const TSession& s, const char* lead, int32_t f) {
    bool time;
    const long double x = FrameValue(s, f, time);
    return std::string(lead) + GeneralText(x, 6) + (time ? "ms (TF " : "Hz (TF ") + Int(f) + ")";
}

}  // namespace

// The menu actions are found by object name and mapped to SetCursors modes: 3 puts one cursor on
// frame 1, 1 puts cursors on both page ends, 2 does the same with the band between them filled,
// and 0 clears everything. PutCursorTF1 shares mode 3.
void TEEGsignals::ConnectCursors() {
    connect(TimerLeftCursor, &QTimer::timeout, this, [this] { TimerLeftCursorTimer(); });
    connect(TimerRightCursor, &QTimer::timeout, this, [this] { TimerRightCursorTimer(); });
    auto item = [this](const char* name, int mode) {
        QAction* a = CursorsPopUp->findChild<QAction*>(name);
        connect(a, &QAction::triggered, this, [this, mode] { SetCursors(mode); });
    };
    item("StartTF1", 3);
    item("StartEndCursor1", 1);
    item("StartEndCursor2", 2);
    item("Clearcursors3", 0);
    connect(PutCursorTF1, &QAction::triggered, this, [this] { SetCursors(3); });
    // Presses and releases on the two step buttons reach this object's eventFilter, where the
    // auto-repeat stepping is driven.
    for (QWidget* w : {static_cast<QWidget*>(L1butt), static_cast<QWidget*>(R1butt)}) w->installEventFilter(this);
}

// ---------------------------------------------------------------- pixels and frames

int32_t TEEGsignals::FrameOfPixel(int32_t x) const {
    // Inverse of PixelOfFrame. Rows is at least 1, so an empty page still maps to frame 1. A zero,
    // negative or NaN scale also returns frame 1, because NaN fails the positive test. Example:
    // Margin 40, PixelsPerFrame 2.5 and x = 45 give 5 / 2.5 + 1 = 3.
    const int32_t rows = std::max(1, Page.Rows);
    if (!(PixelsPerFrame > 0)) return 1;
    const long double f = (static_cast<long double>(x) - Margin) / PixelsPerFrame + 1;
    // Out-of-range values are clamped before rounding, so a far-off x never reaches the int32
    // cast.
    if (f < 1) return 1;
    if (f > rows) return rows;
    return std::clamp(static_cast<int32_t>(RoundHalfEvenE(f)), 1, rows);
}

int32_t TEEGsignals::PixelOfFrame(int32_t f) const { return FrameX(f, PixelsPerFrame, Margin); }

// The x of the page's last frame, which is the right limit for clicks and hover.
int32_t TEEGsignals::LastFramePixel() const { return PixelOfFrame(std::max(1, Page.Rows)); }

// After mouse edits the pixel positions lead. A pixel of 0 means no cursor and gives frame 0,
// which also hides that cursor's label.
void TEEGsignals::MarksFromPixels() {
    Mark1Frame = Mark1X != 0 ? FrameOfPixel(Mark1X) : 0;
    Mark2Frame = Mark2X != 0 ? FrameOfPixel(Mark2X) : 0;
    ShowMarkLabels(Mark1X != 0, Mark2X != 0);
}

// After stepping or resizing the frames lead, so each cursor keeps its frame when the pixel scale
// changes.
void TEEGsignals::MarksToPixels() {
    Mark1X = Mark1Frame != 0 ? PixelOfFrame(Mark1Frame) : 0;
    Mark2X = Mark2Frame != 0 ? PixelOfFrame(Mark2Frame) : 0;
    ShowMarkLabels(Mark1Frame != 0, Mark2Frame != 0);
}

// Only cursor 1 feeds the session's MarkLabel. Showing it rebuilds the label and hiding it clears
// the label; cursor 2 only has its on-screen label.
void TEEGsignals::ShowMarkLabels(bool mark1Set, bool mark2Set) {
    const TSession& s = S();
    if (mark1Set) {
        Mark1Lab->setText(QStr(FrameText(s, "Mark1=", Mark1Frame)));
        Mark1Lab->adjustSize();
        Mark1Lab->show();
        BuildMarkLabel();
    } else {
        Mark1Lab->hide();
        S().MarkLabel.clear();
    }
    if (mark2Set) {
        Mark2Lab->setText(QStr(FrameText(s, "Mark2=", Mark2Frame)));
        Mark2Lab->adjustSize();
        Mark2Lab->show();
    } else {
        Mark2Lab->hide();
    }
}

void TEEGsignals::BuildMarkLabel() {
    TSession& s = S();
    s.MarkLabel.clear();
    if (Mark1Frame <= 0) return;
    bool time;
    const long double x = FrameValue(s, Mark1Frame, time);
    // Every non-empty name overwrites MarkLabel, so the last non-empty one in the order EEG, Stmx,
    // Crss wins. The name is reduced by ExtractFileName and ChangeFileExt and paired with the
    // value at 4 digits and its unit.
    for (const std::string* name : {&s.EEGFileName, &s.StmxFileName, &s.CrssFileName})
        if (!name->empty())
            s.MarkLabel = "[" + ChangeFileExt(ExtractFileName(*name), "") + " ; " + GeneralText(x, 4) +
                          (time ? "ms" : "Hz") + "]";
}

// ---------------------------------------------------------------- drawing

void TEEGsignals::InvertColumns(int32_t from, int32_t to) {
    if (TraceBitmap.isNull()) return;
    QPainter p(&TraceBitmap);
    // NotDestination inverts pixels, so inverting the same columns twice restores them. That is
    // how every cursor and band is erased: each inversion must be undone by exactly one matching
    // inversion, or stray inverted columns remain.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.setPen(QPen(Qt::black, 1));
    const int h = TraceBitmap.height();
    // When from > to nothing is drawn. For example, cursors at 50 and 51 have no columns strictly
    // between them.
    for (int32_t x = from; x <= to; ++x) p.drawLine(x, 0, x, h - 1);
}

void TEEGsignals::InvertLine(int32_t x) { InvertColumns(x, x); }

// This is a toggle. Callers run it once to erase the current cursors and once more, after changing
// them, to draw them again. The band spans only the columns strictly between the lines, so no
// column is inverted twice.
void TEEGsignals::DrawCursors() {
    if (Mark1X > 0) InvertLine(Mark1X);
    if (Mark2X > 0) InvertLine(Mark2X);
    if (IntervalMode > 0) InvertColumns(std::min(Mark1X, Mark2X) + 1, std::max(Mark1X, Mark2X) - 1);
    Image->update();
}

// The band between the cursors and cursor 2 removed.
void TEEGsignals::RemoveIntervalAndCursor2() {
    // The band is erased while IntervalMode still says it is drawn, and only then cleared. Cursor
    // 1 stays.
    if (IntervalMode > 0) {
        InvertColumns(std::min(Mark1X, Mark2X) + 1, std::max(Mark1X, Mark2X) - 1);
        IntervalMode = 0;
    }
    if (Mark2X > 0) {
        InvertLine(Mark2X);
        Mark2X = 0;
    }
}

// ---------------------------------------------------------------- placing

void TEEGsignals::SetCursors(int32_t mode) {
    // An empty page has no place for cursors.
    if (Page.Rows == 0) return;
    // New cursors end a running animation where it is (its cursor 1 is erased
    // below like any other).
    const bool animating = AnimationRunning();
    AbandonAnimationIf(animating);
    if (IntervalMode < 1) {
        if (Mark2X > 0) {
            InvertLine(Mark2X);
            Mark2X = 0;
        }
        if (Mark1X > 0) {
            InvertLine(Mark1X);
            Mark1X = 0;
        }
    } else {
        // Inverting min..max inclusive undoes either form of band. A mouse-made band has two lines
        // plus the inside columns; a mode 2 band is one inversion over min..max.
        InvertColumns(std::min(Mark1X, Mark2X), std::max(Mark1X, Mark2X));
        IntervalMode = 0;
        Mark1X = Mark2X = 0;
    }
    // With both pixels now 0, this zeroes both frames and hides the labels before the new mode is
    // applied.
    MarksFromPixels();
    ClearViews();
    switch (mode) {
    case 1:
    case 2:
        // Cursors go to the first and last frame of the page.
        Mark1Frame = 1;
        Mark2Frame = Page.Rows;
        MarksToPixels();
        if (mode == 1) {
            InvertLine(Mark1X);
            InvertLine(Mark2X);
        } else {
            InvertColumns(std::min(Mark1X, Mark2X), std::max(Mark1X, Mark2X));
            IntervalMode = 1;
        }
        break;
    case 3:
        Mark1Frame = 1;
        Mark2Frame = 0;
        MarksToPixels();
        InvertLine(Mark1X);
        break;
    // Mode 0, and any other unknown mode, leaves no cursors.
    default:
        // No cursor, no map: the "Animating" captions go too.
        if (animating) HideMapCaptions();
        Image->update();
        return;
    }
    Image->update();
    // The maps are updated only when a cursor was placed.
    UpdateMaps();
}

void TEEGsignals::ImageMouseDown(int32_t X, TShiftState shift, QPoint globalPos) {
    if (shift == ssRight) return;
    // A click counts as having data if either the page or the slice viewer's image series has
    // rows.
    const bool noData = Page.Rows == 0 && !(SliceViewer() && SliceViewer()->Data.ImageSeries.Rows > 0);
    const bool outside = X < Margin || X > LastFramePixel() || noData;
    // Placing or clearing cursors ends a running animation where it is.
    const bool animating = (outside || shift != (ssAlt | ssLeft)) && AnimationRunning();
    AbandonAnimationIf(animating);
    if (outside) {
        RemoveIntervalAndCursor2();
        if (Mark1X > 0) {
            InvertLine(Mark1X);
            Mark1X = 0;
        }
        MarksFromPixels();
        ClearViews();
        if (animating) HideMapCaptions();
        Image->update();
        return;
    }
    if (shift == (ssAlt | ssLeft)) {
        if (PopUpTal) {
            PopUpTal->SetText(ReadOutText(FrameOfPixel(X)));
            PopUpTal->move(globalPos + QPoint(5, 5));
            PopUpTal->show();
        }
        return;
    }
    if (PopUpTal) PopUpTal->hide();
    // A plain left click moves cursor 1 to the click and drops cursor 2 and the band.
    if (shift == ssLeft) {
        RemoveIntervalAndCursor2();
        if (Mark1X > 0) InvertLine(Mark1X);
        Mark1X = X;
        InvertLine(Mark1X);
        MarksFromPixels();
        UpdateMaps();
    } else if (shift == (ssCtrl | ssLeft)) {
        if (IntervalMode > 0) {
            InvertColumns(std::min(Mark1X, Mark2X) + 1, std::max(Mark1X, Mark2X) - 1);
            IntervalMode = 0;
        }
        if (X == Mark2X) {
            InvertLine(Mark2X);
            Mark2X = 0;
            MarksFromPixels();
            UpdateMaps();
        } else if (X == Mark1X) {
            InvertLine(Mark1X);
            if (Mark2X < 1) {
                Mark1X = 0;
                MarksFromPixels();
                ClearViews();
            } else {
                // Cursor 2 becomes cursor 1; its line stays.
                Mark1X = Mark2X;
                Mark2X = 0;
                MarksFromPixels();
                UpdateMaps();
            }
        } else {
            if (Mark2X > 0) {
                InvertLine(Mark2X);
                Mark2X = 0;
            }
            if (Mark1X < 1)
                Mark1X = X;
            else
                Mark2X = X;
            InvertLine(X);
            MarksFromPixels();
            UpdateMaps();
        }
    } else if (shift == (ssShift | ssLeft)) {
        RemoveIntervalAndCursor2();
        MarksFromPixels();
        if (X == Mark1X) {
            UpdateMaps();
        } else {
            if (Mark1X < 1)
                Mark1X = X;
            else
                Mark2X = X;
            InvertLine(X);
            // A band is drawn only when at least one column lies strictly between the lines.
            // Cursors at 50 and 51 get no band, and IntervalMode stays 0.
            if (Mark2X > 0 && std::abs(Mark2X - Mark1X) > 1) {
                InvertColumns(std::min(Mark1X, Mark2X) + 1, std::max(Mark1X, Mark2X) - 1);
                IntervalMode = 1;
            }
            MarksFromPixels();
            UpdateMaps();
        }
    }
    Image->update();
}

// The text always begins with the "Cross at" line; values follow only for frames inside the page.
// Columns past the NE electrodes hold the extra traces. Their GFP values are rescaled by
// SignalMaxGFP / SignalMax and their max values are read as stored.
std::string TEEGsignals::ReadOutText(int32_t f) const {
    const TSession& s = main_.Session;
    std::string text = FrameText(s, "Cross at=", f) + "\r";
    if (f < 1 || f > Page.Rows) return text;
    const int32_t NE = s.NumElectrodes;
    const float* row = Page.Row(f);
    // A missing column reads as 0 instead of indexing past the row.
    auto col = [&](int32_t c) -> long double { return c >= 1 && c <= Page.Cols ? row[c - 1] : 0; };
    auto value = [](const std::string& name, long double v) { return name + " = " + GeneralText(v, 6) + "\r"; };
    const long double signalMax = SignalMax;
    if (s.DataType == 0 && !s.EEGFileName.empty()) {
        text += value("eegGFP", col(NE + 1) * SignalMaxGFP / signalMax);
        text += value("maxEEG", col(NE + 2));
    }
    if (s.DataType == 1 && !s.CrssFileName.empty()) {
        text += value("CrsGFP", col(NE + 1) * SignalMaxGFP / signalMax);
        text += value("maxCrs", col(NE + 2));
    }
    const TSliceViewer* viewer = main_.SliceViewer;
    if (viewer && viewer->Data.ImageSeries.Rows > 0) {
        const long double meanMax = viewer->Data.MeanMax, pageMax = viewer->Data.PageMax;
        // With an EEG or Crss trace present, the tmx traces sit after its two columns (NE+3 and
        // NE+4). With Stmx data alone they take NE+1 and NE+2.
        if ((s.DataType == 0 && !s.EEGFileName.empty()) || (s.DataType == 1 && !s.CrssFileName.empty())) {
            text += value("tmxGFP", col(NE + 3) * meanMax / signalMax);
            text += value("maxTMX", col(NE + 4) * pageMax / signalMax);
        } else if (s.DataType >= 2) {
            text += value("tmxGFP", col(NE + 1) * meanMax / signalMax);
            text += value("maxTMX", col(NE + 2) * pageMax / signalMax);
        }
    }
    return text;
}

void TEEGsignals::ImageMouseMove(int32_t X, TShiftState shift, QPoint globalPos) {
    if (shift == ssRight) return;
    const TSession& s = S();
    const bool noFile = s.EEGFileName.empty() && s.CrssFileName.empty() && s.StmxFileName.empty();
    // The hover label and the read-out show only over frames of a loaded file's page.
    if (X < Margin || X > LastFramePixel() || noFile || Page.Rows == 0) {
        if (PopUpTal) PopUpTal->hide();
        Mark3Lab->hide();
        return;
    }
    const int32_t f = FrameOfPixel(X);
    Mark3Lab->setText(QStr(FrameText(s, "Cross at=", f)));
    Mark3Lab->adjustSize();
    Mark3Lab->show();
    if (!PopUpTal) return;
    if (shift == (ssAlt | ssLeft)) {
        PopUpTal->SetText(ReadOutText(f));
        PopUpTal->move(globalPos + QPoint(5, 5));
        PopUpTal->show();
    } else {
        PopUpTal->hide();
    }
}

void TEEGsignals::ImageMouseUp() {
    if (PopUpTal) PopUpTal->hide();
}

void TEEGsignals::ImageMouseLeave() {
    Mark3Lab->hide();
    if (PopUpTal) PopUpTal->hide();
}

bool TEEGsignals::HandleMouse(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        ImageMouseDown(m->position().toPoint().x(), ShiftStateOf(m->buttons(), m->modifiers()),
                       m->globalPosition().toPoint());
        // A press counts as consumed unless it is a right-button press, so right clicks pass on.
        // button() is the button that changed; buttons() is the held set used for the shift state.
        return m->button() != Qt::RightButton;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        ImageMouseMove(m->position().toPoint().x(), ShiftStateOf(m->buttons(), m->modifiers()),
                       m->globalPosition().toPoint());
        // Moves, releases and leaves are never consumed.
        return false;
    }
    case QEvent::MouseButtonRelease:
        ImageMouseUp();
        return false;
    case QEvent::Leave:
        ImageMouseLeave();
        return false;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- stepping

namespace {
// The last page can hold fewer frames: LastPageFrames applies only while the scroll bar sits on
// PageCount.
int32_t FramesOfShownPage(const TEEGsignals& g) {
    return g.LastPageFrames > 0 && g.ScrollBarTime->value() == g.PageCount ? g.LastPageFrames : g.FramesPerPage;
}
}  // namespace

void TEEGsignals::MoveMarksRight() {
    const int32_t frames = FramesOfShownPage(*this);
    // The whole step is refused if either cursor would leave the page. With frames 100, step 10
    // and cursors at 85 and 95, nothing moves. A cursor 2 of 0 never decides the check, because
    // cursor 1 plus the step already exceeds it.
    if (Mark1Frame == 0 || Mark1Frame + CursorStep > frames || Mark2Frame + CursorStep > frames) return;
    // Erase, move, redraw: the toggling DrawCursors needs the old pixels for the first call and
    // the new ones for the second.
    DrawCursors();
    Mark1Frame += CursorStep;
    if (Mark2Frame > 0) Mark2Frame += CursorStep;
    MarksToPixels();
    DrawCursors();
}

void TEEGsignals::MoveMarksLeft() {
    // Cursor 2 is checked only when it exists, since its 0 would always fail the lower bound.
    if (Mark1Frame == 0 || Mark1Frame - CursorStep < 1 || (Mark2Frame > 0 && Mark2Frame - CursorStep < 1)) return;
    DrawCursors();
    Mark1Frame -= CursorStep;
    if (Mark2Frame > 0) Mark2Frame -= CursorStep;
    MarksToPixels();
    DrawCursors();
}

void TEEGsignals::StepCursorRight() {
    MoveMarksRight();
    UpdateMaps();
    // The first step happens at once. Timer ticks then do nothing until 300 ms after this moment,
    // which gives the hold delay before auto-repeat.
    RightRepeatStart = TickCount();
    TimerRightCursor->start();
}

void TEEGsignals::StepCursorLeft() {
    MoveMarksLeft();
    UpdateMaps();
    LeftRepeatStart = TickCount();
    TimerLeftCursor->start();
}

void TEEGsignals::StopCursorRepeat() {
    TimerLeftCursor->stop();
    TimerRightCursor->stop();
}

void TEEGsignals::TimerRightCursorTimer() {
    // The uint32_t cast keeps the elapsed time right across a tick-count wrap.
    if (static_cast<uint32_t>(TickCount() - RightRepeatStart) < 300) return;
    MoveMarksRight();
    UpdateMaps();
}

void TEEGsignals::TimerLeftCursorTimer() {
    if (static_cast<uint32_t>(TickCount() - LeftRepeatStart) < 300) return;
    MoveMarksLeft();
    UpdateMaps();
}

void TEEGsignals::R1buttMouseDown(TShiftState shift) {
    // Shift+left on the button steps 10 frames; any other press steps 1.
    CursorStep = shift == (ssShift | ssLeft) ? 10 : 1;
    StepCursorRight();
}

void TEEGsignals::R1buttMouseUp() { TimerRightCursor->stop(); }

void TEEGsignals::L1buttMouseDown(TShiftState shift) {
    CursorStep = shift == (ssShift | ssLeft) ? 10 : 1;
    StepCursorLeft();
}

void TEEGsignals::L1buttMouseUp() { TimerLeftCursor->stop(); }

// Keys act only with Alt held. The arrows step the cursors by 1 frame with repeat, and Up and Down
// scale the traces by 1.1. True means the key was handled.
bool TEEGsignals::FormKeyDown(int key, TShiftState shift) {
    if (!(shift & ssAlt)) return false;
    switch (key) {
    case Qt::Key_Left:
        CursorStep = 1;
        StepCursorLeft();
        return true;
    case Qt::Key_Right:
        CursorStep = 1;
        StepCursorRight();
        return true;
    case Qt::Key_Up:
        AmplitudeFactor *= 1.1f;
        Redraw();
        return true;
    case Qt::Key_Down:
        AmplitudeFactor /= 1.1f;
        Redraw();
        return true;
    default:
        return false;
    }
}

void TEEGsignals::FormKeyUp(TShiftState shift) {
    // Releasing Alt stops both repeat timers, whichever arrow started them.
    if (shift & ssAlt) StopCursorRepeat();
}
