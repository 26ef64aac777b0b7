#pragma once
// Computations of a test that cannot stop now and then to let the program's
// events run (the observed statistic over all the data, a batch of
// randomisations on the worker threads) run on a worker beside the job's
// events, the kit's way (BesideEvents.h): the progress window answers at
// once (a Stop is asked and then seen at the next step), repaints, and the
// window manager sees the program alive. The files the work writes belong
// to the result set open on the calling thread (TOutputSetHelper). Memory
// that the engines keep for the randomisations is better taken on the
// calling thread: taken on a short-lived worker, it made the randomisations
// about half as fast.
#include <cstdint>
#include <functional>

#include "BesideEvents.h"
#include "Progress.h"

// One computation at a time, started now and waited for later: the kit's
// TBackgroundWork, its work writing into the caller's result set.
class TResultWork {
public:
    // Starts work on a worker (after waiting, without events, for the work
    // started before), or runs it here when no thread can be started.
    void Start(std::function<void()> work);
    // Waits for the work started last, letting events run at its start and
    // meanwhile, and rethrows its exception.
    void Wait(TProgress& progress) { work_.Wait(progress); }

private:
    TBackgroundWork work_;
};

// Runs work on a worker and returns when it has ended, letting events run
// meanwhile; its exception is rethrown here.
void RunLettingEventsRun(TProgress& progress, const std::function<void()>& work);

// In a long loop over values (j counted from 0) on the calling thread: lets
// events run at every 65536th value.
inline void LetEventsRunAt(TProgress* events, int64_t j) {
    if (events && j % 65536 == 0) events->LetEventsRun();
}
