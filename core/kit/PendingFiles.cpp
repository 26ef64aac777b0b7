#include "PendingFiles.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <utility>

#include "LateClose.h"
#include "OutputMessages.h"

namespace {
// Open files the program keeps for its own beside what the table holds:
// inputs, folders, the window system's.
constexpr rlim_t FilesKeptForTheProgram = 256;

// Raises the soft limit of open files to the hard one.
void RaiseOpenFileLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// The descriptors the entries may hold: half of what the limit of open files
// (as it is now) leaves beside the program's own.
int MostHeldByLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    const rlim_t most = std::min<rlim_t>(limit.rlim_cur, rlim_t(1) << 20);
    return most > FilesKeptForTheProgram ? static_cast<int>((most - FilesKeptForTheProgram) / 2) : 0;
}
}  // namespace

TPendingFiles& Pending() {
    static TPendingFiles* pending = [] {
        RaiseOpenFileLimit();
        return new TPendingFiles;
    }();
    return *pending;
}

void SetMostHeldFiles(int most) {
    TPendingFiles& p = Pending();
    std::lock_guard<std::mutex> lock(p.Mutex);
    p.MostHeldFiles = most;
}

TFileIdentity IdentityOf(const struct stat& st) {
    TFileIdentity identity;
    identity.Inode = st.st_ino;
    identity.Size = st.st_size;
    identity.Modified = st.st_mtim;
    identity.Changed = st.st_ctim;
    return identity;
}

bool MayHoldFile(TPendingFiles& p) {
    if (p.HeldFiles >= (p.MostHeldFiles >= 0 ? p.MostHeldFiles : MostHeldByLimit())) return false;
    ++p.HeldFiles;
    return true;
}

int CloseHeldFile(TPendingFiles& p, int& fd) {
    if (fd < 0) return 0;
    const int held = std::exchange(fd, -1);
    --p.HeldFiles;
    // The last handle of a large file whose names are gone (an earlier file
    // replaced) frees its blocks as it closes: closed by a thread of its own.
    struct stat st {};
    if (::fstat(held, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0 &&
        static_cast<long long>(st.st_blocks) * 512 >= FreedLaterFromBytes) {
        FreeLater(held);
        return 0;
    }
    return ::close(held) == 0 || errno == EINTR ? 0 : errno;
}

void HoldWriteFd(TPendingFiles& p, TPendingFile& f, int fd) {
    if (fd < 0) return;
    f.WriteFd = fd;
    if (f.Set) ++p.SetWriteFds[f.Set];
}

int CloseWriteFd(TPendingFiles& p, TPendingFile& f) {
    if (f.WriteFd < 0) return 0;
    if (f.Set) {
        const auto counted = p.SetWriteFds.find(f.Set);
        if (counted != p.SetWriteFds.end() && --counted->second <= 0) p.SetWriteFds.erase(counted);
    }
    return CloseHeldFile(p, f.WriteFd);
}

int WriteFdsOfSet(const TPendingFiles& p, const TOutputSet* set) {
    const auto counted = p.SetWriteFds.find(set);
    return counted == p.SetWriteFds.end() ? 0 : counted->second;
}

void MoveSetWriteFds(TPendingFiles& p, const TOutputSet* from, const TOutputSet* to) {
    const auto counted = p.SetWriteFds.find(from);
    if (counted == p.SetWriteFds.end()) return;
    const int n = counted->second;
    p.SetWriteFds.erase(counted);
    if (to) p.SetWriteFds[to] += n;
}

void CloseIdleFolders(TPendingFiles& p, const TPendingFolder* inUse, int keep) {
    for (auto f = p.Folders.begin(); f != p.Folders.end() && p.OpenFolders > keep; ++f)
        if (&*f != inUse && f->Fd >= 0 && f->Writers == 0) {
            ::close(f->Fd);
            f->Fd = -1;
            --p.OpenFolders;
        }
}

namespace {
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
}  // namespace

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

// The entry forgotten (its files are no longer ours to remove).
void ForgetFile(TPendingFiles& p, TPendingFile* f) {
    CloseWriteFd(p, *f);
    CloseHeldFile(p, f->HeldEarlier);
    if (f->State == TPendingState::Writing) {
        --f->Folder->Writers;
        CloseIdleFolders(p, nullptr);
    }
    ReleaseFolder(p, f->Folder);
    p.Files.erase(f->Self);
}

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

const std::string& ReplacedName(const TPendingFile& f) {
    static const std::string none;
    switch (f.State) {
        case TPendingState::Exchanged:
            return f.Temp;
        case TPendingState::KeptAside:
            return f.Kept;
        default:
            return none;
    }
}

bool IdentityAt(int folder, const char* name, TFileIdentity& identity) {
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    identity = IdentityOf(st);
    return true;
}

std::string TemporaryName(const std::string& name, THiddenKind kind) {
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
    static constexpr const char* Kinds[] = {".part-", ".earlier-", ".work-"};
    std::string t = "." + name.substr(0, keep) + Kinds[static_cast<int>(kind)];
    for (unsigned char r : random) t += Letters[r % (sizeof Letters - 1)];
    return t;
}

// Creates a temporary for `name` in the folder of `folderFd` (taken over)
// and enters it; null (errno set) when it cannot be created.
TPendingFile* CreatePending(int folderFd, const std::string& folderPath, const std::string& target,
                            const std::string& name, int access, mode_t mode, TOutputSet* set, int& fileFd,
                            THiddenKind kind) {
    TPendingFiles& p = Pending();
    std::lock_guard<std::mutex> lock(p.Mutex);
    TPendingFolder* folder = AdoptFolder(p, folderFd, folderPath);
    if (!folder) return nullptr;
    std::string temp;
    int error = 0;
    fileFd = -1;
    for (int attempt = 0; attempt < 100 && fileFd < 0; ++attempt) {
        temp = TemporaryName(name, kind);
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
    f.Kind = kind;
    f.Set = set;
    return &f;
}

// Removes a temporary being written and forgets it.
void DropPending(TPendingFile* f) noexcept {
    TPendingFiles& p = Pending();
    std::lock_guard<std::mutex> lock(p.Mutex);
    RemoveName(p, *f, f->Temp);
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
