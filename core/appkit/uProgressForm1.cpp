#include "uProgressForm1.h"

#include <chrono>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include "AboveOwnWindows.h"
#include "AppUserInterface.h"
#include "JobGuard.h"
#include "ScreenFit.h"
#include "UserInterface.h"
#include "WrappedText.h"

namespace {
TPrgForm* thePrgForm = nullptr;
// The window's size while no wait's note shows.
constexpr int kWidth = 384, kHeight = 74;

}  // namespace

TPrgForm* PrgForm() { return thePrgForm; }

TProgress& JobProgressOr(TProgress* chosen) {
    static THeadlessProgress none;
    if (chosen) return *chosen;
    if (thePrgForm) return *thePrgForm;
    return none;
}
void SetPrgForm(TPrgForm* form) { thePrgForm = form; }

TPrgForm* CreateProgressWindow(QWidget* mainWindow) {
    auto* progress = new TPrgForm(nullptr);
    progress->SetDefaultOwner(mainWindow);
    SetPrgForm(progress);
    // No parent to go with: the main window takes it along when it goes.
    QPointer<TPrgForm> owned(progress);
    QObject::connect(mainWindow, &QObject::destroyed, [owned] { delete owned.data(); });
    return progress;
}

// A title bar without buttons: no close box (a close is refused while a job
// runs) and no minimise button (a minimised progress window can take its
// disabled owner along and leave Stop out of reach). A window manager that
// offers minimising whatever the flags say is answered in StartProgress.
TPrgForm::TPrgForm(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      // Raised again while no box of the job is to be answered over it.
      keepRaised_(this, [] { return !QApplication::activeModalWidget(); }) {
    setObjectName("PrgForm");
    setWindowTitle("Progress");
    setFixedSize(kWidth, kHeight);
    setModal(false);

    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName("Gauge1");
    Gauge1->setFixedHeight(29);
    Gauge1->setTextVisible(true);
    Gauge1->setStyleSheet(
        // unfilled part in the back colour, filled part in the fore colour
        "QProgressBar { background-color: rgb(189, 255, 187); color: rgb(0, 0, 0);"
        " border: 1px solid rgb(199, 199, 254); text-align: center; }"
        "QProgressBar::chunk { background-color: rgb(235, 215, 255); }");

    StopButt = new QPushButton("Stop", this);
    StopButt->setObjectName("StopButt");
    StopButt->setFixedWidth(150);
    AbortButt = new QPushButton("Abort", this);
    AbortButt->setObjectName("AbortButt");
    AbortButt->setFixedWidth(150);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(StopButt);
    buttons->addStretch(1);
    buttons->addWidget(AbortButt);
    WaitNote = new TWrappedLabel(kWidth, this);
    WaitNote->setObjectName("WaitNote");
    WaitNote->setContentsMargins(8, 2, 8, 0);
    WaitNote->hide();

    // The note below the buttons: as it comes and goes the window grows and
    // shrinks below them, and Stop and Abort stay where the hand expects
    // them for the whole job.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(Gauge1);
    layout->addLayout(buttons);
    layout->addWidget(WaitNote);
    layout->addStretch(1);  // what the window has to spare goes below them all

    connect(StopButt, &QPushButton::clicked, this, &TPrgForm::StopButtClick);
    connect(AbortButt, &QPushButton::clicked, this, &TPrgForm::AbortButtClick);
}

TPrgForm::~TPrgForm() {
    if (thePrgForm == this) thePrgForm = nullptr;
}

void TPrgForm::KeepAbove(QWidget* owner) {
    if (parentWidget()) return;
    // On top with the program's stay-on-top windows: kept above every window
    // of the program (a window manager stacks a window transient for none of
    // them above them all), not only above its owner, whose other windows it
    // raises in their order (a stay-on-top window clicked last above this).
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        TransientForNone(this);
        return;
    }
    if (!owner) return;
    QWidget* ownerWindow = owner->window();
    if (!ownerWindow->windowHandle()) return;  // never shown: nothing to stay above
    winId();                                   // makes this window's own handle
    windowHandle()->setTransientParent(ownerWindow->windowHandle());
}

void TPrgForm::StartProgress(QWidget* Owner, int Min, int Max, bool ShowAbort, bool ShowStop, bool AutoClose) {
    EndWaitNow();
    // A phase of a running job keeps its Stop and Abort: every phase reads them.
    if (!InJob()) ClearStop();
    closeAllowed_ = false;
    AbortButt->setVisible(ShowAbort);
    StopButt->setVisible(ShowStop);
    if (Max < Min) Max = Min;
    Gauge1->setRange(Min, Max);
    Gauge1->setValue(Min);
    holdGauge_ = false;
    steps_ = 0;
    autoClose_ = AutoClose;
    ownerForm_ = Owner ? Owner : defaultOwner_.data();
    ownerWasMinimised_ = ownerForm_ && ownerForm_->window()->isMinimized();
    if (ownerForm_) ownerForm_->setEnabled(false);
    PlaceOver(ownerForm_);
    // Minimised by the window system during an earlier job (and hidden since),
    // it would come back minimised and take its owner with it.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    ShowAboveOwnWindows(ownerForm_);
    RunEvents();
}

void TPrgForm::ShowAboveOwnWindows(QWidget* owner) {
    // A change of the stay-on-top hint may give the window a new handle:
    // the owner is set again after it.
    MatchStayOnTop(this);
    KeepAbove(owner);
    show();
    raise();
}

void TPrgForm::KeepReachable() {
    if (!isVisible()) return;
    // A stay-on-top window shown since the start, or the last one gone.
    if (MatchStayOnTop(this)) {
        ShowAboveOwnWindows(ownerForm_ ? ownerForm_.data() : beforeWait_.owner.data());
        return;
    }
    // Above every window of the program it is transient for none of them:
    // minimised (the window manager offers it), nothing would bring it back
    // with its owner, and Stop and Abort would be out of reach.
    if (isMinimized() && windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
    }
}

void TPrgForm::ClearStop() {
    stopped_ = false;
    aborting_ = false;
    StopButt->setText("Stop");
}

void TPrgForm::StartItemGauge(int Min, int Max) {
    if (Max < Min) Max = Min;
    Gauge1->setRange(Min, Max);
    Gauge1->setValue(Min);
    holdGauge_ = false;
    steps_ = 0;
    RunEvents();
}

void TPrgForm::StepProgress() {
    ++steps_;
    if (!std::exchange(holdGauge_, false) && Gauge1->value() < Gauge1->maximum()) Gauge1->setValue(Gauge1->value() + 1);
    if (Gauge1->value() >= Gauge1->maximum() && autoClose_) CloseWindow();
    RunEvents();
}

qint64 TPrgForm::Now() const {
    if (clock_) return clock_();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TPrgForm::RunEvents() {
    EndHeldWaitWhenDue();
    QCoreApplication::processEvents();
    KeepReachable();
    eventsRunAt_ = Now();
}

void TPrgForm::LetEventsRun() {
    if (eventsRunAt_ && Now() - *eventsRunAt_ < EventsInterval) return;
    ShowForWaitWhenDue();
    if (!isVisible() && !JobRunning()) return;
    RunEvents();
    // Abort ends the program at once; the pending outputs are removed on
    // the way out. Stop is seen by the job at its next step.
    if (aborting_) EndProgress();
}

void TPrgForm::CloseWindow() {
    // A click given on the shown window and still queued is answered before
    // it goes: once hidden (and under the modal box that often follows at
    // the end of a phase) the click would be dropped. So is a press whose
    // release has yet to come. A confirmed Stop then holds for the rest of
    // the job.
    if (isVisible()) {
        QCoreApplication::processEvents();
        AnswerHeldPress();
    }
    if (held_) EndWaitNow();  // the phase is over
    closeAllowed_ = true;
    hide();
}

void TPrgForm::AnswerHeldPress() {
    for (QPushButton* button : {StopButt, AbortButt}) {
        if (!button->isVisible() || !button->isDown()) continue;
        // The press is over for the button: a release or a move that comes
        // later clicks nothing.
        const QPointF outside(-1, -1);
        QMouseEvent release(QEvent::MouseButtonRelease, outside, outside, button->mapToGlobal(outside),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(button, &release);
        if (button == StopButt)
            StopButtClick();
        else
            AbortButtClick();
        return;
    }
}

void TPrgForm::BeginWait(const std::string& note) {
    WaitNote->setText(QStrLines(note));
    if (!waiting_) {
        waiting_ = true;
        if (held_) {
            // The last wait's note and title are still up: taken over as
            // they stand, with what the window showed before them.
            held_ = false;
        } else {
            beforeWait_ = {isVisible(), StopButt->isVisibleTo(this), AbortButt->isVisibleTo(this), closeAllowed_,
                           size(), windowTitle(), StopButt->text(), {}, false};
            // The job's phase is over: its caption ("Randomizing and
            // processing...") would say the job still works at it.
            setWindowTitle(WaitCaption);
            waitStart_ = Now();
            closeAllowed_ = false;
            WaitNote->show();
        }
        // Stop ends the wait, whatever was confirmed before ("Stopping...").
        StopButt->setText("Stop");
        StopButt->show();
        AbortButt->show();
    }
    FitWaitNote();
}

void TPrgForm::FitWaitNote() {
    int height = kHeight;
    if (waiting_ || held_) {
        const auto* box = static_cast<QVBoxLayout*>(layout());
        height += box->spacing() + WaitNote->heightForWidth(kWidth);
    }
    setFixedSize(kWidth, height);
    if (isVisible()) FitToScreen(this);
}

void TPrgForm::ShowForWaitWhenDue() {
    if (!waiting_ || isVisible() || Now() - waitStart_ < WaitShowDelay) return;
    // The job's phases have ended (or none showed the window): over the
    // job's owner, else the window the jobs disable, which stays disabled.
    QWidget* owner = ownerForm_ ? ownerForm_.data() : defaultOwner_.data();
    beforeWait_.owner = owner;
    if (owner && owner->isEnabled()) {
        owner->setEnabled(false);
        beforeWait_.ownerDisabled = true;
    }
    PlaceOver(owner);
    setWindowState(windowState() & ~Qt::WindowMinimized);
    ShowAboveOwnWindows(owner);
    FitToScreen(this);
}

void TPrgForm::PlaceOver(QWidget* owner) {
    if (!owner || !owner->isVisible()) return;
    // Where a phase's window is centred, whatever note shows below its
    // buttons: they come up in the same place for a phase and for a wait.
    const QRect g = owner->window()->frameGeometry();
    move(g.center() - QRect(0, 0, kWidth, kHeight).center());
}

void TPrgForm::EndWait() {
    if (!waiting_) return;
    // Another wait may follow: its note would flip the window's title and
    // height again in a moment. They stay where the phase shows the wait's
    // buttons, Stop and Abort (a Stop then is the phase's, as the job reads
    // it). A phase without them takes its own look back at once: the wait's
    // note and title over the phase's buttons would be neither.
    if (JobRunning() && isVisible() && beforeWait_.stop && beforeWait_.abort) {
        waiting_ = false;
        held_ = true;
        holdStart_ = Now();
        StopButt->setText(beforeWait_.stopText);
        return;
    }
    EndWaitNow();
}

void TPrgForm::EndHeldWaitWhenDue() {
    if (held_ && Now() - holdStart_ >= WaitHold) EndWaitNow();
}

void TPrgForm::EndWaitNow() {
    if (!waiting_ && !held_) return;
    waiting_ = held_ = false;
    const bool comeUp = isVisible() && !beforeWait_.shown;
    if (comeUp) {
        // Clicks given on it count, as at a phase's end.
        QCoreApplication::processEvents();
        AnswerHeldPress();
    }
    WaitNote->hide();
    WaitNote->clear();
    StopButt->setVisible(beforeWait_.stop);
    AbortButt->setVisible(beforeWait_.abort);
    closeAllowed_ = beforeWait_.closeAllowed;
    setFixedSize(beforeWait_.size);
    setWindowTitle(beforeWait_.caption);
    StopButt->setText(beforeWait_.stopText);
    if (comeUp) hide();
    QWidget* owner = beforeWait_.owner;
    if (owner && beforeWait_.ownerDisabled && !JobHoldsDisabled(owner)) owner->setEnabled(true);
    beforeWait_ = {};
}

void TPrgForm::EndProgress() {
    EndWaitNow();
    CloseWindow();
    // The owner is enabled again only here, and not while a running job's
    // guard holds it (a job of several progress phases keeps its window
    // disabled between them).
    if (ownerForm_ && !JobHoldsDisabled(ownerForm_)) ownerForm_->setEnabled(true);
    // Minimising this window minimises its owner with it (the window
    // manager's rule for a window kept above another): the owner comes back
    // before the job's end message (a running job's guard brings it back at
    // the job's end).
    if (ownerForm_ && !ownerWasMinimised_ && !JobRunning()) ShowAgainIfMinimised(ownerForm_);
    ownerForm_ = nullptr;
    if (aborting_) {
        aborting_ = false;
        UI().EndProgram(1);
    }
}

// No caption of the job's: the window's own. While a wait's title shows,
// the caption comes at the wait's end.
void TPrgForm::SetCaption(const std::string& caption) {
    const QString title = caption.empty() ? QString("Progress") : QStr(caption);
    if (waiting_ || held_)
        beforeWait_.caption = title;
    else
        setWindowTitle(title);
}

int TPrgForm::Position() const { return Gauge1->value(); }

void TPrgForm::StopButtClick() {
    if (!UI().Confirm("Are you sure you want STOP?")) return;
    stopped_ = true;
    ++stopsConfirmed_;
    StopButt->setText("Stopping...");
    if (waiting_ || held_) beforeWait_.stopText = StopButt->text();  // the job reads it after the wait
    QCoreApplication::processEvents();
}

void TPrgForm::AbortButtClick() {
    if (!UI().Confirm("Are you sure you want ABORT?")) return;
    // The job sees a stop, removes its partial output and calls EndProgress,
    // which then ends the program.
    aborting_ = true;
    stopped_ = true;
    ++stopsConfirmed_;
}

void TPrgForm::closeEvent(QCloseEvent* event) {
    if (closeAllowed_)
        event->accept();
    else
        event->ignore();
}

void TPrgForm::reject() {
    if (closeAllowed_) QDialog::reject();
}
