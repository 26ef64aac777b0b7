/*
 * Runs work beside the events, with the caller's current output set installed on the helper
 * thread.
 */
#include "WorkWithEvents.h"

#include "OutputSet.h"

void RunLettingEventsRun(TProgress& progress, const std::function<void()>& work) {
    TOutputSet* result = TOutputSet::Current();
    RunBesideEvents(&progress, [&] {
        const TOutputSetHelper ofTheCaller(result);
        work();
    });
}
