#pragma once
// Results made of several files: whole or not at all.
#include <string>
#include <vector>

#include "StmxErrors.h"

struct TPendingFile;

// What removing the files of a result set came to.
struct TSetRemoval {
    int Removed = 0;      // files of the set removed
    int Left = 0;         // files of the set that could not be removed
    int NotRestored = 0;  // files the set had replaced that could not be put back
    std::string Folder;   // the folder of the first file left or not put back
    int Error = 0;        // and the system's reason
};

// The files that together make one result (a statistics run, a set of ROI
// files): left whole or not at all. While a set is open, the safe outputs
// its thread creates (and those of helper threads it is handed to, see
// TOutputSetHelper) belong to it: once complete, each waits under its
// temporary name, and the set's Commit checks that every target may still
// be replaced and then puts them all in place. A file the set replaces is
// kept, under a hidden name, until every file of the set is in place: an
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

// Message, followed by a line that says what became of the files the job
// had written: "The files this <job> had written were removed." when all
// were, how many could not be removed (where, and why) otherwise; Message
// alone when there were none.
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

// What the kit's own code (the outputs, the table of our files) may change
// of a set.
struct TOutputSetAccess {
    static int& OpenOutputs(TOutputSet& s) { return s.openOutputs_; }
    static std::vector<TPendingFile*>& Files(TOutputSet& s) { return s.files_; }
    static bool IsOpen(const TOutputSet& s) { return s.phase_ == TOutputSet::TPhase::Open; }
};
