/*
 * Runs a function on a worker thread while the calling thread gives the progress events a turn
 * every BesideEventsInterval. TBackgroundWork keeps the Done flag and captured exception in a
 * shared TState: the worker writes both under the mutex and signals Ended, and Wait alternates
 * event turns with timed waits on it, then joins and rethrows. RunBesideEvents puts the work on
 * one TBackgroundWork and `also` on another, and runs both inline when there is no progress or no
 * thread.
 */
#include "BesideEvents.h"

#include <system_error>
#include <utility>

#include "Progress.h"

TBackgroundWork::~TBackgroundWork() { Join(); }

void TBackgroundWork::Join() {
    if (thread_.joinable()) thread_.join();
}

bool TBackgroundWork::TryStart(std::function<void()> work) {
    // Assigning to a thread that is still joinable would call std::terminate, so the previous work
    // is joined first.
    Join();
    {
        std::lock_guard<std::mutex> lock(state_->Mutex);
        // Reset before the thread exists, so a Wait right after TryStart cannot see the previous
        // run's Done.
        state_->Done = false;
        state_->Error = nullptr;
    }
    try {
        thread_ = std::thread([state = state_, work = std::move(work)] {
            std::exception_ptr error;
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(state->Mutex);
            state->Error = error;
            state->Done = true;
            state->Ended.notify_all();
        });
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(state_->Mutex);
        // No thread runs, so Done returns to true and a later Wait ends at once instead of waiting
        // for ever.
        state_->Done = true;
        return false;
    }
    return true;
}

void TBackgroundWork::Start(std::function<void()> work) {
    // TryStart takes its own copy of work, so the fallback below can still call it.
    if (TryStart(work)) return;
    std::exception_ptr error;
    try {
        work();
    } catch (...) {
        error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(state_->Mutex);
    // Done is still true from the failed TryStart, so Wait finds it at once and rethrows this
    // error.
    state_->Error = error;
}

void TBackgroundWork::Wait(TProgress* progress, const std::function<void(bool eventsThrew)>& eachTurn) {
    if (!progress) progress = ScopeProgress();
    std::exception_ptr eventsError;
    // The events throw at most once: after a Stop or the program's end they
    // are not run again, and the work (which uses the caller's data) is
    // still waited for.
    const auto letEventsRun = [&] {
        if (!progress || eventsError) return;
        try {
            progress->LetEventsRun();
        } catch (...) {
            eventsError = std::current_exception();
        }
    };
    const auto turn = [&] {
        letEventsRun();
        if (eachTurn) eachTurn(eventsError != nullptr);
    };
    turn();  // once in any case: every wait is a turn of the events
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(state_->Mutex);
            // The predicate returns true once Done is set; after 20 ms without it the loop gives
            // the events another turn.
            if (state_->Ended.wait_for(lock, BesideEventsInterval, [this] { return state_->Done; })) break;
        }
        turn();
    }
    Join();
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> lock(state_->Mutex);
        // Cleared so a second Wait on the same run does not rethrow the error again.
        error = std::exchange(state_->Error, nullptr);
    }
    if (error) std::rethrow_exception(error);
    if (eventsError) std::rethrow_exception(eventsError);
}

void RunBesideEvents(TProgress* progress, const std::function<void()>& work, const std::function<void()>& also,
                     const std::function<void(bool eventsThrew)>& eachTurn) {
    if (!progress) progress = ScopeProgress();
    TBackgroundWork first, second;
    const bool onWorker = progress && first.TryStart(work);
    if (!onWorker) {
        // Here: the work's own calls of LetScopeEventsRun run the events.
        std::unique_ptr<TEventsScope> scope;
        if (progress) {
            progress->LetEventsRun();
            scope = std::make_unique<TEventsScope>(*progress);
        }
        work();
        if (also) also();
        return;
    }
    // When no thread starts, Start runs `also` here, before the work on the first worker is waited
    // for.
    if (also) second.Start(also);
    std::exception_ptr workError;
    try {
        first.Wait(progress, eachTurn);
    } catch (...) {
        workError = std::current_exception();
    }
    if (also) {
        try {
            second.Wait(progress);
        } catch (...) {
            // The work's exception wins over also's.
            if (!workError) workError = std::current_exception();
        }
    }
    if (workError) std::rethrow_exception(workError);
}
