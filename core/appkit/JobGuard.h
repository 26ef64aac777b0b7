#pragma once
// One job at a time: the guard disables the job's window from the job's start
// to its end and ends the progress window however the job leaves (a return,
// a Stop or an error). Main windows refuse to close while JobRunning().
//
// The outermost guard also installs the job's end action (see
// ShowJobEndMessage): the message that ends a job is shown over its window
// enabled again and the progress window closed, and the window shown again
// when it was minimised during the job (with its progress window). The
// control that had the keyboard before the job has it again after. It is
// also the job on the program's progress window (TProgressJob): a Stop
// confirmed in one of the job's phases holds to the job's end; and the
// window's events run through it for code that takes no progress (an
// events scope: the commits of the job's outputs wait with them running).
#include <QPointer>
#include <QWidget>

#include <memory>

#include "Progress.h"

class TJobGuard {
public:
    explicit TJobGuard(QWidget* window);
    // Ending the progress window may end the program (after a confirmed Abort).
    ~TJobGuard() noexcept(false);
    TJobGuard(const TJobGuard&) = delete;
    TJobGuard& operator=(const TJobGuard&) = delete;

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;  // the window's control with the keyboard at the start
    bool wasEnabled_ = true;
    bool wasMinimised_ = false;
    bool outermost_ = false;
    bool released_ = false;
    std::unique_ptr<TProgressJob> progressJob_;
    std::unique_ptr<TEventsScope> events_;
    // Ends the progress window, then enables the window again (once).
    void Release();
};

bool JobRunning();
// True while a running job's guard holds window disabled: the progress window
// then leaves it disabled at its end (a job of several progress phases keeps
// its window disabled between them).
bool JobHoldsDisabled(const QWidget* window);
