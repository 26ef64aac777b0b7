#pragma once
// Another process's commit into the same folders waits for this one (and
// this one for it): an advisory lock on each folder, taken in one order.
//
// The kit's own header (the result sets use it).
#include <cstddef>
#include <vector>

#include "PendingFiles.h"

class TFolderLocks {
public:
    static constexpr size_t MostFolders = 16;  // enough to keep two commits of one result apart

    // Locks the folders of `files`; takes the table's lock for a moment.
    explicit TFolderLocks(const std::vector<TPendingFile*>& files);
    ~TFolderLocks();  // closing unlocks
    TFolderLocks(const TFolderLocks&) = delete;
    TFolderLocks& operator=(const TFolderLocks&) = delete;

private:
    std::vector<int> fds_;
};
