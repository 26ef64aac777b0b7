#pragma once
// Computations of a test that cannot stop now and then to let the program's
// events run (the observed statistic over all the data, a batch of
// randomisations on the worker threads) run on a helper thread while the
// calling thread lets the events run every few hundredths of a second: the
// progress window answers at once (a Stop is asked and then seen at the next
// step), repaints, and the window manager sees the program alive. Memory
// that the engines keep for the randomisations is better taken on the
// calling thread: taken on a short-lived helper, it made the randomisations
// about half as fast.
#include <cstdint>
#include <functional>

#include "BesideEvents.h"
#include "Progress.h"

// One computation at a time, started now and waited for later: the kit's
// TBackgroundWork (BesideEvents.h).

// Runs work on a helper thread and returns when it has ended, letting events
// run meanwhile; its exception is rethrown here. The files it writes belong
// to the result the caller has open.
void RunLettingEventsRun(TProgress& progress, const std::function<void()>& work);

// In a long loop over values (j counted from 0) on the calling thread: lets
// events run at every 65536th value.
inline void LetEventsRunAt(TProgress* events, int64_t j) {
    if (events && j % 65536 == 0) events->LetEventsRun();
}
