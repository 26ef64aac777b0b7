#include "FolderLocks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Progress.h"

namespace {
std::function<void()> retryHook;
std::string locksFile = "/proc/locks";  // a test's copy

// True when the process has the file (device, inode) open.
bool HasOpen(pid_t pid, dev_t device, ino_t inode) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode) return true;
    }
    return false;
}

// The process holding a lock on the file (device, inode), as /proc/locks
// lists the locks of the system: 0 when it says none (or cannot be read).
// The list names the device of the file system's whole volume, which is not
// the device a subvolume's files show (btrfs): a lock on the same inode of
// another device is the file's when its process has the file open.
pid_t LockHolder(dev_t device, ino_t inode) {
    std::ifstream locks(locksFile);
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(device), minor(device),
                  static_cast<unsigned long long>(inode));
    const std::string sameInode = ":" + std::to_string(static_cast<unsigned long long>(inode));
    const pid_t self = ::getpid();
    std::vector<pid_t> elsewhere;  // holders of the same inode on another device
    for (std::string line; std::getline(locks, line);) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiting
        // lock's line has "->" after its number.
        std::istringstream in(line);
        std::string number, kind, mode, access, pid, file;
        if (!(in >> number >> kind) || kind == "->") continue;
        if (kind != "FLOCK" && kind != "POSIX" && kind != "OFDLCK") continue;
        if (!(in >> mode >> access >> pid >> file)) continue;
        const long holder = std::strtol(pid.c_str(), nullptr, 10);
        if (holder <= 0 || holder == self) continue;
        if (file == wanted) return static_cast<pid_t>(holder);
        if (file.size() > sameInode.size() && file.compare(file.size() - sameInode.size(), sameInode.size(), sameInode) == 0)
            elsewhere.push_back(static_cast<pid_t>(holder));
    }
    for (const pid_t holder : elsewhere)
        if (HasOpen(holder, device, inode)) return holder;
    return 0;
}

// The name the system gives the process (its command, as ps shows it).
std::string ProgramName(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Takes the lock of the folder `fd` when nobody holds it: true when taken
// (or when the folder cannot be locked at all: not waited for).
bool TryLock(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        return errno != EWOULDBLOCK;
    }
}
}  // namespace

std::string FolderLockNote(const std::string& folder, dev_t device, ino_t inode) {
    std::string note = "Waiting for another program writing into " + folder;
    if (const pid_t holder = LockHolder(device, inode)) {
        const std::string name = ProgramName(holder);
        note += " (" + (name.empty() ? std::string() : name + ", ") + "process " + std::to_string(holder) + ")";
    }
    return note + ".";
}

TFolderLocks::TFolderLocks(const std::vector<TPendingFile*>& files, TCommitWait& wait) {
    TPendingFiles& p = Pending();
    struct TFolder {
        std::string Path;
        dev_t Device;
        ino_t Inode;
    };
    std::vector<TFolder> folders;  // of each lock, for the note
    {
        std::lock_guard<std::mutex> lock(p.Mutex);
        std::vector<TPendingFolder*> all;
        for (TPendingFile* f : files)
            if (std::find(all.begin(), all.end(), f->Folder) == all.end()) all.push_back(f->Folder);
        std::sort(all.begin(), all.end(), [](const TPendingFolder* a, const TPendingFolder* b) {
            return a->Device != b->Device ? a->Device < b->Device : a->Inode < b->Inode;
        });
        if (all.size() > MostFolders) all.resize(MostFolders);
        for (TPendingFolder* f : all) {
            const int fd = FolderFd(p, *f);
            const int lockFd = fd < 0 ? -1 : ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (lockFd < 0) continue;  // a folder that cannot be read is not locked
            fds_.push_back(lockFd);
            folders.push_back({f->Path, f->Device, f->Inode});
        }
    }
    try {
        for (size_t i = 0; i < fds_.size(); ++i) {
            if (TryLock(fds_[i])) continue;
            const TFolder& folder = folders[i];
            std::string note = FolderLockNote(folder.Path, folder.Device, folder.Inode);
            const bool locked = wait.Run(note, true, [&] {
                // Tried again and again: the wait ends as soon as the lock is
                // let go, or at a Stop.
                std::chrono::milliseconds pause{1};
                int tries = 0;
                while (!TryLock(fds_[i])) {
                    if (retryHook) retryHook();
                    if (wait.Stopped()) return;
                    std::this_thread::sleep_for(pause);
                    pause = std::min(pause * 2, std::chrono::milliseconds(20));
                    // Another program may have taken over the lock.
                    if (++tries % 50 == 0) {
                        const std::string now = FolderLockNote(folder.Path, folder.Device, folder.Inode);
                        if (now != note) wait.SetNote(note = now);
                    }
                }
            });
            if (!locked) throw StmxStopped();
        }
    } catch (...) {
        for (int fd : fds_) ::close(fd);
        throw;
    }
}

TFolderLocks::~TFolderLocks() {
    for (int fd : fds_) ::close(fd);
}

void SetFolderLockRetryHook(std::function<void()> hook) { retryHook = std::move(hook); }

void SetLocksFile(const std::string& path) { locksFile = path.empty() ? "/proc/locks" : path; }
