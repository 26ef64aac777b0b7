#include "JobGuard.h"

#include "uProgressForm1.h"

namespace {
int runningJobs = 0;
}

bool JobRunning() { return runningJobs > 0; }

TJobGuard::TJobGuard(QWidget* window) : window_(window) {
    ++runningJobs;
    if (window_) {
        wasEnabled_ = window_->isEnabled();
        window_->setEnabled(false);
    }
}

TJobGuard::~TJobGuard() noexcept(false) {
    --runningJobs;
    if (window_ && wasEnabled_) window_->setEnabled(true);
    if (PrgForm()) PrgForm()->EndProgress();  // also ends the program after a confirmed Abort
}
