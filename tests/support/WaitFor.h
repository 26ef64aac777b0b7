#pragma once
// Waiting in a test for what it then asserts: the condition itself, looked at
// again and again while the events run (the windows, timers and jobs under
// test go on meanwhile), up to a generous limit; never a fixed time, which a
// machine busy with other work overruns.
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

class QWidget;

// Far beyond what any wait takes on an idle machine: a busy one slows every
// step down many times.
inline constexpr std::chrono::milliseconds kWaitLimit = std::chrono::seconds(30);

// Runs the events until `done` holds; false when it still does not at the
// limit.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit);

// The same wait for any thread (a worker of a parallel loop among them): it
// only looks, yielding between looks, and runs no events.
bool SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit);

// Lets the events already posted run, and those they post in turn (layouts,
// resizes, paints, zero timers), for a few rounds. No time has to pass for
// them: a busy machine needs no more rounds than an idle one.
void RunPostedEvents(int rounds = 6);

// A user's answer to the modal window a call is about to open: `answer` runs
// once, with the window, as soon as a modal window is shown (from inside its
// own event loop), not after a time. Watches for as long as it lives.
// Given the window expected, a different one is a failure and is closed (so
// that the test goes on).
class TAnswerModal {
public:
    explicit TAnswerModal(std::function<void(QWidget* modal)> answer);
    TAnswerModal(QWidget* expected, std::function<void()> answer);
    ~TAnswerModal();
    TAnswerModal(const TAnswerModal&) = delete;
    TAnswerModal& operator=(const TAnswerModal&) = delete;

    bool Answered() const { return answered_; }

private:
    std::function<void(QWidget*)> answer_;
    QTimer timer_;
    bool answered_ = false;
};
