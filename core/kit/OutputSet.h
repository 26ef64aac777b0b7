#pragma once
// Results made of several files: whole or not at all.
#include <functional>
#include <string>
#include <vector>

#include "StmxErrors.h"

struct TPendingFile;

// A file of a result set that could not be taken back: its final name
// holds the job's file, or a copy of the earlier file stays beside it.
struct TFileNotTakenBack {
    enum class TWhat {
        NewOverEarlier,     // the final name holds the job's file; the earlier one is under Hidden
        NewWithoutEarlier,  // the final name holds the job's file; it had none before
        EarlierWithCopy,    // the final name holds the earlier file again; a copy of it is under Hidden
    };
    TWhat What = TWhat::NewOverEarlier;
    std::string Target;  // the final name, as given
    std::string Hidden;  // the hidden file, with its folder
    int Error = 0;       // the system's reason
};

// What removing the files of a result set came to.
struct TSetRemoval {
    int Removed = 0;      // files of the set removed (or the earlier file put back over)
    int Left = 0;         // unfinished files (hidden ".part-" names) that could not be removed
    int NotRestored = 0;  // files the set had replaced that could not be put back
    std::string Folder;   // the folder of the first unfinished file left
    int Error = 0;        // and the system's reason
    std::vector<TFileNotTakenBack> NotTakenBack;  // in the order of the set
};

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
// same folders.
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
    // put back. Throws std::logic_error once the set has ended (committed,
    // discarded, or after a failed Commit).
    void Commit();
    // Removes the set's files, and says what came of it (of a failed
    // Commit's removal too).
    TSetRemoval Discard() noexcept;
    // The targets of the complete files the set holds, in the order written.
    std::vector<std::string> Targets() const;

    // The innermost set open on the calling thread (null when none).
    static TOutputSet* Current();

private:
    friend struct TOutputSetAccess;
    enum class TPhase { Open, Handed, Committed, Failed, Discarded };
    TOutputSet* enclosing_ = nullptr;
    std::vector<TPendingFile*> files_;  // complete, in the order written
    int openOutputs_ = 0;               // outputs of the set being written
    TPhase phase_ = TPhase::Open;
    TSetRemoval failedCommit_;          // what a failed Commit removed
    void End() noexcept;                // no longer the thread's open set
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
// how many unfinished ones could not be removed (where, and why); and, one
// line each, every final name that holds the job's file and where the earlier
// file it replaced is kept. Message alone when there were none.
std::string WithFilesRemovedNote(const std::string& Message, const TSetRemoval& removal, const std::string& job);

// Runs write, whose outputs are one result (a TOutputSet), and commits them.
// When write or the commit fails with StmxError, the files are removed and
// the error's message says so (WithFilesRemovedNote; a refusal of one file
// stays a refusal); any other exception removes them too and goes on as it
// came.
template <class Write>
void AsOneResult(Write&& write, const std::string& job = "job") {
    TOutputSet files;
    try {
        write();
        files.Commit();
    } catch (const StmxFileRefusal& e) {
        const std::string message = WithFilesRemovedNote(e.what(), files.Discard(), job);
        if (message == e.what()) throw;
        throw StmxFileRefusal(message);
    } catch (const StmxError& e) {
        const std::string message = WithFilesRemovedNote(e.what(), files.Discard(), job);
        if (message == e.what()) throw;
        throw StmxError(message);
    }
}

// Tests only: makes the exchanging rename of a result set's commit
// unavailable, as on a file system without it, so that the kept copy of a
// replaced file is made another way.
void UseExchangingRenames(bool use);

// Tests only: the file operations of a commit and of taking a set back.
enum class TCommitStep {
    RenameIn,       // the complete file onto a free name (or, without exchanges, over the earlier file)
    Exchange,       // the complete file exchanged with the earlier file
    ExchangeBack,   // what came out of an exchange put back
    KeepExchanged,  // what came out of an exchange to its hidden ".earlier-" name
    Link,           // a second, hidden name of the earlier file
    Copy,           // a hidden copy of the earlier file (no exchanges, no links)
    PutBack,        // the earlier file renamed back over the job's
    Remove,         // a file of the set removed
};
// Called with the table of our files locked before each step on the file of
// `target`: a nonzero error number makes the step fail with it, undone. An
// empty hook: none.
void SetCommitStepHook(std::function<int(TCommitStep step, const std::string& target)> hook);

// What the kit's own code (the outputs, the table of our files) may change
// of a set.
struct TOutputSetAccess {
    static int& OpenOutputs(TOutputSet& s) { return s.openOutputs_; }
    static std::vector<TPendingFile*>& Files(TOutputSet& s) { return s.files_; }
    static bool IsOpen(const TOutputSet& s) { return s.phase_ == TOutputSet::TPhase::Open; }
};
