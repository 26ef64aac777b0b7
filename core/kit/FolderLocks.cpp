#include "FolderLocks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>

#include "CommitWaits.h"
#include "Progress.h"
#include "StmxErrors.h"

namespace {
std::atomic<long long> waitLimitMs{FolderLockWaitLimit.count()};
std::function<void()> retryHook;

// Takes the lock of the folder `fd`, trying again while another program
// holds it, with the events of the calling thread's scope running; false
// when the wait's limit passes first. A Stop throws StmxStopped.
bool TakeLock(int fd) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::duration limit = std::chrono::milliseconds(waitLimitMs.load());
    Clock::time_point eventsRun = start;
    std::chrono::milliseconds pause{1};
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return true;  // a folder that cannot be locked is not waited for
        if (retryHook) retryHook();
        const Clock::time_point now = Clock::now();
        if (now - start >= limit) return false;
        if (now - eventsRun >= WaitEventsInterval) {
            LetScopeEventsRun();
            eventsRun = Clock::now();
        }
        if (ScopeStopped()) throw StmxStopped();
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(16));
    }
}
}  // namespace

std::string FolderLockedMessage(const std::string& target, const std::string& folder) {
    return "Can't write " + target + ": another program is writing into " + folder;
}

TFolderLocks::TFolderLocks(const std::vector<TPendingFile*>& files) {
    TPendingFiles& p = Pending();
    std::vector<TPendingFolder*> folders;
    std::vector<std::string> targets, paths;  // of each lock, for the message
    {
        std::lock_guard<std::mutex> lock(p.Mutex);
        for (TPendingFile* f : files)
            if (std::find(folders.begin(), folders.end(), f->Folder) == folders.end()) folders.push_back(f->Folder);
        std::sort(folders.begin(), folders.end(), [](const TPendingFolder* a, const TPendingFolder* b) {
            return a->Device != b->Device ? a->Device < b->Device : a->Inode < b->Inode;
        });
        if (folders.size() > MostFolders) folders.resize(MostFolders);
        for (TPendingFolder* f : folders) {
            const int fd = FolderFd(p, *f);
            const int lockFd = fd < 0 ? -1 : ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (lockFd < 0) continue;  // a folder that cannot be read is not locked
            fds_.push_back(lockFd);
            paths.push_back(f->Path);
            targets.push_back(
                (*std::find_if(files.begin(), files.end(), [f](const TPendingFile* file) { return file->Folder == f; }))
                    ->Target);
        }
    }
    try {
        for (size_t i = 0; i < fds_.size(); ++i)
            if (!TakeLock(fds_[i])) throw StmxError(FolderLockedMessage(targets[i], paths[i]));
    } catch (...) {
        for (int fd : fds_) ::close(fd);
        throw;
    }
}

TFolderLocks::~TFolderLocks() {
    for (int fd : fds_) ::close(fd);
}

void SetFolderLockWaitLimit(std::chrono::milliseconds limit) { waitLimitMs.store(limit.count()); }

void SetFolderLockRetryHook(std::function<void()> hook) { retryHook = std::move(hook); }
