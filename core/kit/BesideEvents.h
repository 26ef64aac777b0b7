#pragma once
// Work that keeps a job's thread away from its events for long (reading or
// writing a large file, waiting for the disk, a computation that cannot
// stop now and then) runs on a worker while the job's thread lets the
// job's events run every few hundredths of a second: the progress window
// answers at once (a Stop is asked, an Abort ends the program), repaints,
// and the window manager sees the program alive.
//
// The one way of the project to do so: the file jobs, the commits of
// outputs and the statistics engines use it.
//
// A wait that watches the job while it waits (ends on a confirmed Stop,
// shows a note once it lasts) gives `eachTurn`: it runs on the calling
// thread after every turn of the events while the work runs, told whether
// the events have thrown (they run no more then, and a work that would wait
// without end should end).
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TProgress;

// How often the waiting thread offers the events a turn (the progress
// window lets them run when they are due).
inline constexpr std::chrono::milliseconds BesideEventsInterval{20};

// Runs work on a worker while the calling thread lets the events of
// `progress` run (null: those of the calling thread's events scope, see
// Progress.h); `also`, when given, runs at the same time on a second worker.
// The events run once before the work starts too, so that a series of
// short pieces of work still lets them run. Without a progress and outside
// a scope, or where no thread can be started, the calling thread runs the
// work itself (then `also`), inside an events scope of `progress` when
// there is one.
//
// The work's exception is rethrown once both workers have ended (the
// work's before also's). An exception of the events (a Stop read by a
// progress that throws it, the end of the program) stops the events from
// running any more; it is thrown once the work has ended, when the work
// itself did not fail.
void RunBesideEvents(TProgress* progress, const std::function<void()>& work,
                     const std::function<void()>& also = nullptr,
                     const std::function<void(bool eventsThrew)>& eachTurn = nullptr);

// One piece of work at a time, started now and waited for later, while the
// calling thread does something else meanwhile.
class TBackgroundWork {
public:
    TBackgroundWork() = default;
    ~TBackgroundWork();  // waits for the work, without events
    TBackgroundWork(const TBackgroundWork&) = delete;
    TBackgroundWork& operator=(const TBackgroundWork&) = delete;

    // Starts work on a worker (after waiting, without events, for the work
    // started before); false when no thread could be started (nothing runs).
    bool TryStart(std::function<void()> work);
    // Starts work on a worker, or runs it here when no thread can be started
    // (its exception then waits for Wait).
    void Start(std::function<void()> work);
    // Waits for the work started last, letting the events of `progress`
    // (null: of the calling thread's scope) run at its start and meanwhile,
    // and rethrows the work's exception; an exception of the events is
    // thrown once the work has ended, when the work itself did not fail.
    // `eachTurn` as RunBesideEvents has it.
    void Wait(TProgress* progress, const std::function<void(bool eventsThrew)>& eachTurn = nullptr);
    void Wait(TProgress& progress) { Wait(&progress); }

private:
    // Shared with the worker: a confirmed Abort ends the program from the
    // events while the worker may still be waiting on the disk.
    struct TState {
        std::mutex Mutex;
        std::condition_variable Ended;
        bool Done = true;
        std::exception_ptr Error;
    };
    std::shared_ptr<TState> state_ = std::make_shared<TState>();
    std::thread thread_;
    void Join();
};
