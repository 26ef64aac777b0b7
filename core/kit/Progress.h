#pragma once
// The progress of a long job, as every engine sees it: a window in the
// programs (TPrgForm), a headless double in tests.
//
// The usual pattern: StartProgress(1, count, true, true, true); per item
// StepProgress(), then read Stopped() and, when set, clean up, EndProgress()
// and report the stop; else process the item.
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
};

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

    // What happened, for tests to check.
    int Min = 0, Max = 0, Position = 0;
    int Steps = 0;         // steps since the last start
    int Starts = 0, Ends = 0;
    bool Shown = false;    // between a start and its close
    bool ShowAbort = false, ShowStop = false, AutoClose = false;
    std::vector<std::string> captions;

private:
    bool stopped_ = false;
    int stopAtStep_ = 0;
};
