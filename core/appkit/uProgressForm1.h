#pragma once
// The one progress window of each program. While it is shown the window
// that started the job stays disabled until the job ends (EndProgress), so
// no second job can start; the only input is Stop (the job ends cleanly) or
// Abort (the job cleans up its partial output, then the program ends).
//
// It is a top-level window of its own, not a child of the window it
// disables: Qt disables every child of a disabled widget, dialogs included,
// and Stop and Abort must stay clickable. It is kept above its owner instead,
// and above every window of the program while one of them stays on top (see
// AboveOwnWindows.h).
//
// A commit of the job's outputs that waits (another program writing into a
// folder, the disk) says so in the window: the note below Stop and Abort,
// which are shown and stay where they are, a hidden window come up again
// (BeginWait, EndWait). Waits that follow each other closely (a list job's
// outputs written out one by one to a slow disk) keep one note and title
// up between them where the job's phase shows Stop and Abort too, so that
// the window does not flip every few hundred ms.
//
// A press on Stop or Abort counts: when the window hides (a phase ends)
// after the press and before its release, the press is answered as a click
// (its question, then its effect), as is a click still queued.
#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

#include "AboveOwnWindows.h"
#include "Progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TPrgForm : public QDialog, public TProgress {
    Q_OBJECT
public:
    explicit TPrgForm(QWidget* parent = nullptr);
    ~TPrgForm() override;

    // Owner: the window disabled for the job (the default owner when null).
    // The window is shown normal (never minimised) above its owner.
    void StartProgress(QWidget* Owner, int Min, int Max, bool ShowAbort, bool ShowStop, bool AutoClose);
    void StartProgressSimple(QWidget* Owner, int Min, int Max) {
        StartProgress(Owner, Min, Max, false, false, true);
    }
    void StartProgress(int Min, int Max, bool ShowAbort, bool ShowStop, bool AutoClose) override {
        StartProgress(nullptr, Min, Max, ShowAbort, ShowStop, AutoClose);
    }
    using TProgress::StartProgressSimple;
    void StepProgress() override;
    void HoldGaugeAtNextStep() override { holdGauge_ = true; }
    void EndProgress() override;
    bool Stopped() const override { return stopped_; }
    int StopsConfirmed() const override { return stopsConfirmed_; }
    void SetCaption(const std::string& caption) override;
    // The gauge of a list's item; the window stays shown as it is (no
    // hiding, showing or moving between items).
    void StartItemGauge(int Min, int Max) override;
    // Lets events run at most every EventsInterval ms, and only while a job
    // holds the program (its progress shown or its guard set): outside a job
    // the windows are enabled and a click would start a second job inside
    // this one. A confirmed Abort ends the program from here.
    void LetEventsRun() override;
    static constexpr int EventsInterval = 50;

    // The note (WaitNote) below the buttons, word-wrapped, the window as tall
    // as it needs inside the screen, Stop (so named) and Abort shown, the
    // title WaitCaption; a shown window
    // shows them at once, a hidden one comes up over its owner (the job's,
    // else the default owner), which stays disabled, once the wait has
    // lasted WaitShowDelay ms (looked at as the events run): a wait of a
    // moment shows nothing. A second BeginWait changes the note. EndWait
    // puts back what was before: hidden again, the phase's buttons, the
    // note gone, the size back. A start or an end of a phase ends the wait.
    //
    // While a job runs another wait may follow: where the phase shows Stop
    // and Abort, as the wait does, EndWait puts back Stop's text as the
    // phase had it at once, but the note, its height and the title stay,
    // the note as it was, until WaitHold ms have passed with no new wait
    // (looked at as the events run); a BeginWait meanwhile takes them over
    // at once, with its note. A start or an end of a phase (an auto-closing
    // one's last step too) ends them at once. A caption set while they show
    // is the one that comes back. A phase without Stop or Abort (the
    // Averager's) gets its look back at EndWait: the window shows the
    // wait's look with the wait's buttons, or the phase's, never a mix.
    void BeginWait(const std::string& note) override;
    void EndWait() override;
    static constexpr int WaitShowDelay = 300;
    static constexpr int WaitHold = 1000;
    // The window's title while it waits (the phase's caption comes back after).
    static constexpr const char* WaitCaption = "Waiting...";

    // The window's clock in ms, read for EventsInterval and the wait's
    // delays: a steady clock, or a test's that it moves on itself.
    void SetClock(std::function<qint64()> now) { clock_ = std::move(now); }

    // The window disabled by jobs that name no owner (the main window).
    void SetDefaultOwner(QWidget* owner) { defaultOwner_ = owner; }
    QWidget* DefaultOwner() const { return defaultOwner_; }
    int Position() const;
    // The steps since the window was last started (a list job's: the items
    // begun, one more than the gauge shows done).
    int StepsTaken() const { return steps_; }
    bool AbortRequested() const { return aborting_; }

    QProgressBar* Gauge1;
    QPushButton* StopButt;
    QPushButton* AbortButt;
    QLabel* WaitNote;

public slots:
    void StopButtClick();
    void AbortButtClick();

protected:
    void ClearStop() override;
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery
    void reject() override;                        // Escape does not close it

private:
    bool autoClose_ = false;
    bool holdGauge_ = false;  // the next step leaves the gauge where it is
    int steps_ = 0;
    TStopFlag stopped_;
    int stopsConfirmed_ = 0;
    bool closeAllowed_ = true;
    bool aborting_ = false;
    QPointer<QWidget> ownerForm_;
    // The owner's window was minimised when the job started: a window
    // minimised since (with this one, by the window manager) is shown again
    // at the end.
    bool ownerWasMinimised_ = false;
    QPointer<QWidget> defaultOwner_;
    std::function<qint64()> clock_;
    std::optional<qint64> eventsRunAt_;  // when the events last ran
    TKeepRaised keepRaised_;  // above a stay-on-top window clicked during the job
    // What the window showed before a wait.
    struct TBeforeWait {
        bool shown = false, stop = false, abort = false, closeAllowed = true;
        QSize size;
        QString caption, stopText;
        QPointer<QWidget> owner;     // the window it came up over
        bool ownerDisabled = false;  // ... which the wait disabled
    };
    bool waiting_ = false;
    bool held_ = false;  // a wait has ended, its note and title stay
    TBeforeWait beforeWait_;
    qint64 waitStart_ = 0, holdStart_ = 0;
    qint64 Now() const;
    // Runs the queued events (a click on Stop or Abort among them), then hides.
    void CloseWindow();
    // Answers a press on Stop or Abort still held as the window hides as a
    // click: its release would come when the window is gone.
    void AnswerHeldPress();
    // A wait's window come up once it has lasted WaitShowDelay.
    void ShowForWaitWhenDue();
    // Puts back what the window showed before the wait, at once.
    void EndWaitNow();
    // ... once the ended wait's note has stayed WaitHold.
    void EndHeldWaitWhenDue();
    // The window's height with the wait's note, inside the screen.
    void FitWaitNote();
    // Centres a phase's window (its size without a note) over the owner's
    // window, when that is shown.
    void PlaceOver(QWidget* owner);
    void KeepAbove(QWidget* owner);
    // Shows the window above its owner and, while one is shown, above the
    // program's stay-on-top windows, raised.
    void ShowAboveOwnWindows(QWidget* owner);
    // While shown: on top once a stay-on-top window is shown, a plain window
    // again when the last one is gone.
    void KeepReachable();
    void RunEvents();
};

// The program's progress window (created by the program block).
TPrgForm* PrgForm();
void SetPrgForm(TPrgForm* form);
// The progress a window's jobs report to: chosen (a test's) when set, else
// the program's progress window, else (before it exists) a headless one.
TProgress& JobProgressOr(TProgress* chosen);

// Makes the program's progress window for its main window: parentless, kept
// above mainWindow while a job runs, disabling mainWindow for jobs that name
// no owner, installed as PrgForm() and deleted with mainWindow.
TPrgForm* CreateProgressWindow(QWidget* mainWindow);
