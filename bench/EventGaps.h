#pragma once
// A progress that measures the longest stretch of a job without a chance for
// its events to run (from the start, between LetEventsRun calls, to the end):
// what the benchmarks of the long jobs report beside their time.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "Progress.h"

class TEventGaps : public TProgress {
public:
    void StartProgress(int, int, bool, bool, bool) override {}
    void StepProgress() override { Mark(); }
    void EndProgress() override {}
    bool Stopped() const override { return false; }
    void SetCaption(const std::string&) override {}
    void LetEventsRun() override { Mark(); }
    // Runs job(progress) and returns the longest stretch in ms.
    double LongestMs(const std::function<void(TProgress&)>& job) {
        longest_ = 0;
        last_ = Clock::now();
        job(*this);
        Mark();
        return longest_;
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point last_;
    double longest_ = 0;
    void Mark() {
        const Clock::time_point now = Clock::now();
        longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
    }
};
