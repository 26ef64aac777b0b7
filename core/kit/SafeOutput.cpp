#include "SafeOutput.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <list>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "StmxErrors.h"
#include "TextNum.h"

// ------------------------------------------------ the files of ours on disk
//
// Every temporary this process has on disk, and every file a result set has
// put in place or moved aside until the set is done with it, is entered in
// one table under one lock. Files are created, renamed and removed under
// that lock, and the cleanup of an ending signal (on the thread that waits
// for the signals) or of a program ended at once takes it for good: it
// always finds every file in a known state, never a rename half done.

// A folder that holds files of ours. Its handle stays open while a file of
// ours is being written in it; otherwise it may be closed (a set of files in
// a thousand folders would run out of open files) and the folder is opened
// again by its path, checked to be the same folder, when needed.
struct TPendingFolder {
    std::string Path;  // absolute
    dev_t Device = 0;
    ino_t Inode = 0;
    int Fd = -1;       // O_PATH; -1 while closed
    int Writers = 0;   // files of ours being written in it
    int Users = 0;     // entries that name it
};

enum class TPendingState {
    Writing,    // the temporary is being written (a work file stays so)
    Complete,   // complete, waiting under Temp for its set's commit
    Placed,     // renamed onto a name that was free
    Exchanged,  // in place; the file it replaced is under Temp
    KeptAside,  // in place; the file it replaced is under Kept
};

struct TPendingFile {
    pid_t Owner = 0;  // a forked child never removes its parent's files
    TPendingFolder* Folder = nullptr;
    std::string Target;  // as given, for messages
    std::string Name;    // the target's name in its folder
    std::string Temp;    // the temporary's name
    std::string Kept;    // where a replaced file is kept when it could not be exchanged
    TPendingState State = TPendingState::Writing;
    TOutputSet* Set = nullptr;
    std::list<TPendingFile>::iterator Self;
};

// What the result sets' code may change of a set.
struct TOutputSetAccess {
    static int& OpenOutputs(TOutputSet& s) { return s.openOutputs_; }
    static std::vector<TPendingFile*>& Files(TOutputSet& s) { return s.files_; }
    static bool IsOpen(const TOutputSet& s) { return s.phase_ == TOutputSet::TPhase::Open; }
};

namespace {

struct TPendingFiles {
    std::mutex Mutex;
    std::list<TPendingFolder> Folders;
    std::list<TPendingFile> Files;
    int OpenFolders = 0;  // folder handles open
};

// Never destroyed: a signal's cleanup and a program's end use it to the last.
TPendingFiles& Pending() {
    static TPendingFiles* pending = new TPendingFiles;
    return *pending;
}

// Folder handles kept open beyond those of folders with files being written.
constexpr int IdleFoldersKeptOpen = 16;

void CloseIdleFolders(TPendingFiles& p, const TPendingFolder* inUse, int keep = IdleFoldersKeptOpen) {
    for (auto f = p.Folders.begin(); f != p.Folders.end() && p.OpenFolders > keep; ++f)
        if (&*f != inUse && f->Fd >= 0 && f->Writers == 0) {
            ::close(f->Fd);
            f->Fd = -1;
            --p.OpenFolders;
        }
}

// The folder of the handle `fd` (taken over), entered once however many
// files of ours it holds; null (errno set) when it cannot be looked at.
TPendingFolder* AdoptFolder(TPendingFiles& p, int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    for (TPendingFolder& f : p.Folders)
        if (f.Device == st.st_dev && f.Inode == st.st_ino) {
            if (f.Fd < 0) {
                f.Fd = fd;
                ++p.OpenFolders;
            } else {
                ::close(fd);
            }
            ++f.Users;
            return &f;
        }
    // Its absolute path, to open it again after its handle was closed.
    std::string absolute = path;
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n > 0 && target[0] == '/') {
        absolute.assign(target, static_cast<size_t>(n));
    } else if (path.empty() || path[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd)) absolute = std::string(cwd) + "/" + path;
    }
    TPendingFolder folder;
    folder.Path = absolute;
    folder.Device = st.st_dev;
    folder.Inode = st.st_ino;
    folder.Fd = fd;
    folder.Users = 1;
    p.Folders.push_back(std::move(folder));
    ++p.OpenFolders;
    return &p.Folders.back();
}

// A handle of the folder for the next file operations; -1 (errno set) when
// it is no longer where it was.
int FolderFd(TPendingFiles& p, TPendingFolder& f) {
    if (f.Fd >= 0) return f.Fd;
    int fd = ::open(f.Path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {  // the program's other files take the room
        CloseIdleFolders(p, &f, 0);
        fd = ::open(f.Path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_dev != f.Device || st.st_ino != f.Inode) {
        ::close(fd);
        errno = ENOENT;
        return -1;
    }
    f.Fd = fd;
    ++p.OpenFolders;
    CloseIdleFolders(p, &f);
    return fd;
}

void ReleaseFolder(TPendingFiles& p, TPendingFolder* f) {
    if (--f->Users > 0) return;
    if (f->Fd >= 0) {
        ::close(f->Fd);
        --p.OpenFolders;
    }
    for (auto i = p.Folders.begin(); i != p.Folders.end(); ++i)
        if (&*i == f) {
            p.Folders.erase(i);
            break;
        }
}

// The entry forgotten (its files are no longer ours to remove).
void ForgetFile(TPendingFiles& p, TPendingFile* f) {
    if (f->State == TPendingState::Writing) {
        --f->Folder->Writers;
        CloseIdleFolders(p, nullptr);
    }
    ReleaseFolder(p, f->Folder);
    p.Files.erase(f->Self);
}

// ------------------------------------------------- large files freed later
//
// The file system frees a file's blocks when its last name and its last
// handle go: for an image of several gigabytes that takes seconds (4 s for
// 12 GB here), and when it happens in the rename that puts a new output in
// place, or as a stopped output is removed, the job's window stands still
// meanwhile. A large file about to be replaced or removed is therefore held
// by a handle while its name goes, and the handle is closed by a thread of
// its own.

// Files smaller than this are freed at once: their blocks go in moments.
constexpr long long FreedLaterFromBytes = 64LL << 20;

// A handle on the large regular file `name` of the folder, or -1.
int HoldLargeFile(int folder, const char* name) {
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        static_cast<long long>(st.st_blocks) * 512 < FreedLaterFromBytes)
        return -1;
    return ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

// The handles go to the closing thread through a pipe: handing one over
// takes no lock (a forked child, which has none of its parent's threads,
// starts its own thread and pipe).
struct THeldFiles {
    std::atomic<pid_t> Process{0};  // where the thread runs
    int Pipe[2] = {-1, -1};
};

THeldFiles heldFiles;
std::mutex heldFilesStart;

void CloseHeldFiles(int from) {
    for (;;) {
        int fd = -1;
        const ssize_t n = ::read(from, &fd, sizeof fd);
        if (n == sizeof fd)
            ::close(fd);
        else if (n < 0 && errno != EINTR)
            return;
    }
}

// Hands a held handle (or -1) to the closing thread; where none can be
// started or the pipe is full, it is closed here.
void FreeLater(int fd) noexcept {
    if (fd < 0) return;
    const pid_t self = ::getpid();
    if (heldFiles.Process.load() != self) {
        try {
            std::lock_guard<std::mutex> lock(heldFilesStart);
            if (heldFiles.Process.load() != self) {
                int pipe[2];
                if (::pipe2(pipe, O_CLOEXEC) != 0) {
                    ::close(fd);
                    return;
                }
                // Writes never wait: a full pipe has the handle closed here.
                ::fcntl(pipe[1], F_SETFL, O_NONBLOCK);
                std::thread(CloseHeldFiles, pipe[0]).detach();
                heldFiles.Pipe[0] = pipe[0];
                heldFiles.Pipe[1] = pipe[1];
                heldFiles.Process.store(self);
            }
        } catch (...) {
            ::close(fd);
            return;
        }
    }
    if (::write(heldFiles.Pipe[1], &fd, sizeof fd) != static_cast<ssize_t>(sizeof fd)) ::close(fd);
}

// Removes `name` of the file's folder: 0, or the system's reason (a file
// already gone counts as removed). A large file's room is freed later.
int RemoveName(TPendingFiles& p, TPendingFile& f, const std::string& name) {
    const int fd = FolderFd(p, *f.Folder);
    if (fd < 0) return errno;
    const int held = HoldLargeFile(fd, name.c_str());
    const int error = ::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT ? errno : 0;
    if (error && held >= 0)
        ::close(held);
    else
        FreeLater(held);
    return error;
}

// A short temporary name beside the target: hidden, with the start of the
// target's name (cut at a character boundary) and a random tail.
std::string TemporaryName(const std::string& name) {
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> counter{0};
    size_t keep = name.size() < 24 ? name.size() : 24;
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    unsigned char random[6];
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        unsigned long long x = static_cast<unsigned long long>(::getpid()) * 1000003ULL ^
                               static_cast<unsigned long long>(std::time(nullptr)) ^ (counter.fetch_add(1) * 7919ULL);
        for (unsigned char& r : random) {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            r = static_cast<unsigned char>(x >> 56);
        }
    }
    std::string t = "." + name.substr(0, keep) + ".part-";
    for (unsigned char r : random) t += Letters[r % (sizeof Letters - 1)];
    return t;
}

// Creates a temporary for `name` in the folder of `folderFd` (taken over)
// and enters it; null (errno set) when it cannot be created.
TPendingFile* CreatePending(int folderFd, const std::string& folderPath, const std::string& target,
                            const std::string& name, int access, mode_t mode, TOutputSet* set, int& fileFd) {
    TPendingFiles& p = Pending();
    std::lock_guard<std::mutex> lock(p.Mutex);
    TPendingFolder* folder = AdoptFolder(p, folderFd, folderPath);
    if (!folder) return nullptr;
    std::string temp;
    int error = 0;
    fileFd = -1;
    for (int attempt = 0; attempt < 100 && fileFd < 0; ++attempt) {
        temp = TemporaryName(name);
        fileFd = ::openat(folder->Fd, temp.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fileFd < 0 && (error = errno) != EEXIST) break;
    }
    if (fileFd < 0) {
        ReleaseFolder(p, folder);
        errno = error;
        return nullptr;
    }
    ++folder->Writers;
    TPendingFile& f = p.Files.emplace_back();
    f.Self = std::prev(p.Files.end());
    f.Owner = ::getpid();
    f.Folder = folder;
    f.Target = target;
    f.Name = name;
    f.Temp = std::move(temp);
    f.Set = set;
    if (set) ++TOutputSetAccess::OpenOutputs(*set);
    return &f;
}

// Removes a temporary being written and forgets it.
void DropPending(TPendingFile* f) noexcept {
    TPendingFiles& p = Pending();
    std::lock_guard<std::mutex> lock(p.Mutex);
    RemoveName(p, *f, f->Temp);
    if (f->Set && f->State == TPendingState::Writing) --TOutputSetAccess::OpenOutputs(*f->Set);
    ForgetFile(p, f);
}

// True, with the reason, when `name` in `folder` exists and may not be
// replaced. A file without any write bit is refused even to root, whom the
// system would let write it.
bool RefusedAt(int folder, const char* name, std::string& reason) {
    struct stat st;
    if (::fstatat(folder, name, &st, 0) != 0) {
        if (errno == ENOENT) return false;
        reason = std::strerror(errno);
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        reason = std::strerror(EISDIR);
        return true;
    }
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        reason = WriteProtectedReason;
        return true;
    }
    if (::faccessat(folder, name, W_OK, AT_EACCESS) != 0) {
        reason = std::strerror(errno);
        return true;
    }
    // In a folder with the sticky bit (a shared folder) the system lets only
    // the owner of a file, and the folder's owner, replace it: the rename
    // onto it would fail after the output was written.
    struct stat entry, dir;
    const uid_t user = ::geteuid();
    if (user != 0 && ::fstat(folder, &dir) == 0 && (dir.st_mode & S_ISVTX) &&
        ::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 && entry.st_uid != user && dir.st_uid != user) {
        reason = std::strerror(EPERM);
        return true;
    }
    return false;
}

void SplitTarget(const std::string& target, std::string& folder, std::string& name) {
    const size_t slash = target.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = target;
    } else {
        folder = slash == 0 ? "/" : target.substr(0, slash);
        name = target.substr(slash + 1);
    }
}

// The folder of a target, opened for the checks and the temporary; -1 with
// errno set.
int OpenFolderOf(const std::string& target, std::string& folder, std::string& name) {
    SplitTarget(target, folder, name);
    if (name.empty()) {
        errno = EISDIR;
        return -1;
    }
    return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

std::string WithReason(const std::string& Message, const std::string& Reason) {
    return Reason.empty() ? Message : Message + ": " + Reason;
}

std::string CantWriteMessage(const std::string& file, const std::string& reason) {
    return WithReason("Can't write " + file, reason);
}

std::string CantWriteMessageFor(const std::string& file, int error) {
    return CantWriteMessage(file, error ? std::strerror(error) : "");
}

std::string ReplaceRefusal(const std::string& file) {
    if (file.empty()) return "";
    std::string folder, name;
    const int fd = OpenFolderOf(file, folder, name);
    if (fd < 0) return "";  // no such folder: nothing to replace
    std::string reason;
    const bool refused = RefusedAt(fd, name.c_str(), reason);
    ::close(fd);
    return refused ? reason : "";
}

int ProbeNewFile(const std::string& file) {
    std::lock_guard<std::mutex> lock(Pending().Mutex);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    ::close(fd);
    ::unlink(file.c_str());
    return 0;
}

// ---------------------------------------------------------------- outputs

TSafeOutputFile::TSafeOutputFile(std::string target) : target_(std::move(target)) {
    if (target_.empty()) throw StmxError(CantWriteMessage(target_, ""));
    std::string folder, name;
    const int folderFd = OpenFolderOf(target_, folder, name);
    if (folderFd < 0) throw StmxError(CantWriteMessageFor(target_, errno));
    std::string reason;
    if (RefusedAt(folderFd, name.c_str(), reason)) {
        ::close(folderFd);
        throw StmxError(CantWriteMessage(target_, reason));
    }
    int fd = -1;
    pending_ = CreatePending(folderFd, folder, target_, name, O_WRONLY, 0666, TOutputSet::Current(), fd);
    if (!pending_) throw StmxError(CantWriteMessageFor(target_, errno));
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        const int error = errno;
        ::close(fd);
        Fail(error);
    }
}

TSafeOutputFile::~TSafeOutputFile() { RemoveTemporary(); }

void TSafeOutputFile::RemoveTemporary() noexcept {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (pending_) {
        DropPending(pending_);
        pending_ = nullptr;
    }
}

void TSafeOutputFile::Fail(int error) {
    RemoveTemporary();
    throw StmxError(CantWriteMessageFor(target_, error));
}

void TSafeOutputFile::Fail(const std::string& reason) {
    RemoveTemporary();
    throw StmxError(CantWriteMessage(target_, reason));
}

void TSafeOutputFile::Write(const void* data, size_t bytes) {
    if (!file_) Fail(0);
    errno = 0;
    if (bytes && std::fwrite(data, 1, bytes, file_) != bytes) Fail(errno ? errno : EIO);
    written_ += static_cast<int64_t>(bytes);
}

void TSafeOutputFile::Commit() {
    if (committed_) return;
    if (!file_ || !pending_) Fail(0);
    errno = 0;
    int error = std::fflush(file_) == 0 ? 0 : (errno ? errno : EIO);
    errno = 0;
    if (std::fclose(file_) != 0 && !error) error = errno ? errno : EIO;
    file_ = nullptr;
    if (error) Fail(error);
    TPendingFiles& p = Pending();
    std::unique_lock<std::mutex> lock(p.Mutex);
    TPendingFile& f = *pending_;
    const int folder = FolderFd(p, *f.Folder);
    // The target may have been protected while the output was written.
    std::string reason;
    if (RefusedAt(folder, f.Name.c_str(), reason)) {
        lock.unlock();
        Fail(reason);
    }
    if (f.Set) {
        TOutputSet& set = *f.Set;
        if (!TOutputSetAccess::IsOpen(set)) {
            lock.unlock();
            RemoveTemporary();
            throw std::logic_error("TSafeOutputFile::Commit: its result set has already ended");
        }
        TOutputSetAccess::Files(set).push_back(&f);
        --TOutputSetAccess::OpenOutputs(set);
        --f.Folder->Writers;
        f.State = TPendingState::Complete;
        CloseIdleFolders(p, nullptr);
        pending_ = nullptr;
        committed_ = true;
        return;
    }
    const int replaced = HoldLargeFile(folder, f.Name.c_str());
    if (::renameat(folder, f.Temp.c_str(), folder, f.Name.c_str()) != 0) {
        error = errno;
        if (replaced >= 0) ::close(replaced);
        lock.unlock();
        Fail(error);
    }
    ForgetFile(p, &f);
    pending_ = nullptr;
    committed_ = true;
    lock.unlock();
    FreeLater(replaced);
}

void TSafeOutputFile::Discard() { RemoveTemporary(); }

// ---------------------------------------------------------------- work files

TScratchFile::TScratchFile(std::string besideTarget) : target_(std::move(besideTarget)) {
    std::string folder, name;
    const int folderFd = OpenFolderOf(target_, folder, name);
    if (folderFd < 0) throw StmxError(CantWriteMessageFor(target_, errno));
    pending_ = CreatePending(folderFd, folder, target_, name, O_RDWR, 0600, nullptr, fd_);
    if (!pending_) throw StmxError(CantWriteMessageFor(target_, errno));
}

TScratchFile::~TScratchFile() {
    if (fd_ >= 0) ::close(fd_);
    if (pending_) DropPending(pending_);
}

void TScratchFile::WriteAt(const void* data, size_t bytes, int64_t offset) {
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::pwrite(fd_, p, bytes, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw StmxError(CantWriteMessageFor(target_, n < 0 ? errno : ENOSPC));
        p += n;
        bytes -= static_cast<size_t>(n);
        offset += n;
    }
}

void TScratchFile::ReadAt(void* data, size_t bytes, int64_t offset) const {
    char* p = static_cast<char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::pread(fd_, p, bytes, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw StmxError(CantWriteMessageFor(target_, n < 0 ? errno : EIO));
        p += n;
        bytes -= static_cast<size_t>(n);
        offset += n;
    }
}

// ---------------------------------------------------------------- result sets

namespace {
thread_local TOutputSet* threadSet = nullptr;  // the innermost set open on this thread
std::atomic<bool> exchangingRenames{true};

bool Unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Puts a complete file of a set in place, keeping the file it replaces under
// a hidden name; 0, or the system's reason.
int PlaceKeepingAside(int folder, TPendingFile& f) {
    const char* temp = f.Temp.c_str();
    const char* name = f.Name.c_str();
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return errno;
        if (::renameat(folder, temp, folder, name) != 0) return errno;
        f.State = TPendingState::Placed;
        return 0;
    }
    std::string kept;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        kept = TemporaryName(f.Name);
        error = ::linkat(folder, name, folder, kept.c_str(), 0) == 0 ? 0 : errno;
    }
    if (error == 0) {
        if (::renameat(folder, temp, folder, name) != 0) {
            error = errno;
            ::unlinkat(folder, kept.c_str(), 0);
            return error;
        }
    } else {
        // A file system without hard links: the replaced file moves aside
        // first (the name is free for a moment).
        if (error != EPERM && error != EMLINK && !Unsupported(error)) return error;
        for (int attempt = 0; attempt < 100; ++attempt) {
            kept = TemporaryName(f.Name);
            if (::fstatat(folder, kept.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) break;
        }
        if (::renameat(folder, name, folder, kept.c_str()) != 0) return errno;
        if (::renameat(folder, temp, folder, name) != 0) {
            error = errno;
            ::renameat(folder, kept.c_str(), folder, name);
            return error;
        }
    }
    f.Kept = std::move(kept);
    f.State = TPendingState::KeptAside;
    return 0;
}

// Puts a complete file of a set in place: exchanged with the file it
// replaces, which then stays under the temporary's name; 0, or the system's
// reason.
int Place(TPendingFiles& p, TPendingFile& f) {
    const int folder = FolderFd(p, *f.Folder);
    if (folder < 0) return errno;
    const char* temp = f.Temp.c_str();
    const char* name = f.Name.c_str();
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!exchangingRenames.load(std::memory_order_relaxed)) return PlaceKeepingAside(folder, f);
        if (::renameat2(folder, temp, folder, name, RENAME_NOREPLACE) == 0) {
            f.State = TPendingState::Placed;
            return 0;
        }
        int error = errno;
        if (error == EEXIST) {
            if (::renameat2(folder, temp, folder, name, RENAME_EXCHANGE) == 0) {
                f.State = TPendingState::Exchanged;
                return 0;
            }
            error = errno;
            if (error == ENOENT) continue;  // the target went away in between
        }
        if (Unsupported(error)) return PlaceKeepingAside(folder, f);
        return error;
    }
    return EBUSY;
}

void NoteLeft(TSetRemoval& r, const TPendingFile& f, int error) {
    if (r.Folder.empty()) {
        r.Folder = f.Folder->Path;
        r.Error = error;
    }
}

// Removes the files of the set, the first `placed` of them in place (their
// replaced files put back), and forgets them all.
TSetRemoval RemoveSetFiles(TPendingFiles& p, std::vector<TPendingFile*>& files, size_t placed) {
    TSetRemoval r;
    for (size_t i = files.size(); i-- > 0;) {
        TPendingFile& f = *files[i];
        const int folder = FolderFd(p, *f.Folder);
        int error = folder < 0 ? errno : 0;
        bool restored = true;
        if (!error) {
            switch (i < placed ? f.State : TPendingState::Complete) {
                case TPendingState::Placed:
                    error = RemoveName(p, f, f.Name);
                    break;
                case TPendingState::Exchanged:  // the replaced file back over the new one
                case TPendingState::KeptAside: {
                    const std::string& replaced = f.State == TPendingState::Exchanged ? f.Temp : f.Kept;
                    if (::renameat(folder, replaced.c_str(), folder, f.Name.c_str()) != 0) {
                        error = errno;
                        restored = false;
                    }
                    break;
                }
                default:
                    error = RemoveName(p, f, f.Temp);
                    break;
            }
        } else if (i < placed && f.State != TPendingState::Placed) {
            restored = false;
        }
        if (error) {
            ++r.Left;
            if (!restored) ++r.NotRestored;
            NoteLeft(r, f, error);
        } else {
            ++r.Removed;
        }
        f.State = TPendingState::Complete;  // forgotten as a complete file
        ForgetFile(p, &f);
    }
    files.clear();
    return r;
}

// Another process's commit into the same folders waits for this one (and
// this one for it): an advisory lock on each folder, taken in one order.
class TFolderLocks {
public:
    static constexpr size_t MostFolders = 16;  // enough to keep two commits of one result apart

    // Locks the folders of `files`; takes p.Mutex for a moment.
    explicit TFolderLocks(const std::vector<TPendingFile*>& files) {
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
    ~TFolderLocks() {
        for (int fd : fds_) ::close(fd);  // closing unlocks
    }
    TFolderLocks(const TFolderLocks&) = delete;
    TFolderLocks& operator=(const TFolderLocks&) = delete;

private:
    std::vector<int> fds_;
};
}  // namespace

TOutputSet::TOutputSet() : enclosing_(threadSet) { threadSet = this; }

TOutputSet::~TOutputSet() { Discard(); }

TOutputSet* TOutputSet::Current() { return threadSet; }

void TOutputSet::End() noexcept {
    for (TOutputSet** s = &threadSet; *s; s = &(*s)->enclosing_)
        if (*s == this) {
            *s = enclosing_;
            break;
        }
}

void TOutputSet::Commit() {
    TPendingFiles& p = Pending();
    std::unique_lock<std::mutex> lock(p.Mutex);
    if (phase_ != TPhase::Open) throw std::logic_error("TOutputSet::Commit: the set has already ended");
    if (openOutputs_ > 0) {
        lock.unlock();
        Discard();
        throw std::logic_error("TOutputSet::Commit: an output of the set is still being written");
    }
    End();
    if (enclosing_) {
        if (enclosing_->phase_ != TPhase::Open) {
            lock.unlock();
            Discard();
            throw std::logic_error("TOutputSet::Commit: the enclosing set has already ended");
        }
        for (TPendingFile* f : files_) {
            f->Set = enclosing_;
            enclosing_->files_.push_back(f);
        }
        files_.clear();
        phase_ = TPhase::Handed;
        return;
    }
    lock.unlock();
    const TFolderLocks folderLocks(files_);
    lock.lock();
    // Every target may still be replaced, before the first rename.
    std::string reason;
    for (TPendingFile* f : files_) {
        const int folder = FolderFd(p, *f->Folder);
        if (folder < 0) reason = std::strerror(errno);
        if (folder < 0 || RefusedAt(folder, f->Name.c_str(), reason)) {
            const std::string target = f->Target;
            failedCommit_ = RemoveSetFiles(p, files_, 0);
            phase_ = TPhase::Failed;
            throw StmxError(CantWriteMessage(target, reason));
        }
    }
    for (size_t i = 0; i < files_.size(); ++i) {
        if (const int error = Place(p, *files_[i])) {
            const std::string target = files_[i]->Target;
            failedCommit_ = RemoveSetFiles(p, files_, i);
            phase_ = TPhase::Failed;
            throw StmxError(CantWriteMessageFor(target, error));
        }
    }
    // The set is in place, whatever ends the program from here: the files
    // it replaced are dropped, one at a time (an ending signal between them
    // drops the others).
    phase_ = TPhase::Committed;
    std::vector<TPendingFile*> replaced;
    for (TPendingFile* f : files_) {
        if (f->State == TPendingState::Placed)
            ForgetFile(p, f);
        else
            replaced.push_back(f);
    }
    files_.clear();
    lock.unlock();
    for (TPendingFile* f : replaced) {
        lock.lock();
        RemoveName(p, *f, f->State == TPendingState::Exchanged ? f->Temp : f->Kept);
        ForgetFile(p, f);
        lock.unlock();
    }
}

TSetRemoval TOutputSet::Discard() noexcept {
    TPendingFiles& p = Pending();
    std::lock_guard<std::mutex> lock(p.Mutex);
    End();
    TSetRemoval removal = std::exchange(failedCommit_, TSetRemoval{});
    if (phase_ == TPhase::Open) {
        removal = RemoveSetFiles(p, files_, 0);
        phase_ = TPhase::Discarded;
    }
    return removal;
}

std::vector<std::string> TOutputSet::Targets() const {
    std::lock_guard<std::mutex> lock(Pending().Mutex);
    std::vector<std::string> targets;
    for (const TPendingFile* f : files_) targets.push_back(f->Target);
    return targets;
}

TOutputSetHelper::TOutputSetHelper(TOutputSet* set) : previous_(threadSet) { threadSet = set; }

TOutputSetHelper::~TOutputSetHelper() { threadSet = previous_; }

void UseExchangingRenames(bool use) { exchangingRenames.store(use, std::memory_order_relaxed); }

namespace {
std::string FilesCount(int n) { return n == 1 ? "1 file" : std::to_string(n) + " files"; }
}  // namespace

std::string WithFilesRemovedNote(const std::string& Message, const TSetRemoval& removal, const std::string& job) {
    std::string note;
    if (removal.Left == 0) {
        if (removal.Removed > 0) note = "The files this " + job + " had written were removed.";
    } else {
        const std::string where = " from " + removal.Folder + ": " + std::strerror(removal.Error) + ".";
        if (removal.Removed == 0)
            note = FilesCount(removal.Left) + " this " + job + " had written could not be removed" + where;
        else
            note = FilesCount(removal.Removed) + " this " + job + " had written " +
                   (removal.Removed == 1 ? "was" : "were") + " removed; " + std::to_string(removal.Left) +
                   " could not be removed" + where;
        note += " Unfinished files are hidden: their names start with \".\" and hold \".part-\".";
        if (removal.NotRestored > 0)
            note += "\r\n" + FilesCount(removal.NotRestored) + " this " + job +
                    " replaced could not be put back: they are kept under hidden names in their folders.";
    }
    return note.empty() ? Message : Message + "\r\n" + note;
}

// ---------------------------------------------------------------- ending

void RemovePendingOutputs() noexcept {
    TPendingFiles& p = Pending();
    // Kept locked: the program is ending, and no thread of it creates,
    // renames or removes a file of ours any more.
    p.Mutex.lock();
    const pid_t self = ::getpid();
    for (TPendingFile& f : p.Files) {
        if (f.Owner != self) continue;
        switch (f.State) {
            case TPendingState::Writing:
            case TPendingState::Complete:  // a set not in place: none of it stays
            case TPendingState::Exchanged:  // a set in place: the file it replaced goes
                RemoveName(p, f, f.Temp);
                break;
            case TPendingState::KeptAside:
                RemoveName(p, f, f.Kept);
                break;
            case TPendingState::Placed:
                break;
        }
    }
}

namespace {
// The process that watches the signals (a forked child is not it), and the
// pipe through which the handler tells its waiting thread.
std::atomic<pid_t> watchingProcess{0};
int signalPipe[2] = {-1, -1};

// Whatever thread takes the signal (perhaps one that holds the files' lock)
// only passes it on and goes on; the waiting thread does the cleanup.
extern "C" void PassEndingSignalOn(int signal) {
    const int savedErrno = errno;
    if (::getpid() != watchingProcess.load(std::memory_order_relaxed)) {
        // A child between fork and exec: the signal ends it as it would have
        // (once this handler returns).
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        ::sigaction(signal, &dfl, nullptr);
        ::raise(signal);
    } else {
        const unsigned char s = static_cast<unsigned char>(signal);
        (void)!::write(signalPipe[1], &s, 1);
    }
    errno = savedErrno;
}

// The thread that waits for an ending signal: the pending outputs are
// removed, then the signal ends the program as it would have.
void WaitForEndingSignal(int pipeEnd) {
    unsigned char s = 0;
    while (::read(pipeEnd, &s, 1) != 1) {
    }
    const int signal = s;
    RemovePendingOutputs();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signal, &dfl, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}
}  // namespace

void RemovePendingOutputsOnSignals() {
    if (watchingProcess.load() == ::getpid()) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);  // a handler never waits: one byte is enough
    try {
        std::thread(WaitForEndingSignal, fds[0]).detach();
    } catch (const std::system_error&) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;  // no thread to wait: the signals end the program as before
    }
    signalPipe[0] = fds[0];
    signalPipe[1] = fds[1];
    watchingProcess.store(::getpid());
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;  // as nohup asked
        struct sigaction act {};
        act.sa_handler = PassEndingSignalOn;
        sigemptyset(&act.sa_mask);
        act.sa_flags = SA_RESTART;
        ::sigaction(signal, &act, nullptr);
    }
}

TTextWriter::TTextWriter(const std::string& target) : out_(target) { buf_.reserve(1 << 20); }

void TTextWriter::FlushIfFull() {
    if (buf_.size() >= (1u << 20)) {
        out_.Write(buf_.data(), buf_.size());
        buf_.clear();
    }
}

TTextWriter& TTextWriter::Put(std::string_view text) {
    buf_.append(text);
    FlushIfFull();
    return *this;
}

TTextWriter& TTextWriter::PutSci(long double x) {
    AppendSciField(buf_, x);
    FlushIfFull();
    return *this;
}

TTextWriter& TTextWriter::PutFixed(long double x) {
    AppendFixedField(buf_, x);
    FlushIfFull();
    return *this;
}

TTextWriter& TTextWriter::PutInt(int64_t n) {
    buf_.append(std::to_string(n));
    FlushIfFull();
    return *this;
}

TTextWriter& TTextWriter::EndLine() {
    buf_.append("\r\n");
    FlushIfFull();
    return *this;
}

void TTextWriter::Commit() {
    if (!buf_.empty()) out_.Write(buf_.data(), buf_.size());
    buf_.clear();
    out_.Commit();
}

void TTextWriter::Discard() {
    buf_.clear();
    out_.Discard();
}

void TBinaryWriter::WriteFloats(const float* values, size_t count) {
    static_assert(sizeof(float) == 4);
    // The host is little-endian (checked in BinaryInput.cpp), as the files are.
    out_.Write(values, count * sizeof(float));
}
