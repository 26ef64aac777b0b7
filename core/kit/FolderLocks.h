#pragma once
// Another process's commit into the same folders waits for this one (and
// this one for it): an advisory lock on each folder, taken in one order.
//
// A lock another program holds is waited for without end, as one of the
// commit's waits (CommitWaits.h): beside the job's events, the job's window
// saying "Waiting for another program writing into <folder> (<its name>,
// process <pid>)." and offering Stop and Abort. A Stop ends the wait; the
// lock let go lets the commit go on. A finished result is never given up
// for a lock: another instance copying earlier files on a slow disk holds
// it for minutes.
//
// The kit's own header (the commit of a result uses it).
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "CommitWaits.h"
#include "PendingFiles.h"

// "Waiting for another program writing into <folder>", then, where the
// system tells (/proc/locks), " (<program name>, process <pid>)", then ".".
std::string FolderLockNote(const std::string& folder, dev_t device, ino_t inode);

class TFolderLocks {
public:
    static constexpr size_t MostFolders = 16;  // enough to keep two commits of one result apart

    // Locks the folders of `files`, waiting as `wait` does; takes the
    // table's lock for moments. Throws StmxStopped when a Stop ends the wait
    // (no folder is locked then).
    TFolderLocks(const std::vector<TPendingFile*>& files, TCommitWait& wait);
    ~TFolderLocks();  // closing unlocks
    TFolderLocks(const TFolderLocks&) = delete;
    TFolderLocks& operator=(const TFolderLocks&) = delete;

private:
    std::vector<int> fds_;
};

// Tests only: a call at every try again of a lock another program holds
// (null: none).
void SetFolderLockRetryHook(std::function<void()> hook);
// Tests only: the list of the system's locks read instead of /proc/locks
// ("" to go back).
void SetLocksFile(const std::string& path);
