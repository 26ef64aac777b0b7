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
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

#include "AboveOwnWindows.h"
#include "Progress.h"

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
    void EndProgress() override;
    bool Stopped() const override { return stopped_; }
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

    // The window disabled by jobs that name no owner (the main window).
    void SetDefaultOwner(QWidget* owner) { defaultOwner_ = owner; }
    QWidget* DefaultOwner() const { return defaultOwner_; }
    int Position() const;
    bool AbortRequested() const { return aborting_; }

    QProgressBar* Gauge1;
    QPushButton* StopButt;
    QPushButton* AbortButt;

public slots:
    void StopButtClick();
    void AbortButtClick();

protected:
    void ClearStop() override;
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery
    void reject() override;                        // Escape does not close it

private:
    bool autoClose_ = false;
    bool stopped_ = false;
    bool closeAllowed_ = true;
    bool aborting_ = false;
    QPointer<QWidget> ownerForm_;
    // The owner's window was minimised when the job started: a window
    // minimised since (with this one, by the window manager) is shown again
    // at the end.
    bool ownerWasMinimised_ = false;
    QPointer<QWidget> defaultOwner_;
    QElapsedTimer eventsRun_;  // since the events last ran
    TKeepRaised keepRaised_;  // above a stay-on-top window clicked during the job
    // Runs the queued events (a click on Stop or Abort among them), then hides.
    void CloseWindow();
    void KeepAbove(QWidget* owner);
    // Shows the window above its owner and, while one is shown, above the
    // program's stay-on-top windows, raised.
    void ShowAboveOwnWindows();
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
