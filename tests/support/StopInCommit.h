#pragma once
// A Stop confirmed while a result set is committed, before its first file
// is put in place: the commit ends there with the job's files removed (the
// earlier ones untouched) and throws StmxStopped carrying Message, as a
// Stop read in one of the commit's waits does. For the jobs' tests: what a
// job says and leaves after such a Stop. While it lives, the first commit
// of a set meets the Stop; later ones are not stopped.
#include <string>

#include "OutputSet.h"
#include "Progress.h"

class TStopInCommit {
public:
    explicit TStopInCommit(std::string message) : message_(std::move(message)) {
        SetCommitStepHook([this](TCommitStep step, const std::string&) -> int {
            // Never from the removal of the set's files (no exception
            // may leave it).
            if (step == TCommitStep::Remove || stops_ > 0) return 0;
            ++stops_;
            throw StmxStopped(message_);
        });
    }
    ~TStopInCommit() { SetCommitStepHook({}); }
    TStopInCommit(const TStopInCommit&) = delete;
    TStopInCommit& operator=(const TStopInCommit&) = delete;
    // The commits stopped so far.
    int Stops() const { return stops_; }

private:
    std::string message_;
    int stops_ = 0;
};

// What such a Stop says: the words of every stopped job, then what became
// of the job's files.
inline const std::string StoppedInCommitMessage =
    "You forced a Stop!\r\nNothing was written: the files this job had written were removed.";
