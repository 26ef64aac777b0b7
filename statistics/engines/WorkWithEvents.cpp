#include "WorkWithEvents.h"

#include <utility>

#include "OutputSet.h"

namespace {
// The work as the calling thread's: the files it writes belong to the
// result the caller has open.
std::function<void()> OfTheCallersResult(std::function<void()> work) {
    return [work = std::move(work), result = TOutputSet::Current()] {
        const TOutputSetHelper ofTheCaller(result);
        work();
    };
}
}  // namespace

void TResultWork::Start(std::function<void()> work) { work_.Start(OfTheCallersResult(std::move(work))); }

void RunLettingEventsRun(TProgress& progress, const std::function<void()>& work) {
    RunBesideEvents(&progress, OfTheCallersResult(work));
}
