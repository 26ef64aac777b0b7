#include "FolderLocks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

TFolderLocks::TFolderLocks(const std::vector<TPendingFile*>& files) {
    TPendingFiles& p = Pending();
    std::vector<TPendingFolder*> folders;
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
            if (lockFd >= 0) fds_.push_back(lockFd);  // a folder that cannot be read is not locked
        }
    }
    for (int fd : fds_)
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
}

TFolderLocks::~TFolderLocks() {
    for (int fd : fds_) ::close(fd);
}
