/*
 * Keeps the headless progress's bookkeeping, the processor count of a job and the calling thread's
 * events scope. StartProgress and StartItemGauge both reset the gauge and the per-start counters
 * that StopAtStep and StopAtEventRun compare against. The processor count is cached in an atomic
 * and read anew at each job's start. TEventsScope keeps a thread-local stack of progresses and
 * restores the previous one when it ends.
 */
#include "Progress.h"

#include <algorithm>
#include <climits>
#include <thread>
#include <utility>

void THeadlessProgress::ResetGauge(int min, int max) {
    Min = min;
    Max = max;
    Position = min;
    Steps = 0;
    EventRuns = 0;
}

void THeadlessProgress::StartProgress(int min, int max, bool showAbort, bool showStop, bool autoClose) {
    ResetGauge(min, max);
    holdGauge_ = false;
    ++Starts;
    Shown = true;
    ShowAbort = showAbort;
    ShowStop = showStop;
    AutoClose = autoClose;
    ItemGauges = 0;
    // A phase of a running job keeps its Stop.
    if (!InJob()) stopped_ = false;
}

void THeadlessProgress::StartItemGauge(int min, int max) {
    ResetGauge(min, max);
    ++ItemGauges;
}

void THeadlessProgress::StepProgress() {
    ++Steps;
    // The hold flag is cleared whether or not it skips the step, and Position stops at Max: with
    // Min 0, Max 2, the second step reaches 2, closing an AutoClose gauge.
    if (!std::exchange(holdGauge_, false) && Position < Max) ++Position;
    if (Position >= Max && AutoClose) Shown = false;
    // Steps restarts at each start or item gauge, so StopAtStep(2) stops at the second step after
    // the latest one.
    if (stopAtStep_ > 0 && Steps == stopAtStep_) ConfirmStop();
}

void THeadlessProgress::EndProgress() {
    ++Ends;
    Shown = false;
}

void THeadlessProgress::BeginWait(const std::string& note) {
    WaitNotes.push_back(note);
    Waiting = true;
    if (OnWait) OnWait(note);
}

void THeadlessProgress::EndWait() { Waiting = false; }

void THeadlessProgress::LetEventsRun() {
    ++EventRuns;
    ++TotalEventRuns;
    if (stopAtEventRun_ > 0 && EventRuns == stopAtEventRun_) ConfirmStop();
    if (OnEventsRun) OnEventsRun();
}

namespace {
unsigned SystemProcessors() { return std::thread::hardware_concurrency(); }
std::atomic<unsigned (*)()> processorsReading{SystemProcessors};
std::atomic<int> jobProcessors{0};  // 0: not read yet
}  // namespace

void ReadJobProcessors() {
    const unsigned n = processorsReading.load()();
    // Clamped to at least 1 because the cached 0 means not read yet, and hardware_concurrency may
    // report 0.
    jobProcessors.store(static_cast<int>(std::clamp<unsigned>(n, 1, INT_MAX)));
}

int JobProcessors() {
    if (const int n = jobProcessors.load(std::memory_order_relaxed)) return n;
    ReadJobProcessors();
    return jobProcessors.load();
}

void SetProcessorsReading(unsigned (*read)()) {
    processorsReading.store(read ? read : SystemProcessors);
    jobProcessors.store(0);
}

namespace {
thread_local TProgress* scopeProgress = nullptr;
}

TEventsScope::TEventsScope(TProgress& Progress) : previous_(scopeProgress) {
    // Only a thread's outermost scope begins a job and reads the processors anew.
    if (!previous_) ReadJobProcessors();
    scopeProgress = &Progress;
}

TEventsScope::~TEventsScope() { scopeProgress = previous_; }

void LetScopeEventsRun() { LetEventsRun(scopeProgress); }

bool InEventsScope() { return scopeProgress != nullptr; }

TProgress* ScopeProgress() { return scopeProgress; }

bool ScopeStopped() { return scopeProgress && scopeProgress->Stopped(); }
