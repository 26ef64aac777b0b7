#include "WorkWithEvents.h"

#include <chrono>
#include <utility>

#include "OutputSet.h"

namespace {
// How often the waiting thread offers the events a turn; the progress
// window lets them run when they are due.
constexpr std::chrono::milliseconds PollInterval(20);
}  // namespace

TBackgroundWork::~TBackgroundWork() { Join(); }

void TBackgroundWork::Join() {
    if (thread_.joinable()) thread_.join();
}

void TBackgroundWork::Start(std::function<void()> work) {
    Join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = false;
        error_ = nullptr;
    }
    // The work is the calling thread's: the files it writes belong to the
    // result the caller has open.
    thread_ = std::thread([this, work = std::move(work), result = TOutputSet::Current()] {
        const TOutputSetHelper ofTheCaller(result);
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        error_ = error;
        done_ = true;
        ended_.notify_all();
    });
}

void TBackgroundWork::Wait(TProgress& progress) {
    try {
        // Once in any case, so that every wait is a turn of the events.
        progress.LetEventsRun();
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (ended_.wait_for(lock, PollInterval, [this] { return done_; })) break;
            }
            progress.LetEventsRun();
        }
    } catch (...) {
        Join();
        throw;
    }
    Join();
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void RunLettingEventsRun(TProgress& progress, const std::function<void()>& work) {
    TBackgroundWork background;
    background.Start(work);
    background.Wait(progress);
}
