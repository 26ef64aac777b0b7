#pragma once
// The progress of a long job, as every engine sees it: a window in the
// programs (TPrgForm), a headless double in tests.
//
// The usual pattern: StartProgress(1, count, true, true, true); per item
// StepProgress(), then read Stopped() and, when set, clean up, EndProgress()
// and report the stop; else process the item. Inside a long item (a file of
// hundreds of MB) the engine calls LetEventsRun() as it goes, so that the
// window keeps answering: a Stop click is asked at once (and seen at the
// next step), the window repaints, the window manager sees it alive.
#include <functional>
#include <string>
#include <vector>

class TProgress {
public:
    virtual ~TProgress() = default;
    virtual void StartProgress(int Min, int Max, bool ShowAbort, bool ShowStop, bool AutoClose) = 0;
    // No buttons; closes by itself at the maximum.
    void StartProgressSimple(int Min, int Max) { StartProgress(Min, Max, false, false, true); }
    virtual void StepProgress() = 0;
    virtual void EndProgress() = 0;
    virtual bool Stopped() const = 0;
    // The window title, set by callers before starting.
    virtual void SetCaption(const std::string& caption) = 0;
    // Lets the program's pending events run when they have not run for a
    // while (a tenth of a second or so). Call it as often as convenient
    // (per frame, per block of values, per text line): when nothing is due
    // it costs a clock reading. After a confirmed Abort it ends the program
    // at once.
    virtual void LetEventsRun() {}
};

// Progress->LetEventsRun() for engines whose progress is optional (null:
// nothing to let run).
inline void LetEventsRun(TProgress* Progress) {
    if (Progress) Progress->LetEventsRun();
}

// The job's events for code that takes no progress of its own (the numeric
// kernels: products, decompositions, parallel loops). While a
// TEventsScope lives on a thread, LetScopeEventsRun() on that thread calls
// its progress's LetEventsRun; on other threads (the workers of a parallel
// loop) and outside a scope it does nothing. Scopes nest.
class TEventsScope {
public:
    explicit TEventsScope(TProgress& Progress);
    ~TEventsScope();
    TEventsScope(const TEventsScope&) = delete;
    TEventsScope& operator=(const TEventsScope&) = delete;

private:
    TProgress* previous_;
};
void LetScopeEventsRun();
// True when a TEventsScope lives on the calling thread.
bool InEventsScope();

// The phases of a job without Stop and Abort, each with its caption and its
// own gauge; the progress window is ended and its caption cleared however the
// job leaves.
class TProgressPhases {
public:
    explicit TProgressPhases(TProgress& p) : p_(p) {}
    ~TProgressPhases() {
        p_.EndProgress();
        p_.SetCaption("");
    }
    TProgressPhases(const TProgressPhases&) = delete;
    TProgressPhases& operator=(const TProgressPhases&) = delete;
    void Start(const std::string& caption, int Max) {
        p_.SetCaption(caption);
        p_.StartProgressSimple(1, Max);
    }

private:
    TProgress& p_;
};

// A progress without a window. Tests use it to press Stop before a given
// step: with StopAtStep(k) the k-th StepProgress sets Stopped.
class THeadlessProgress : public TProgress {
public:
    void StartProgress(int Min, int Max, bool ShowAbort, bool ShowStop, bool AutoClose) override;
    void StepProgress() override;
    void EndProgress() override;
    bool Stopped() const override { return stopped_; }
    void SetCaption(const std::string& caption) override { captions.push_back(caption); }

    void StopAtStep(int k) { stopAtStep_ = k; }
    // With StopAtEventRun(k) the k-th LetEventsRun (counted from the last
    // start) sets Stopped: a Stop pressed inside an item.
    void StopAtEventRun(int k) { stopAtEventRun_ = k; }
    void LetEventsRun() override;

    // What happened, for tests to check.
    int Min = 0, Max = 0, Position = 0;
    int Steps = 0;         // steps since the last start
    int Starts = 0, Ends = 0;
    bool Shown = false;    // between a start and its close
    bool ShowAbort = false, ShowStop = false, AutoClose = false;
    std::vector<std::string> captions;
    int EventRuns = 0;       // LetEventsRun calls since the last start
    int TotalEventRuns = 0;  // ... since the progress was made
    // Called at every LetEventsRun (a test watches the job from inside).
    std::function<void()> OnEventsRun;

private:
    bool stopped_ = false;
    int stopAtStep_ = 0;
    int stopAtEventRun_ = 0;
};
