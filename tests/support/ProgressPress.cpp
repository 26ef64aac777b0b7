/*
 * Carries out the press the header describes. A zero-interval timer calls Watch each time events
 * run. Watch waits until the progress form exists and is shown, its step count has reached step_,
 * and any `when` holds. It then notes the window and button state, saves the screenshot if a name
 * was given, and clicks once.
 */
#include "ProgressPress.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "LayoutCheck.h"
#include "Screenshots.h"
#include "uProgressForm1.h"

TProgressPress::TProgressPress(TButton button, int step) : button_(button), step_(step) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Watch(); });
    timer_.start();
}

// Delegates with step 0, so only the shown window and `when` decide when the press comes.
TProgressPress::TProgressPress(TButton button, std::function<bool()> when) : TProgressPress(button, 0) {
    when_ = std::move(when);
}

TProgressPress::~TProgressPress() { timer_.stop(); }

void TProgressPress::Watch() {
    TPrgForm* form = PrgForm();
    // One step per item begun.
    const int steps = form ? form->StepsTaken() : 0;
    if (pressed_ || !form || !form->isVisible() || steps < step_) return;
    if (when_ && !when_()) return;
    // Stopped and marked pressed before the click, so a Watch reached again while the click's
    // handlers run returns at once.
    timer_.stop();
    pressed_ = true;
    pressedAt_ = steps;
    windowNormal_ = !form->isMinimized();
    QPushButton* b = button_ == TButton::Stop ? form->StopButt : form->AbortButt;
    buttonEnabled_ = b->isVisible() && b->isEnabled();
    const QPoint centre = b->rect().center();
    // The widget found at the button's centre is the button itself only when nothing covers it
    // there.
    buttonUnderMouse_ = form->childAt(b->mapTo(form, centre)) == b;
    if (note_) note_();
    if (!screenshot_.empty()) {
        SaveScreenshot(form, screenshot_);
        layoutFaults_ = LayoutFaults(form, screenshot_);
    }
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, centre);
}
