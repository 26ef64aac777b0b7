#pragma once
// The commit of complete files as one result, over the table of our files
// (PendingFiles.h): each file is put in place keeping the file it replaces
// under a hidden name, and a result that cannot be placed whole is taken
// back, each replaced file returning to its name.
//
// The steps, each of the slow ones one of the commit's waits
// (CommitWaits.h), beside the job's events and ended by a Stop:
//   1. every file is written out to the disk, through the descriptor that
//      wrote it;
//   2. the folders are locked against another process's commit
//      (FolderLocks.h), waiting without end for one that holds them;
//   3. where the file system has neither the exchanging rename nor hard
//      links, the room for copies of the earlier files is checked (beside
//      the result's new files, written already) and the copies are made
//      (EarlierCopy.h), each under an unfinished file's hidden name until it
//      is whole and on the disk (compared with the earlier file once made
//      where that file's stamps could not show a write made while it was
//      copied); the earlier file stays open from its copy on, so that the
//      set, taken back, puts back its bytes as they are then (past the files
//      the table may hold, the copy is compared with the file just before
//      the renames instead);
//   4. under the table's lock, every target is checked again (it may not
//      have been made write-protected, nor changed since its copy) and the
//      files are renamed in, so that an ending signal's cleanup never meets a
//      rename half done;
//   5. the folders are written out (their new entries on the disk; no Stop
//      ends this wait), and the earlier files dropped, one at a time.
//
// The kit's own header (the result sets, the outputs and the ending signals
// use it).
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "PendingFiles.h"
#include "SetRemoval.h"

// Puts the complete files (not yet written out, or written out) in place as
// one result. Called without the table's lock; `files` is emptied. On
// failure every file is removed (`removal` says what came of it, the
// replaced files put back) and StmxError(CantWriteMessage(target, reason))
// is thrown; a Stop that ends one of the waits (when `stopEndsWaits`) throws
// a plain StmxStopped; another exception goes on as it came. `onPlaced`,
// when given, runs as soon as the last file has taken its name, on the thread
// that renamed it, with the table's lock held.
void CommitFiles(std::vector<TPendingFile*>& files, bool stopEndsWaits, TSetRemoval& removal,
                 const std::function<void()>& onPlaced = nullptr);

// Removes the files of the set, the first `placed` of them in place (their
// replaced files put back), and forgets them all; what could not be undone is
// listed file by file. Called with the table's lock held.
TSetRemoval RemoveSetFiles(TPendingFiles& p, std::vector<TPendingFile*>& files, size_t placed);

// The earlier versions that results put in place could not remove since the
// last call, forgotten then.
std::vector<TEarlierFileLeft> TakeEarlierFilesLeft();

// Tests only: makes the exchanging rename of a commit unavailable, as on a
// file system without it, so that the earlier files are kept another way.
void UseExchangingRenames(bool use);

// Tests only: the file operations of a commit and of taking a set back.
enum class TCommitStep {
    RenameIn,       // the complete file onto a free name (or, without exchanges, over the earlier file)
    Exchange,       // the complete file exchanged with the earlier file
    ExchangeBack,   // what came out of an exchange put back
    KeepExchanged,  // what came out of an exchange to its hidden ".earlier-" name
    Link,           // a second, hidden name of the earlier file (or a folder's try of links)
    Copy,           // a hidden copy of the earlier file begun (no exchanges, no links)
    PutBack,        // the earlier file renamed back over the job's
    Remove,         // a file of the set removed, or an earlier file dropped
};
// Called with the table of our files locked before each step on the file of
// `target`: a nonzero error number makes the step fail with it, undone. An
// empty hook: none.
void SetCommitStepHook(std::function<int(TCommitStep step, const std::string& target)> hook);
