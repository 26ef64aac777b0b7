#pragma once
// The progress of a long job, as every engine sees it: a window in the
// programs (TPrgForm), a headless double in tests.
//
// The usual pattern: StartProgress(1, count, true, true, true); per item
// StepProgress(), then read Stopped() and, when set, clean up, EndProgress()
// and report the stop; else process the item. Inside a long item (a file of
// hundreds of MB) the engine calls LetEventsRun() as it goes, so that the
// window keeps answering: a Stop click is asked at once, the window
// repaints, the window manager sees it alive; engines that stream long
// files also read the Stop between their blocks (ReadStop).
//
// A confirmed Stop (and Abort) belongs to the job: while a TProgressJob
// lives on the progress, the starts of the job's phases keep it, so that
// every phase reads it; only the start of the next job clears it.
#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class TProgressJob;

// A confirmed Stop as a progress holds it: read on the job's helper threads
// too (as its outputs are put in place), and copied with its progress.
class TStopFlag {
public:
    TStopFlag() = default;
    TStopFlag(const TStopFlag& o) : set_(o.set_.load()) {}
    TStopFlag& operator=(const TStopFlag& o) {
        set_ = o.set_.load();
        return *this;
    }
    TStopFlag& operator=(bool set) {
        set_ = set;
        return *this;
    }
    operator bool() const { return set_.load(); }

private:
    std::atomic<bool> set_{false};
};

class TProgress {
public:
    virtual ~TProgress() = default;
    virtual void StartProgress(int Min, int Max, bool ShowAbort, bool ShowStop, bool AutoClose) = 0;
    // No buttons; closes by itself at the maximum.
    void StartProgressSimple(int Min, int Max) { StartProgress(Min, Max, false, false, true); }
    virtual void StepProgress() = 0;
    // A list job's window: one StepProgress at the start of each of its
    // Items items, and the gauge shows the items done (the first item's step
    // leaves it empty); Stop and Abort as asked; it stays up until
    // EndProgress.
    void StartListProgress(int Items, bool ShowAbort, bool ShowStop) {
        StartProgress(0, Items, ShowAbort, ShowStop, false);
        HoldGaugeAtNextStep();
    }
    // The next StepProgress counts as a step and lets the events run, but
    // leaves the gauge where it is.
    virtual void HoldGaugeAtNextStep() {}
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
    // A new gauge for the item a list job is at, in the window the job
    // shows (TItemProgress): range and position anew; the window, its
    // buttons and its caption stay as they are.
    virtual void StartItemGauge(int Min, int Max) {
        (void)Min;
        (void)Max;
    }
    // A commit of the job's outputs waits (for another program writing into
    // a folder, for the disk): the progress says so with `note` and offers
    // Stop and Abort until EndWait, whatever the job's window showed before
    // (a window already closed is shown again, one without Stop gets it).
    // A Stop confirmed meanwhile is read by the waiting code (Stopped()).
    // Waits do not nest: a second BeginWait changes the note.
    virtual void BeginWait(const std::string& note) { (void)note; }
    virtual void EndWait() {}
    // How many Stops (an Abort among them) have been confirmed on this
    // progress since it was made: a wait ends at one confirmed while it
    // waits, whatever was confirmed before it.
    virtual int StopsConfirmed() const { return 0; }

protected:
    // True while a job runs on this progress: a start is then one of its
    // phases and keeps a confirmed Stop.
    bool InJob() const { return jobs_ > 0; }
    // Forgets a confirmed Stop and Abort (a new job starts).
    virtual void ClearStop() {}

private:
    friend class TProgressJob;
    int jobs_ = 0;
};

// The processors the program's parallel work may use (as
// std::thread::hardware_concurrency tells them, 1 at least): read as a job
// begins (the start of a TProgressJob, the outermost TEventsScope of a
// thread), so that a change between jobs is seen at the next, and kept
// meanwhile: a parallel loop asks the system nothing. Outside any job, read
// at the first call.
int JobProcessors();
// Reads them anew: a job begins.
void ReadJobProcessors();
// Tests only: how they are read from now on (null: as the system tells
// them), read anew at the next call.
void SetProcessorsReading(unsigned (*read)());

// One job on a progress, from its start to its end (scopes nest: the
// outermost is the job). Its start clears an earlier job's Stop.
class TProgressJob {
public:
    explicit TProgressJob(TProgress& p) : p_(p) {
        if (p_.jobs_++ > 0) return;
        p_.ClearStop();
        ReadJobProcessors();
    }
    ~TProgressJob() { --p_.jobs_; }
    TProgressJob(const TProgressJob&) = delete;
    TProgressJob& operator=(const TProgressJob&) = delete;

private:
    TProgress& p_;
};

// Thrown by an engine that reads a confirmed Stop inside an item (between
// the blocks of a long file): the output in work is not committed (its safe
// output is discarded: no file, an earlier file of the name left as it
// was) and the list job ends as stopped. Not an StmxError: no handler of
// failures takes it for one.
//
// A Stop read while a job's outputs were being committed (AsOneResult, a
// result set's or an output's commit) carries the message the job ends with,
// which says what became of the job's files ("You forced a Stop!" and that
// nothing was written); elsewhere it carries none, and the job's own end
// says it was stopped. It carries too what a job that keeps outputs written
// before the Stop says instead: the words of the output in work alone.
class StmxStopped : public std::exception {
public:
    StmxStopped() = default;
    explicit StmxStopped(std::string message, std::string inWorkMessage = "")
        : message_(std::move(message)), inWorkMessage_(std::move(inWorkMessage)) {}
    const char* what() const noexcept override { return message_.empty() ? "stopped" : message_.c_str(); }
    // The message to end the job with; "" when the job's own end says it.
    const std::string& Message() const { return message_; }
    // The message of a job that keeps complete outputs of its own: "You
    // forced a Stop!" and what became of the output in work ("" when the
    // job's own end says it).
    const std::string& InWorkMessage() const { return inWorkMessage_; }

private:
    std::string message_, inWorkMessage_;
};

// Ends the item in work when the job was stopped: throws StmxStopped.
inline void ReadStop(const TProgress& Progress) {
    if (Progress.Stopped()) throw StmxStopped();
}
inline void ReadStop(const TProgress* Progress) {
    if (Progress) ReadStop(*Progress);
}

// The progress of one item of a list job, inside the one window the job
// shows from its first item to its last: the item's starts set the
// window's gauge anew (StartItemGauge), its ends leave the window up, and
// the job's Stop, Abort and events are the window's. A click lands on the
// window whenever it comes, never on a gap between two items.
class TItemProgress : public TProgress {
public:
    explicit TItemProgress(TProgress& List) : list_(List) {}
    void StartProgress(int Min, int Max, bool, bool, bool) override { list_.StartItemGauge(Min, Max); }
    void StepProgress() override { list_.StepProgress(); }
    void EndProgress() override {}
    bool Stopped() const override { return list_.Stopped(); }
    void SetCaption(const std::string& caption) override { list_.SetCaption(caption); }
    void LetEventsRun() override { list_.LetEventsRun(); }
    void StartItemGauge(int Min, int Max) override { list_.StartItemGauge(Min, Max); }
    void BeginWait(const std::string& note) override { list_.BeginWait(note); }
    void EndWait() override { list_.EndWait(); }
    int StopsConfirmed() const override { return list_.StopsConfirmed(); }

private:
    TProgress& list_;
};

// A reader's progress that a confirmed Stop ends: the events run as the
// job's, and once the job is stopped LetEventsRun throws StmxStopped. For
// the readers of long files, which let the events run between their blocks
// on the job's own thread (no worker is running then).
class TStopAtEvents : public TProgress {
public:
    explicit TStopAtEvents(TProgress& Job) : job_(Job) {}
    void StartProgress(int Min, int Max, bool ShowAbort, bool ShowStop, bool AutoClose) override {
        job_.StartProgress(Min, Max, ShowAbort, ShowStop, AutoClose);
    }
    void StepProgress() override { job_.StepProgress(); }
    void HoldGaugeAtNextStep() override { job_.HoldGaugeAtNextStep(); }
    void EndProgress() override { job_.EndProgress(); }
    bool Stopped() const override { return job_.Stopped(); }
    void SetCaption(const std::string& caption) override { job_.SetCaption(caption); }
    void LetEventsRun() override {
        job_.LetEventsRun();
        ReadStop(job_);
    }
    void StartItemGauge(int Min, int Max) override { job_.StartItemGauge(Min, Max); }
    void BeginWait(const std::string& note) override { job_.BeginWait(note); }
    void EndWait() override { job_.EndWait(); }
    int StopsConfirmed() const override { return job_.StopsConfirmed(); }

private:
    TProgress& job_;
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
// loop) and outside a scope it does nothing. Scopes nest; the outermost
// of a thread begins a job (JobProcessors).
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
// The progress of the calling thread's innermost TEventsScope (null when none).
TProgress* ScopeProgress();
// True when the progress of the calling thread's TEventsScope has a
// confirmed Stop (false outside a scope): for code that waits with the
// job's events running and ends its wait on a Stop.
bool ScopeStopped();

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
// step: with StopAtStep(k) the k-th StepProgress (since the last start or
// item gauge) sets Stopped. The Stop holds as the window's does: a start
// clears it only when no TProgressJob runs on the progress.
class THeadlessProgress : public TProgress {
public:
    void StartProgress(int Min, int Max, bool ShowAbort, bool ShowStop, bool AutoClose) override;
    void StepProgress() override;
    void HoldGaugeAtNextStep() override { holdGauge_ = true; }
    void EndProgress() override;
    bool Stopped() const override { return stopped_; }
    void SetCaption(const std::string& caption) override { captions.push_back(caption); }
    void StartItemGauge(int Min, int Max) override;
    void BeginWait(const std::string& note) override;
    void EndWait() override;

    void StopAtStep(int k) { stopAtStep_ = k; }
    // With StopAtEventRun(k) the k-th LetEventsRun (counted from the last
    // start or item gauge) sets Stopped: a Stop pressed inside an item.
    void StopAtEventRun(int k) { stopAtEventRun_ = k; }
    void LetEventsRun() override;
    // A Stop confirmed now (again, when the job was stopped before).
    void ConfirmStop() {
        stopped_ = true;
        ++stops_;
    }
    int StopsConfirmed() const override { return stops_; }

    // What happened, for tests to check.
    int Min = 0, Max = 0, Position = 0;
    int Steps = 0;         // steps since the last start
    int Starts = 0, Ends = 0;
    int ItemGauges = 0;    // StartItemGauge calls since the last start
    bool Shown = false;    // between a start and its close
    bool ShowAbort = false, ShowStop = false, AutoClose = false;
    std::vector<std::string> captions;
    int EventRuns = 0;       // LetEventsRun calls since the last start
    int TotalEventRuns = 0;  // ... since the progress was made
    // Called at every LetEventsRun (a test watches the job from inside).
    std::function<void()> OnEventsRun;
    // The notes of the waits begun, in order, and whether one is on.
    std::vector<std::string> WaitNotes;
    bool Waiting = false;
    // Called at every BeginWait (a test stops the job in a wait).
    std::function<void(const std::string& note)> OnWait;

protected:
    void ClearStop() override { stopped_ = false; }

private:
    void ResetGauge(int min, int max);
    TStopFlag stopped_;
    int stops_ = 0;
    int stopAtStep_ = 0;
    int stopAtEventRun_ = 0;
    bool holdGauge_ = false;
};
