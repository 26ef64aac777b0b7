#include "StmxBlocks.h"

#include <sys/resource.h>

#include <algorithm>

#include "Progress.h"
#include "StmxErrors.h"

namespace {
constexpr int32_t DefaultBlockFrames = 128;
int32_t blockFrames = DefaultBlockFrames;
}  // namespace

int32_t StmxBlockFrames() { return blockFrames; }

void SetStmxBlockFrames(int32_t frames) { blockFrames = frames > 0 ? frames : DefaultBlockFrames; }

TStepSpreader::TStepSpreader(const TStreamSteps& steps, int64_t totalUnits)
    : steps_(steps), total_(std::max<int64_t>(totalUnits, 1)) {}

bool TStepSpreader::TakeDue(int due) {
    while (taken_ < due) {
        ++taken_;
        if (steps_.Progress) steps_.Progress->StepProgress();
        if (steps_.AfterStep && !steps_.AfterStep(taken_)) return false;
    }
    return true;
}

bool TStepSpreader::Done(int64_t units) {
    done_ += units;
    if (steps_.Progress) steps_.Progress->LetEventsRun();
    if (steps_.Steps <= 0) return true;
    // Step k is due once (k-1)/Steps of the work is done: k <= done*Steps/total + 1.
    const long double due = static_cast<long double>(std::min(done_, total_)) * steps_.Steps / total_ + 1;
    return TakeDue(std::min(steps_.Steps, static_cast<int>(due)));
}

bool TStepSpreader::Finish() { return TakeDue(std::max(steps_.Steps, 0)); }

void TFirstRefusal::Note(int rank, int64_t place, const std::string& message) {
    if (!Before(rank, place)) return;
    Rank = rank;
    Place = place;
    Message = message;
}

void TFirstRefusal::Throw() const { throw StmxError(Message); }

void MakeRoomForOpenFiles(size_t held) {
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return;
    // Room for the program's own files besides the held ones.
    constexpr rlim_t Spare = 64;
    if (static_cast<rlim_t>(held) + Spare < r.rlim_cur || r.rlim_cur >= r.rlim_max) return;
    r.rlim_cur = r.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &r);
}
