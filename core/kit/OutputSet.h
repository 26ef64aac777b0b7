#pragma once
// Results made of several files: whole or not at all.
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Progress.h"
#include "SetRemoval.h"
#include "StmxErrors.h"

struct TPendingFile;

// The files that together make one result (a statistics run, a set of ROI
// files): left whole or not at all. While a set is open, the safe outputs
// its thread creates (and those of helper threads it is handed to, see
// TOutputSetHelper) belong to it: once complete, each waits under its
// temporary name, and the set's Commit checks that every target may still
// be replaced and then puts them all in place. A file the set replaces is
// kept, under a hidden ".earlier-" name (its own name never left without a
// file), until every file of the set is in place: an
// error, a Discard or an ending signal before that puts each replaced file
// back and removes the set's files; after it, the replaced files are
// dropped. A commit never interleaves with the cleanup of an ending signal
// (whichever thread takes it), nor with another process's commit into the
// same folders (it waits for that one, without end). Its waits (the new
// files written out to the disk, copies of the earlier files where the file
// system can neither exchange nor link, another program's lock) run beside
// the job's events, and a Stop confirmed meanwhile removes the set's files
// before any of them is in place (SetCommit.h).
//
// A set opened while its thread has another open is part of it: its Commit
// hands its files to the enclosing set, and its Discard removes only its
// own. A set is opened and ended on one thread, and outlives the outputs
// created in it.
class TOutputSet {
public:
    TOutputSet();
    ~TOutputSet();  // without Commit: Discard
    TOutputSet(const TOutputSet&) = delete;
    TOutputSet& operator=(const TOutputSet&) = delete;

    // Puts every file of the set in place (or hands them to the enclosing
    // set); throws StmxError(CantWriteMessage(target, reason)) when one
    // cannot be, the set's files being then removed and the replaced ones
    // put back, and StoppedResult(...) when a Stop ends
    // one of its waits. Throws std::logic_error once the set has ended
    // (committed, discarded, or after a failed Commit).
    void Commit();
    // Removes the set's files, and says what came of it (of a failed
    // Commit's removal too).
    TSetRemoval Discard() noexcept;
    // The targets of the complete files the set holds, in the order written.
    std::vector<std::string> Targets() const;
    // The targets the set is to hold, once the job has checked them (added
    // to those told before): taken back before all of them were begun, the
    // set says what became of the files of every one of them, the earlier
    // file of a name not yet begun left as it was.
    void Plan(const std::vector<std::string>& targets);

    // The innermost set open on the calling thread (null when none).
    static TOutputSet* Current();

private:
    friend struct TOutputSetAccess;
    enum class TPhase { Open, Handed, Committed, Failed, Discarded };
    TOutputSet* enclosing_ = nullptr;
    std::vector<TPendingFile*> files_;  // complete, in the order written
    // The targets of outputs that failed as they were written (their
    // unfinished files removed then): counted among the files the set
    // removes.
    std::vector<std::string> failedOutputs_;
    std::vector<std::string> planned_;  // the targets told to Plan
    bool begun_ = false;                // an output was created in it (or in a set within it)
    TPhase phase_ = TPhase::Open;
    TSetRemoval failedCommit_;          // what a failed Commit removed
    void End() noexcept;                // no longer the thread's open set
};

// Tells the innermost set open on the calling thread (none: nothing) the
// targets it is to hold (TOutputSet::Plan): what a job writing one result
// (AsOneResult) calls once it has checked its outputs.
void PlanResultTargets(const std::vector<std::string>& targets);

// While it lives, every output the program puts in place, alone or with its
// result set, on whatever thread, is told to `placed` with its target once
// it is in place, with `afterStop` set when the job's `progress` had a
// confirmed Stop as the output (or the last file of its result) took its
// name: a list job learns which of its outputs were complete before a Stop
// and which were finished after it, whatever Stop comes while the folder is
// written out afterwards. Scopes nest: the innermost is told; `placed` runs
// under a lock of its own, and puts nothing in place.
class TPlacedOutputs {
public:
    TPlacedOutputs(const TProgress& progress, std::function<void(const std::string& target, bool afterStop)> placed);
    ~TPlacedOutputs();
    TPlacedOutputs(const TPlacedOutputs&) = delete;
    TPlacedOutputs& operator=(const TPlacedOutputs&) = delete;
    // Whether the innermost scope's progress has a confirmed Stop now (false
    // without a scope): read as a result's last file takes its name, on the
    // thread that renames it.
    static bool StoppedNow();
    // Tells the innermost scope, if any.
    static void Tell(const std::vector<std::string>& targets, bool afterStop);

private:
    const TProgress& progress_;
    std::function<void(const std::string&, bool)> placed_;
    TPlacedOutputs* outer_;
};

// On a helper thread of a job: while it lives, the outputs the thread
// creates belong to `set` (null: to none) as if created by the set's thread.
class TOutputSetHelper {
public:
    explicit TOutputSetHelper(TOutputSet* set);
    ~TOutputSetHelper();
    TOutputSetHelper(const TOutputSetHelper&) = delete;
    TOutputSetHelper& operator=(const TOutputSetHelper&) = delete;

private:
    TOutputSet* previous_;
};

// Message, followed by lines that say what became of the files the job had
// written: "The files this <job> had written were removed." when all were;
// otherwise, in a few lines, how many unfinished ones could not be removed
// (where, and why), how many final names hold the job's files, how many
// earlier versions are kept aside and under which hidden names, and what
// the user can do with them; then an empty line and, as the message's
// details, every such file one line each. Message alone when there were
// none.
std::string WithFilesRemovedNote(const std::string& Message, const TSetRemoval& removal, const std::string& job);

// The end message of a job whose result a Stop removed: "You forced a
// Stop!", then "Nothing was written: the files this <job> had written were
// removed." (or "Nothing was written." when it had written none), or what
// could not be taken back (as WithFilesRemovedNote says it). For jobs that
// hold a TOutputSet themselves.
std::string StoppedResultMessage(const TSetRemoval& removal, const std::string& job);
// What a job that keeps complete outputs written before the Stop says
// instead, of the output in work alone: "You forced a Stop!", then that it
// was not written, its name, its unfinished files removed and the earlier
// files of its names left as they were, named (or what could not be taken
// back).
std::string StoppedOutputInWorkMessage(const TSetRemoval& removal);
// What a job that keeps complete outputs written before a failure says of
// it: the failure's words (cause), then the same lines of the output in
// work alone.
std::string FailedOutputInWorkMessage(const std::string& cause, const TSetRemoval& removal);
// The Stop a commit ends with once its files are removed: both messages.
StmxStopped StoppedResult(const TSetRemoval& removal, const std::string& job);
// An output removed before it took its name: whether a file of that name
// stays there.
TOutputTakenBack OutputRemovedUnplaced(const std::string& target);
// Whether a file of the name of one of the outputs taken back stays there.
bool AnyEarlierFileStays(const TSetRemoval& removal);

// The earlier versions that results put in place since the last call
// could not remove (they stay under their hidden ".earlier-" names): a note
// of a few lines saying so and what the user can do, then an empty line and
// the files one line each; "" when none. Forgets them.
std::string TakeEarlierFilesLeftNote();

// A note (a few lines, perhaps then an empty line and its details) added to
// a message (perhaps with details of its own): the note's lines after the
// message's, its details after the message's details.
std::string WithNoteAdded(const std::string& message, const std::string& note);

// The two removals of one failure, said as one: those of an enclosing
// result's files (first) and of a result within it.
TSetRemoval JoinedRemovals(const TSetRemoval& first, const TSetRemoval& then);

// What the error that ended a result carries beside its message: the
// failure's own words (Cause) and what taking back the result's files came
// to, so that a job that keeps complete outputs of its own says it of the
// output in work alone (FailedOutputInWorkMessage), and an enclosing result
// that fails with it joins its own removal to it instead of a second note.
class TResultTakenBack {
public:
    TResultTakenBack(std::string cause, TSetRemoval removal) : cause_(std::move(cause)), removal_(std::move(removal)) {}
    virtual ~TResultTakenBack() = default;
    const std::string& Cause() const { return cause_; }
    const TSetRemoval& Removal() const { return removal_; }

private:
    std::string cause_;
    TSetRemoval removal_;
};

// An error of kind Error (a refusal stays one) whose result was taken back:
// its message is the cause with WithFilesRemovedNote.
template <class Error>
class TResultFailed : public Error, public TResultTakenBack {
public:
    TResultFailed(const std::string& cause, TSetRemoval removal, const std::string& job)
        : Error(WithFilesRemovedNote(cause, removal, job)), TResultTakenBack(cause, std::move(removal)) {}
};

// What the error `e`, of a result taken back, carries (null for any other).
inline const TResultTakenBack* ResultTakenBackOf(const std::exception& e) {
    return dynamic_cast<const TResultTakenBack*>(&e);
}

// In a handler of `e`: throws it again, as its kind, as the error of a
// result taken back (`removal`), joined to the removal it carries when a
// result within this one failed with it; as it is when nothing was taken
// back.
template <class Error>
[[noreturn]] void ThrowResultTakenBack(const Error& e, TSetRemoval removal, const std::string& job) {
    const TResultTakenBack* inner = ResultTakenBackOf(e);
    if (inner) removal = JoinedRemovals(removal, inner->Removal());
    const std::string cause = inner ? inner->Cause() : std::string(e.what());
    if (!inner && WithFilesRemovedNote(cause, removal, job) == cause) throw;
    throw TResultFailed<Error>(cause, std::move(removal), job);
}

// Runs write, whose outputs are one result (a TOutputSet), and commits them.
// When write or the commit fails with StmxError, the files are removed and
// the error, of its kind, says so (TResultFailed: a refusal stays a
// refusal; a result within this one that failed before is said with it,
// once); a Stop (StmxStopped from write or the commit) removes
// them and ends with StoppedResult(...); any other
// exception removes them too and goes on as it came.
template <class Write>
void AsOneResult(Write&& write, const std::string& job = "job") {
    TOutputSet files;
    try {
        write();
        files.Commit();
    } catch (const StmxFileRefusal& e) {
        ThrowResultTakenBack(e, files.Discard(), job);
    } catch (const StmxRefusal& e) {
        ThrowResultTakenBack(e, files.Discard(), job);
    } catch (const StmxError& e) {
        ThrowResultTakenBack(e, files.Discard(), job);
    } catch (const StmxStopped&) {
        throw StoppedResult(files.Discard(), job);
    }
}

// What the kit's own code (the outputs, the table of our files) may change
// of a set.
struct TOutputSetAccess {
    static std::vector<TPendingFile*>& Files(TOutputSet& s) { return s.files_; }
    static bool IsOpen(const TOutputSet& s) { return s.phase_ == TOutputSet::TPhase::Open; }
    static void NoteFailedOutput(TOutputSet& s, const std::string& target) { s.failedOutputs_.push_back(target); }
    // An output created in s: s and the sets it is within have begun.
    static void NoteBegun(TOutputSet& s) {
        for (TOutputSet* set = &s; set; set = set->enclosing_) set->begun_ = true;
    }
};
