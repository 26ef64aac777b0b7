#include "JobGuard.h"

#include <QApplication>

#include <algorithm>
#include <exception>
#include <vector>

#include "OutputSet.h"
#include "ScreenFit.h"
#include "UserInterface.h"
#include "uProgressForm1.h"

namespace {
int runningJobs = 0;
std::vector<QPointer<QWidget>> heldWindows;
}  // namespace

bool JobRunning() { return runningJobs > 0; }

bool JobHoldsDisabled(const QWidget* window) {
    return window && std::any_of(heldWindows.begin(), heldWindows.end(),
                                 [window](const QPointer<QWidget>& w) { return w.data() == window; });
}

TJobGuard::TJobGuard(QWidget* window) : window_(window) {
    outermost_ = runningJobs == 0;
    ++runningJobs;
    if (window_) {
        wasEnabled_ = window_->isEnabled();
        wasMinimised_ = window_->window()->isMinimized();
        // A disabled control loses the keyboard and does not get it back.
        QWidget* focus = QApplication::focusWidget();
        if (focus && (focus == window_ || window_->isAncestorOf(focus))) focus_ = focus;
        window_->setEnabled(false);
        if (wasEnabled_) heldWindows.push_back(window_);
    }
    if (outermost_) SetJobEndAction([this] { Release(); });
    if (PrgForm()) {
        progressJob_ = std::make_unique<TProgressJob>(*PrgForm());
        events_ = std::make_unique<TEventsScope>(*PrgForm());
    }
}

void TJobGuard::Release() {
    if (released_) return;
    released_ = true;
    // The progress window ends first: the events it runs as it goes (a click
    // queued in the job's last moments) run while the window is still
    // disabled and the job still running, so that no second job starts
    // inside this one's end (it would take over this one's Stop). Ends the
    // program after a confirmed Abort.
    if (PrgForm()) PrgForm()->EndProgress();
    if (window_ && wasEnabled_) {
        auto held = std::find_if(heldWindows.begin(), heldWindows.end(),
                                 [this](const QPointer<QWidget>& w) { return w == window_; });
        if (held != heldWindows.end()) heldWindows.erase(held);
        window_->setEnabled(true);
    }
    if (outermost_ && window_ && !wasMinimised_) ShowAgainIfMinimised(window_);
    if (outermost_ && focus_ && focus_->isEnabled() && focus_->isVisible() && QApplication::focusWidget() != focus_)
        focus_->setFocus();
}

TJobGuard::~TJobGuard() noexcept(false) {
    if (outermost_) SetJobEndAction({});
    heldWindows.erase(std::remove_if(heldWindows.begin(), heldWindows.end(),
                                     [](const QPointer<QWidget>& w) { return w.isNull(); }),
                      heldWindows.end());
    // The job runs until its window is released: the events of its last
    // moments run as a job's (a click on its progress window answered, none
    // on the windows it holds).
    if (std::uncaught_exceptions() > 0) {
        // Leaving by an error: a second one from here would end the process.
        try {
            Release();
        } catch (...) {
        }
        --runningJobs;
        return;
    }
    try {
        Release();
    } catch (...) {
        --runningJobs;
        throw;
    }
    --runningJobs;
    // A job that ends without a message of its own (a statistics run, a
    // registration) still says which earlier versions its results could not
    // remove: an end message would have carried the note.
    if (outermost_) {
        const std::string left = TakeEarlierFilesLeftNote();
        if (!left.empty()) UI().ShowJobMessageOfKind(left, TMessageKind::Warning);
    }
}
