#pragma once
// One job at a time: the guard disables the job's window from the job's start
// to its end and ends the progress window however the job leaves (a return,
// a Stop or an error). Main windows refuse to close while JobRunning().
#include <QPointer>
#include <QWidget>

class TJobGuard {
public:
    explicit TJobGuard(QWidget* window);
    // Ending the progress window may end the program (after a confirmed Abort).
    ~TJobGuard() noexcept(false);
    TJobGuard(const TJobGuard&) = delete;
    TJobGuard& operator=(const TJobGuard&) = delete;

private:
    QPointer<QWidget> window_;
    bool wasEnabled_ = true;
};

bool JobRunning();
