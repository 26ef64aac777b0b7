#pragma once
// Another process's commit into the same folders waits for this one (and
// this one for it): an advisory lock on each folder, taken in one order.
// A lock another program holds is waited for without blocking: the lock is
// tried again and again while the job's events run (a Stop ends the wait),
// and after FolderLockWaitLimit the commit gives up, saying so: a program
// stopped inside its commit, or one that keeps the folder locked, never
// leaves this one waiting without end.
//
// The kit's own header (the result sets use it).
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "PendingFiles.h"

inline constexpr std::chrono::milliseconds FolderLockWaitLimit{10000};

// "Can't write <target>: another program is writing into <folder>".
std::string FolderLockedMessage(const std::string& target, const std::string& folder);

class TFolderLocks {
public:
    static constexpr size_t MostFolders = 16;  // enough to keep two commits of one result apart

    // Locks the folders of `files`; takes the table's lock for a moment.
    // Throws StmxError(FolderLockedMessage(...)) when a folder stays locked
    // by another program for the wait's limit, and StmxStopped when the job
    // is stopped meanwhile (through the calling thread's events scope); no
    // folder is locked then.
    explicit TFolderLocks(const std::vector<TPendingFile*>& files);
    ~TFolderLocks();  // closing unlocks
    TFolderLocks(const TFolderLocks&) = delete;
    TFolderLocks& operator=(const TFolderLocks&) = delete;

private:
    std::vector<int> fds_;
};

// Tests only: the limit of the wait for a folder's lock (FolderLockWaitLimit
// when not set), and a call at every try again (null: none).
void SetFolderLockWaitLimit(std::chrono::milliseconds limit);
void SetFolderLockRetryHook(std::function<void()> hook);
