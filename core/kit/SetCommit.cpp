#include "SetCommit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "BesideEvents.h"
#include "CommitWaits.h"
#include "EarlierCopy.h"
#include "EndingSignals.h"
#include "FolderLocks.h"
#include "LateClose.h"
#include "MemoryBudget.h"
#include "OutputMessages.h"
#include "Progress.h"
#include "StmxErrors.h"

namespace {
std::atomic<bool> exchangingRenames{true};
std::function<int(TCommitStep, const std::string&)>* stepHook = nullptr;  // tests only
std::vector<TEarlierFileLeft> earlierFilesLeft;                             // under the table's lock

bool Unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP; }

// What the tests' hook says of a step: 0, or the error it fails with.
int HookSays(TCommitStep step, const TPendingFile& f) { return stepHook ? (*stepHook)(step, f.Target) : 0; }

// A rename within the file's folder (flags of renameat2); 0 or the reason.
int RenameAt(TCommitStep step, const TPendingFile& f, int folder, const std::string& from, const std::string& to,
             unsigned flags) {
    if (const int error = HookSays(step, f)) return error;
    return ::renameat2(folder, from.c_str(), folder, to.c_str(), flags) == 0 ? 0 : errno;
}

// A rename onto a name that must be free, on file systems without the flag
// too (their rename onto an existing name would replace it).
int RenameOntoFree(TCommitStep step, const TPendingFile& f, int folder, const std::string& from,
                   const std::string& to) {
    int error = RenameAt(step, f, folder, from, to, RENAME_NOREPLACE);
    if (!Unsupported(error)) return error;
    struct stat st {};
    if (::fstatat(folder, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0 ? 0 : errno;
}

int RemoveAt(TPendingFiles& p, TPendingFile& f, const std::string& name) {
    if (const int error = HookSays(TCommitStep::Remove, f)) return error;
    return RemoveName(p, f, name);
}

std::string Reason(int error) { return std::strerror(error); }

std::string InFolder(const TPendingFolder& folder, const std::string& name) {
    return folder.Path + (folder.Path.back() == '/' ? "" : "/") + name;
}

// ---------------------------------------------------------------- how a folder keeps earlier files

// Finds out, with the file's own temporary, how its folder's file system
// keeps an earlier file: an empty file of ours is exchanged with it (and
// back), or else a second name of it is made (and removed). Under the
// table's lock: no ending signal's cleanup meets a name in between.
TEarlierKeeping FindKeeping(int folder, TPendingFile& f) {
    if (exchangingRenames.load(std::memory_order_relaxed)) {
        std::string probe;
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            probe = TemporaryName(f.Name);
            fd = ::openat(folder, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) return TEarlierKeeping::Exchange;  // nothing can be made here: the commit says why
        ::close(fd);
        const int error =
            ::renameat2(folder, f.Temp.c_str(), folder, probe.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
        if (!error && ::renameat2(folder, f.Temp.c_str(), folder, probe.c_str(), RENAME_EXCHANGE) != 0)
            ::renameat(folder, probe.c_str(), folder, f.Temp.c_str());  // the file's data back under its name
        ::unlinkat(folder, probe.c_str(), 0);
        if (!Unsupported(error)) return TEarlierKeeping::Exchange;
    }
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        const std::string probe = TemporaryName(f.Name);
        error = HookSays(TCommitStep::Link, f);
        if (!error) error = ::linkat(folder, f.Temp.c_str(), folder, probe.c_str(), 0) == 0 ? 0 : errno;
        if (!error) ::unlinkat(folder, probe.c_str(), 0);
    }
    return error == EPERM || error == EMLINK || Unsupported(error) ? TEarlierKeeping::Copy : TEarlierKeeping::Link;
}

// A hidden ".earlier-" name beside the file's target, made by `make` (a
// link of the earlier file, or the name of its copy); 0 or the reason.
template <class Make>
int MakeKept(TPendingFile& f, std::string& kept, Make&& make) {
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        kept = TemporaryName(f.Name, THiddenKind::Earlier);
        error = make(kept);
    }
    return error;
}

// ---------------------------------------------------------------- copies of earlier files

// Why a copy could not be made: the system's reason, or words of our own.
struct TCopyFailure {
    int Error = 0;
    std::string Reason;
};

// Creates the file of a copy beside f's target (`make` with a new hidden
// name, until the name is free) and names it in f.Copy, under the table's
// lock: an ending signal's cleanup finds the name with its file, or neither.
// 0 or the reason.
template <class Make>
int CreateCopy(TPendingFile& f, Make&& make) {
    TPendingFiles& p = Pending();
    std::lock_guard<std::mutex> lock(p.Mutex);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(f.Name);
        if (const int error = make(name)) {
            if (error == EEXIST) continue;
            return error;
        }
        f.Copy = name;
        return 0;
    }
    return EEXIST;
}

// Whether the time stamps of a file (as `st` gives them) tell a change made
// after they were read: not where its modification and change times both
// come in whole milliseconds or coarser (FAT's 2 s, exFAT's 10 ms and whole
// seconds through FUSE, whole seconds on some shares), nor where they do not
// move at all (FAT through FUSE), as a write within their step leaves them
// as they were. Stamps with nanoseconds that move once per clock tick pass
// for fine ones: a write within the tick after a look leaves them as they
// were.
bool StampsTellChanges(const struct stat& st) {
    constexpr long Millisecond = 1000000;
    return st.st_mtim.tv_nsec % Millisecond != 0 || st.st_ctim.tv_nsec % Millisecond != 0;
}

// The coarsest step of the stamps that do not tell a change: FAT's 2 s.
constexpr long double CoarseStampStep = 2;

long double Seconds(const timespec& t) { return static_cast<long double>(t.tv_sec) + t.tv_nsec / 1e9L; }

long double ClockNow() {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Seconds(now);
}

// How the stamps of a file system behave, found out once a commit with a
// file of its own there (ProbeStamps).
struct TDiskStamps {
    // A write moves the modification time of a file opened before: false
    // where it does not (FAT through FUSE keeps the time a file had when it
    // was opened), or where that could not be found out.
    bool Move = false;
    // The time the file system gives a write, less the time of our clock
    // then (its stamps' step and any other clock it keeps in it), seconds.
    long double Ahead = 0;
};
using TStampsByDisk = std::map<dev_t, TDiskStamps>;

// Finds out with a file of our own, made in `folder` under an unfinished
// file's hidden name beside f's target (f.Copy, an ending signal's cleanup
// removing it) and removed again, whether a write moves the modification
// time of a file opened before it: the file is given a byte, its times are
// set long back, and it is opened again and written. Its time then moved,
// or stayed as set; set times that do not show, or any call that fails,
// leave it not known (Move false). A file that cannot be removed again
// stays named in f.Copy, with the reason in `error`.
TDiskStamps ProbeStamps(TPendingFile& f, int folder, int& error) {
    error = 0;
    TDiskStamps stamps;
    int fd = -1;
    if (CreateCopy(f, [&](const std::string& name) {
            fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            return fd >= 0 ? 0 : errno;
        }) != 0)
        return stamps;
    constexpr time_t LongBack = 1000000000;  // 2001
    const timespec back[2] = {{LongBack, 0}, {LongBack, 0}};
    const char byte = 0;
    struct stat set {}, written {};
    bool ok = ::pwrite(fd, &byte, 1, 0) == 1 && CopyCalls().Futimens(fd, back) == 0;
    ::close(fd);
    fd = ok ? ::openat(folder, f.Copy.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    ok = fd >= 0 && CopyCalls().Fstat(fd, &set) == 0 && set.st_mtim.tv_sec == LongBack && set.st_mtim.tv_nsec == 0;
    const long double clock = ClockNow();
    if (ok && ::pwrite(fd, &byte, 1, 0) == 1 && CopyCalls().Fstat(fd, &written) == 0) {
        stamps.Move = !(written.st_mtim.tv_sec == LongBack && written.st_mtim.tv_nsec == 0);
        stamps.Ahead = Seconds(written.st_mtim) - clock;
    }
    if (fd >= 0) ::close(fd);
    TPendingFiles& p = Pending();
    std::lock_guard<std::mutex> lock(p.Mutex);
    error = RemoveName(p, f, f.Copy);
    if (!error) f.Copy.clear();
    return stamps;
}

// Whether the copy of f's earlier file, whose status was `before` when it
// was looked at (at `lookedAt` by our clock), is to be compared with it once
// made: only where its stamps could not show a write made while it is
// copied. Stamps that tell a change show it; coarser ones show it where
// they move, the file's modification time lying more than two of their
// steps before the look by the file system's clock (a write then gets a
// later one); where they do not move, or that is not known, or the time is
// later, the copy is compared. The first such copy on a file system finds
// out how its stamps behave (the commit keeps it in `disks`); `error` says
// why the file it found that out with could not be removed.
bool CompareCopyWithFile(TPendingFile& f, int folder, const struct stat& before, long double lookedAt,
                         TStampsByDisk& disks, int& error) {
    error = 0;
    if (StampsTellChanges(before)) return false;
    auto disk = disks.find(before.st_dev);
    if (disk == disks.end()) disk = disks.emplace(before.st_dev, ProbeStamps(f, folder, error)).first;
    return !disk->second.Move || Seconds(before.st_mtim) >= lookedAt + disk->second.Ahead - 2 * CoarseStampStep;
}

// Compares the open files a and b (regular files of `size` bytes both) a
// piece at a time, `stopped` asked between the pieces: 0 with `same`, or
// the system's reason (ECANCELED when stopped).
int CompareOpenFiles(int a, int b, off_t size, const std::function<bool()>& stopped, bool& same) {
    same = true;
    // Pieces of 1 MiB at most: thousands of small files cost no more than
    // their bytes.
    std::vector<char> x(static_cast<size_t>(std::clamp<off_t>(size, 1, off_t(1) << 20))), y(x.size());
    for (off_t at = 0; at < size;) {
        if (stopped && stopped()) return ECANCELED;
        const size_t want = static_cast<size_t>(std::min<off_t>(size - at, static_cast<off_t>(x.size())));
        for (auto [fd, buffer] : {std::pair{a, &x}, std::pair{b, &y}})
            for (size_t got = 0; got < want;) {
                const ssize_t n = CopyCalls().Pread(fd, buffer->data() + got, want - got, at + static_cast<off_t>(got));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return errno;
                if (n == 0) {  // shorter than it was: not the same
                    same = false;
                    return 0;
                }
                got += static_cast<size_t>(n);
            }
        if (std::memcmp(x.data(), y.data(), want) != 0) {
            same = false;
            return 0;
        }
        at += static_cast<off_t>(want);
    }
    return 0;
}

// The tries of a copy of a file that changes while it is copied.
constexpr int CopyTries = 3;

// What one try of a copy came to.
struct TCopyTry {
    TCopyFailure Failure;
    bool Changed = false;     // the file changed while it was copied: to be tried again
    bool Unreadable = false;  // Failure came from reading the file and the copy to compare them
};

// Copies the open regular file `in` (whose status was `before`) from its
// start under an unfinished file's hidden name beside f's target (f.Copy,
// which an ending signal's cleanup removes), its data and attributes on the
// disk. The copy stays under that name; one that `in` changed during, or
// that ended early, is removed again (Changed). With `compare`, the copy is
// compared with the file once made, read through a descriptor of its own
// opened then (some FUSE file systems give stale bytes of a file's last
// page through the one that wrote it): one that differs was made while it
// changed.
TCopyTry CopyOnce(TPendingFile& f, int folder, int in, const struct stat& before, bool compare,
                  const TCommitWait& wait) {
    TCopyTry t;
    int out = -1;
    if (const int error = CreateCopy(f, [&](const std::string& name) {
            out = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            return out >= 0 ? 0 : errno;
        })) {
        t.Failure = {error, ""};
        return t;
    }
    const auto stopped = [&] { return wait.Stopped(); };
    int error = ::lseek(in, 0, SEEK_SET) < 0 ? errno : 0;
    TCopyOutcome outcome;
    if (!error) {
        outcome = CopyFileData(in, out, before.st_size, stopped);
        error = outcome.Error;
    }
    if (!error && !outcome.EndedEarly) error = CopyFileAttributes(in, out, before);
    if (!error && !outcome.EndedEarly) error = WriteCopyOut(out);
    if (::close(out) != 0 && !error) error = errno;
    bool sameBytes = true;
    if (!error && !outcome.EndedEarly && compare) {
        const int copy = ::openat(folder, f.Copy.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        error = copy < 0 ? errno : CompareOpenFiles(in, copy, before.st_size, stopped, sameBytes);
        if (copy >= 0) ::close(copy);
        t.Unreadable = error != 0 && error != ECANCELED;
    }
    struct stat after {};
    const bool same = CopyCalls().Fstat(in, &after) == 0 && IdentityOf(after) == IdentityOf(before) && sameBytes;
    if (error) {
        t.Failure = {error, ""};
    } else if (outcome.EndedEarly || !same) {
        t.Changed = true;
        if (outcome.EndedEarly && same)
            t.Failure.Reason = "its earlier version could not be copied whole (" +
                               MegabytesText(static_cast<long double>(outcome.Copied)) + " of " +
                               MegabytesText(static_cast<long double>(before.st_size)) + ")";
    }
    if (error || t.Changed) {
        // Not kept: it goes (under the table's lock, as its name); one that
        // cannot be removed keeps its name in the entry, to be named when
        // the set is taken back.
        TPendingFiles& p = Pending();
        std::lock_guard<std::mutex> lock(p.Mutex);
        if (!f.Copy.empty() && RemoveName(p, f, f.Copy) == 0) f.Copy.clear();
    }
    return t;
}

// The folder of f held open for a copy made without the table's lock: -1
// (the failure set) when it is gone. EndCopyWork lets it go.
int BeginCopyWork(TPendingFile& f, TCopyFailure& failure) {
    TPendingFiles& p = Pending();
    std::lock_guard<std::mutex> lock(p.Mutex);
    const int folder = FolderFd(p, *f.Folder);
    if (folder < 0) {
        failure = {errno, ""};
        return -1;
    }
    // A copy an earlier round could not remove: gone first, or named.
    if (!f.Copy.empty()) {
        if (const int error = RemoveName(p, f, f.Copy)) {
            failure = {error, ""};
            return -1;
        }
        f.Copy.clear();
    }
    ++f.Folder->Writers;  // its handle stays open meanwhile
    return folder;
}

void EndCopyWork(TPendingFile& f) {
    TPendingFiles& p = Pending();
    std::lock_guard<std::mutex> lock(p.Mutex);
    --f.Folder->Writers;
    CloseIdleFolders(p, nullptr);
}

// Copies the earlier file of f's name beside it, on a worker without the
// table's lock (the folders are locked against our other commits): under an
// unfinished file's hidden name (f.Copy) until it is whole and on the disk,
// then under a ".earlier-" name (f.Kept). A file changed while it was copied
// is copied again. The earlier file stays open (f.HeldEarlier) where the
// table may hold it. The copy is compared with the file only where the
// file's stamps could not show a write made while it was copied (`disks`:
// how the stamps of each file system behave, as far as the commit found
// out).
TCopyFailure MakeCopy(TPendingFile& f, TStampsByDisk& disks, const TCommitWait& wait) {
    {
        std::lock_guard<std::mutex> lock(Pending().Mutex);
        if (const int error = HookSays(TCommitStep::Copy, f)) return {error, ""};
    }
    TCopyFailure failure;
    const int folder = BeginCopyWork(f, failure);
    if (folder < 0) return failure;
    TFileIdentity copied;
    bool knownWhole = true;  // compared, or copied where its stamps tell changes
    int in = -1;  // the earlier file copied
    for (int attempt = 0;; ++attempt) {
        if (attempt == CopyTries) {
            failure = {0, failure.Reason.empty() ? "it changed while its earlier version was being copied" : failure.Reason};
            break;
        }
        struct stat st {};
        if (::fstatat(folder, f.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            failure = {errno, ""};
            break;
        }
        if (S_ISLNK(st.st_mode)) {  // a symbolic link: a link of the same text
            std::vector<char> text(static_cast<size_t>(st.st_size) + 1);
            const ssize_t n = ::readlinkat(folder, f.Name.c_str(), text.data(), text.size());
            if (n < 0 || static_cast<size_t>(n) >= text.size()) {
                failure = {n < 0 ? errno : EAGAIN, ""};
                if (n >= 0) continue;
                break;
            }
            text[static_cast<size_t>(n)] = '\0';
            if (const int error = CreateCopy(f, [&](const std::string& name) {
                    return ::symlinkat(text.data(), folder, name.c_str()) == 0 ? 0 : errno;
                })) {
                failure = {error, ""};
                break;
            }
            copied = IdentityOf(st);
            failure = {};
            break;
        }
        if (!S_ISREG(st.st_mode)) {
            failure = {S_ISDIR(st.st_mode) ? EISDIR : EPERM, ""};
            break;
        }
        in = ::openat(folder, f.Name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0) {
            failure = {errno, ""};
            break;
        }
        const long double lookedAt = ClockNow();
        struct stat before {};
        CopyCalls().Fstat(in, &before);
        int probeError = 0;
        const bool compare = CompareCopyWithFile(f, folder, before, lookedAt, disks, probeError);
        if (probeError) {
            failure = {probeError, ""};
            break;
        }
        const TCopyTry t = CopyOnce(f, folder, in, before, compare, wait);
        if (t.Changed || t.Failure.Error) {
            ::close(std::exchange(in, -1));
            failure = t.Failure;
            if (t.Changed) continue;
            break;
        }
        copied = IdentityOf(before);
        knownWhole = compare || StampsTellChanges(before);
        failure = {};
        break;
    }
    if (failure.Error || !failure.Reason.empty()) {
        if (in >= 0) ::close(in);
        EndCopyWork(f);
        return failure;
    }
    // Whole and on the disk: it takes its ".earlier-" name.
    TPendingFiles& p = Pending();
    std::lock_guard<std::mutex> lock(p.Mutex);
    std::string kept;
    const int error = MakeKept(f, kept, [&](const std::string& k) {
        struct stat st {};
        if (::fstatat(folder, k.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
        return ::renameat(folder, f.Copy.c_str(), folder, k.c_str()) == 0 ? 0 : errno;
    });
    if (!error || RemoveName(p, f, f.Copy) == 0) f.Copy.clear();
    --f.Folder->Writers;
    CloseIdleFolders(p, nullptr);
    if (error) {
        if (in >= 0) ::close(in);
        return {error, ""};
    }
    f.Kept = std::move(kept);
    f.KeptIsCopy = true;
    f.CopiedFrom = copied;
    f.CopyKnownWhole = knownWhole;
    f.CopiedAt = ::time(nullptr);
    f.CopyProven = false;
    CloseHeldFile(p, f.HeldEarlier);
    if (in >= 0 && MayHoldFile(p))
        f.HeldEarlier = in;
    else if (in >= 0)
        ::close(in);
    return {};
}

// True when the file `name` and its copy `copy` in the folder hold the same
// bytes (the same text, for symbolic links); false when they differ or
// cannot be read. A Stop ends it (ECANCELED in `error`).
bool SameAsCopy(int folder, const std::string& name, const std::string& copy, const TCommitWait& wait,
                int& error) {
    error = 0;
    struct stat a {}, b {};
    if (::fstatat(folder, name.c_str(), &a, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstatat(folder, copy.c_str(), &b, AT_SYMLINK_NOFOLLOW) != 0 || a.st_size != b.st_size ||
        S_ISLNK(a.st_mode) != S_ISLNK(b.st_mode))
        return false;
    if (S_ISLNK(a.st_mode)) {
        std::vector<char> x(static_cast<size_t>(a.st_size) + 1), y(x.size());
        const ssize_t n = ::readlinkat(folder, name.c_str(), x.data(), x.size());
        const ssize_t m = ::readlinkat(folder, copy.c_str(), y.data(), y.size());
        return n >= 0 && n == m && std::memcmp(x.data(), y.data(), static_cast<size_t>(n)) == 0;
    }
    const int fa = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const int fb = fa < 0 ? -1 : ::openat(folder, copy.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    bool same = false;
    if (fa >= 0 && fb >= 0) error = CompareOpenFiles(fa, fb, a.st_size, [&] { return wait.Stopped(); }, same);
    if (fa >= 0) ::close(fa);
    if (fb >= 0) ::close(fb);
    return same && !error;
}

// Removes a copy of an earlier file that is no longer what is needed, and
// lets the earlier file it held go.
void DropCopy(TPendingFiles& p, TPendingFile& f) {
    CloseHeldFile(p, f.HeldEarlier);
    f.CopyProven = false;
    if (f.Kept.empty() || !f.KeptIsCopy) return;
    if (RemoveName(p, f, f.Kept) == 0) {
        f.Kept.clear();
        f.KeptIsCopy = false;
    }
}

// The copy kept for f's earlier file (whose identity is `earlier`) keeps it
// until the set is done: a copy of that very file held open (what changes in
// it later is put back from it), or, not held, a copy proven to hold its
// bytes as they are.
bool CopyKeepsEarlier(const TPendingFile& f, const TFileIdentity& earlier) {
    if (!f.KeptIsCopy || f.Kept.empty()) return false;
    if (f.HeldEarlier >= 0) return f.CopiedFrom.Inode == earlier.Inode;
    return f.CopyProven && f.ProvenAs == earlier;
}

// The looks a taking back gives an earlier file held for its copy, at most,
// whatever each finds: one that another program keeps changing comes back
// as it was copied (or found the same as its copy) last.
constexpr int TakeBackLooks = CopyTries;

// What the looks at an earlier file held for its copy came to as the
// result is taken back.
struct TTakeBackLooks {
    int Looks = 0;
    std::vector<TFileNotTakenBack::TLook> Each;  // what each look that came to an end found
    // The last look found its bytes the same as the copy's; or other than
    // the copy's, and kept no copy of them (it changed, whatever its stamps
    // say).
    bool FoundSame = false;
    bool Differs = false;
};

// One look at the earlier file held for f's copy, before the copy is put
// back: its status and, where those leave it as it was copied, its bytes
// are compared with the copy's; where they differ, the held file is copied
// once more, whole, and that copy takes the kept one's name. Without the
// table's lock, a Stop ending it; 0 (what it found in `looks`), or
// ECANCELED when a Stop ended it, or the system's reason, with `unreadable`
// set when the file or its copy could not be read to be compared.
int LookAgain(TPendingFile& f, const TCommitWait& wait, TTakeBackLooks& looks, bool& unreadable) {
    unreadable = false;
    ++looks.Looks;
    looks.FoundSame = false;
    TCopyFailure failure;
    const int folder = BeginCopyWork(f, failure);
    if (folder < 0) {
        unreadable = true;
        return failure.Error ? failure.Error : EIO;
    }
    const int held = f.HeldEarlier;
    const auto done = [&](int error) {
        EndCopyWork(f);
        return error;
    };
    struct stat now {}, copy {};
    const int kept = ::openat(folder, f.Kept.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (kept < 0 || CopyCalls().Fstat(held, &now) != 0 || CopyCalls().Fstat(kept, &copy) != 0) {
        const int error = errno;
        if (kept >= 0) ::close(kept);
        unreadable = true;
        return done(error);
    }
    bool same = now.st_size == copy.st_size && (now.st_mode & 07777) == (copy.st_mode & 07777) &&
                now.st_mtim.tv_sec == copy.st_mtim.tv_sec && now.st_mtim.tv_nsec == copy.st_mtim.tv_nsec;
    int error = 0;
    if (same) error = CompareOpenFiles(held, kept, now.st_size, [&] { return wait.Stopped(); }, same);
    ::close(kept);
    if (error) {
        unreadable = error != ECANCELED;
        return done(error);
    }
    if (same) {
        {
            // The copy holds the file as it was looked at before the
            // comparison: a write since moves its change time.
            std::lock_guard<std::mutex> lock(Pending().Mutex);
            f.CopiedFrom = IdentityOf(now);
            f.CopiedAt = ::time(nullptr);
            f.CopyKnownWhole = true;
        }
        looks.FoundSame = true;
        looks.Differs = false;
        looks.Each.push_back({TFileNotTakenBack::TLookFound::Same});
        return done(0);
    }
    looks.Differs = true;
    const TCopyTry t = CopyOnce(f, folder, held, now, !StampsTellChanges(now), wait);
    if (t.Changed) {
        looks.Each.push_back({TFileNotTakenBack::TLookFound::CopyDropped});  // looked at again, as the bound allows
        return done(0);
    }
    if ((error = t.Failure.Error)) {
        unreadable = t.Unreadable;
        return done(error);
    }
    TPendingFiles& p = Pending();
    std::unique_lock<std::mutex> lock(p.Mutex);
    if (::renameat(folder, f.Copy.c_str(), folder, f.Kept.c_str()) != 0) {
        error = errno;
        if (RemoveName(p, f, f.Copy) == 0) f.Copy.clear();
        lock.unlock();
        return done(error);
    }
    f.Copy.clear();
    f.CopiedFrom = IdentityOf(now);
    f.CopiedAt = ::time(nullptr);
    f.CopyKnownWhole = true;  // compared where its stamps cannot tell a change
    lock.unlock();
    looks.Each.push_back({TFileNotTakenBack::TLookFound::Copied});
    looks.Differs = false;
    return done(0);
}

// ---------------------------------------------------------------- putting files in place

// Puts a complete file in place where the file system can exchange but not
// rename onto a free name only, or cannot exchange: the earlier file keeps
// its name until the new one is renamed over it, a second name of it (or its
// copy, made before) being kept aside first.
std::string PlaceKeepingAside(int folder, TPendingFile& f) {
    const char* name = f.Name.c_str();
    TFileIdentity earlier;
    if (!IdentityAt(folder, name, earlier)) {
        if (errno != ENOENT) return Reason(errno);
        if (const int error = RenameOntoFree(TCommitStep::RenameIn, f, folder, f.Temp, f.Name)) return Reason(error);
        f.State = TPendingState::Placed;
        DropCopy(Pending(), f);  // made for a file that has gone since
        return "";
    }
    std::string refusal;
    if (RefusedAt(folder, name, refusal)) return refusal;
    const bool copied = CopyKeepsEarlier(f, earlier);
    if (!copied) {
        DropCopy(Pending(), f);
        std::string kept;
        const int error = MakeKept(f, kept, [&](const std::string& k) {
            if (const int e = HookSays(TCommitStep::Link, f)) return e;
            return ::linkat(folder, name, folder, k.c_str(), 0) == 0 ? 0 : errno;
        });
        if (error) {
            // What became of the target says why better (a folder now).
            if (RefusedAt(folder, name, refusal)) return refusal;
            return Reason(error);
        }
        f.Kept = kept;
        f.KeptIsCopy = false;
    }
    // Renamed over, the earlier file loses its last name when it was copied
    // (and its last handle, unless the copy holds it).
    const int replaced = copied && f.HeldEarlier < 0 ? HoldLargeFile(folder, name) : -1;
    if (const int error = RenameAt(TCommitStep::RenameIn, f, folder, f.Temp, f.Name, 0)) {
        if (replaced >= 0) ::close(replaced);
        // The earlier file is still in place; its second name goes (or
        // stays, kept in the entry, to be named when the set is taken back).
        if (RemoveAt(Pending(), f, f.Kept) == 0) {
            f.Kept.clear();
            f.KeptIsCopy = false;
        }
        return Reason(error);
    }
    f.State = TPendingState::KeptAside;
    // A second name shows the earlier file as it is now: made
    // write-protected since it was looked at, it goes back.
    if (!copied && RefusedAt(folder, f.Kept.c_str(), refusal)) {
        if (RenameAt(TCommitStep::PutBack, f, folder, f.Kept, f.Name, 0) == 0) {
            f.Kept.clear();
            f.State = TPendingState::Complete;  // the job's file went with the rename
        }
        return refusal;
    }
    FreeLater(replaced);
    return "";
}

// After an exchange the earlier file is under the temporary's name: looked
// at, it goes back when it may not be replaced (a folder, a write-protected
// file, as the check before the commit would have said), and otherwise
// takes a hidden name of its kind.
std::string KeepExchanged(int folder, TPendingFile& f) {
    std::string reason;
    int error = 0;
    if (!RefusedAt(folder, f.Temp.c_str(), reason)) {
        std::string kept;
        error = MakeKept(f, kept, [&](const std::string& k) {
            return RenameAt(TCommitStep::KeepExchanged, f, folder, f.Temp, k, RENAME_NOREPLACE);
        });
        if (!error) {
            f.Kept = std::move(kept);
            f.State = TPendingState::KeptAside;
            return "";
        }
        reason = Reason(error);
    }
    if (RenameAt(TCommitStep::ExchangeBack, f, folder, f.Temp, f.Name, RENAME_EXCHANGE) == 0)
        f.State = TPendingState::Complete;
    return reason;
}

// Puts a complete file of a set in place, the earlier file of its name (if
// any) kept under a hidden ".earlier-" name: exchanged with it, or, where the
// file system cannot exchange, with a second name of it or its copy made
// before, so that the name always holds one of them. "" when in place;
// otherwise the reason, the file then being left complete under its
// temporary name (its state Complete) unless what could not be undone is
// recorded in its state.
std::string Place(TPendingFiles& p, TPendingFile& f) {
    const int folder = FolderFd(p, *f.Folder);
    if (folder < 0) return Reason(errno);
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (f.Folder->Keeping != TEarlierKeeping::Exchange) return PlaceKeepingAside(folder, f);
        int error = RenameAt(TCommitStep::RenameIn, f, folder, f.Temp, f.Name, RENAME_NOREPLACE);
        if (!error) {
            f.State = TPendingState::Placed;
            return "";
        }
        if (error == EEXIST) {
            error = RenameAt(TCommitStep::Exchange, f, folder, f.Temp, f.Name, RENAME_EXCHANGE);
            if (!error) {
                f.State = TPendingState::Exchanged;
                return KeepExchanged(folder, f);
            }
            if (error == ENOENT) continue;  // the target went away in between
        }
        if (Unsupported(error)) return PlaceKeepingAside(folder, f);
        return Reason(error);
    }
    return Reason(EBUSY);
}

// ---------------------------------------------------------------- what a commit needs before its renames

struct TNeeds {
    std::vector<TPendingFile*> WriteOut;  // not yet on the disk
    std::vector<TPendingFile*> Copies;    // their earlier file to be copied (again)
    std::vector<TPendingFile*> Proofs;    // a copy not held, to be compared with its file
};

// The room the copies of a commit need on a file system, what the new
// files of the result there take, and what it has beside them.
struct TCopiesRoom {
    std::string Target;  // the first target whose earlier file is copied there
    std::string Folder;  // its folder
    int Files = 0;       // copies
    int64_t Bytes = 0;
    int NewFiles = 0;    // the result's new files there, written already
    int64_t NewBytes = 0;
    int64_t Free = -1;  // -1: not known
};

// A commit that cannot go on: which file, and why. A copy that found no room
// is said with the room the result needs there in all (its new files and
// all the copies) and what is free once the commit's files are removed.
struct TCommitFailure {
    TCommitFailure() = default;
    TCommitFailure(std::string target, std::string reason) : Target(std::move(target)), Reason(std::move(reason)) {}
    std::string Target;
    std::string Reason;
    std::optional<TCopiesRoom> NoRoom;
    int NoRoomError = 0;  // the system's reason (ENOSPC, EDQUOT)
};

// The free bytes of a file system (statvfs); -1 when it reports no size
// (FAT through FUSE says 0 blocks in all): its room is not known.
int64_t FreeBytes(const struct statvfs& disk) {
    if (disk.f_blocks == 0 || disk.f_frsize == 0) return -1;
    return static_cast<int64_t>(disk.f_bavail) * static_cast<int64_t>(disk.f_frsize);
}

// The unit a file system gives a file (of `st`) room in: the larger of the
// fragment and the block it reports, and of the file's preferred block
// where that is no more than a cluster can be (64 KiB): FAT through FUSE
// reports 1 KB for 2 KB or 4 KB clusters, which only the files tell, and
// a share's larger transfer size is not a unit of room.
int64_t RoomUnit(const struct statvfs& disk, const struct stat& st) {
    constexpr int64_t LargestCluster = 64 << 10;
    const int64_t preferred = st.st_blksize <= LargestCluster ? static_cast<int64_t>(st.st_blksize) : 0;
    return std::max<int64_t>({1, static_cast<int64_t>(disk.f_frsize), static_cast<int64_t>(disk.f_bsize), preferred});
}

// The room a file of `st` takes on a file system whose blocks are `unit`:
// its size rounded up to them, or what it holds where that is more.
int64_t RoomOf(const struct stat& st, int64_t unit) {
    return std::max<int64_t>((static_cast<int64_t>(st.st_size) + unit - 1) / unit * unit,
                             static_cast<int64_t>(st.st_blocks) * 512);
}

// The room the copies of the earlier files of `copies` need, by file system:
// each file rounded up to the file system's unit of room (RoomUnit), and its
// free room; with the room the new
// files of the result (`set`, complete under their temporary names) take
// there, so that the result's whole need can be said beside what is free
// once they are gone. Under the table's lock.
std::map<dev_t, TCopiesRoom> RoomOfCopies(TPendingFiles& p, const std::vector<TPendingFile*>& copies,
                                          const std::vector<TPendingFile*>& set) {
    std::map<dev_t, TCopiesRoom> rooms;
    std::map<dev_t, int64_t> units;
    for (TPendingFile* f : copies) {
        const int folder = FolderFd(p, *f->Folder);
        struct stat st {};
        struct statvfs disk {};
        if (folder < 0 || ::fstatat(folder, f->Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            CopyCalls().Fstatvfs(folder, &disk) != 0)
            continue;  // the copy meets why
        const int64_t unit = RoomUnit(disk, st);
        TCopiesRoom& room = rooms[f->Folder->Device];
        if (room.Files++ == 0) {
            room.Target = f->Target;
            room.Folder = f->Folder->Path;
            room.Free = FreeBytes(disk);
            units[f->Folder->Device] = unit;
        }
        room.Bytes += (static_cast<int64_t>(st.st_size) + unit - 1) / unit * unit;
    }
    for (TPendingFile* f : set) {
        const auto room = rooms.find(f->Folder->Device);
        if (room == rooms.end()) continue;
        const int folder = FolderFd(p, *f->Folder);
        struct stat st {};
        if (folder < 0 || ::fstatat(folder, f->Temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        ++room->second.NewFiles;
        room->second.NewBytes += RoomOf(st, units[f->Folder->Device]);
    }
    return rooms;
}

// Why the copies of a room cannot be made: `free` what the file system has
// (-1: not known), `error` the system's reason.
std::string NoRoomReason(const TCopiesRoom& room, int64_t free, int error) {
    return NoRoomForEarlierCopiesReason(room.Target, room.Files, room.NewFiles, room.Bytes + room.NewBytes, free,
                                        Reason(error));
}

// Under the table's lock: every target may still be replaced, and what the
// files need before they can be put in place, the room for the copies
// checked where the file system tells its free room. False, with the
// failure, when a target may not be replaced.
bool FindNeeds(TPendingFiles& p, const std::vector<TPendingFile*>& files, TNeeds& needs, TCommitFailure& failure) {
    needs = {};
    for (TPendingFile* f : files) {
        const int folder = FolderFd(p, *f->Folder);
        std::string reason;
        if (folder < 0) reason = std::strerror(errno);
        if (folder < 0 || RefusedAt(folder, f->Name.c_str(), reason)) {
            failure = {f->Target, reason};
            return false;
        }
        if (!f->WrittenOut) needs.WriteOut.push_back(f);
        TFileIdentity earlier;
        if (!IdentityAt(folder, f->Name.c_str(), earlier)) {
            DropCopy(p, *f);  // its earlier file has gone
            continue;
        }
        if (f->Folder->Keeping == TEarlierKeeping::Unknown) f->Folder->Keeping = FindKeeping(folder, *f);
        if (f->Folder->Keeping != TEarlierKeeping::Copy) continue;
        if (CopyKeepsEarlier(*f, earlier)) continue;
        // A copy not held, of the file as it is now (by its identity): its
        // bytes compared with the file's first.
        if (f->KeptIsCopy && !f->Kept.empty() && f->HeldEarlier < 0 && f->CopiedFrom == earlier) {
            needs.Proofs.push_back(f);
            continue;
        }
        DropCopy(p, *f);  // of an earlier file that has changed since
        needs.Copies.push_back(f);
    }
    // The room of the copies, by file system, before the first of them; the
    // refusal says what is free once the job's own files are gone.
    for (const auto& [device, room] : RoomOfCopies(p, needs.Copies, files))
        if (room.Free >= 0 && room.Bytes > room.Free) {
            failure = {room.Target, NoRoomReason(room, room.Free + room.NewBytes, ENOSPC)};
            failure.NoRoom = room;
            failure.NoRoomError = ENOSPC;
            return false;
        }
    return true;
}

// Compares the copies not held with their files beside the job's events,
// just before the renames: a copy that holds the file's bytes, unchanged
// meanwhile, is proven for the file as it is; one that does not is made
// again. False, with the failure, when a file cannot be read; `stopped` when
// a Stop ended the wait.
bool ProveCopies(const std::vector<TPendingFile*>& proofs, TCommitWait& wait, TCommitFailure& failure,
                 bool& stopped) {
    stopped = false;
    if (proofs.empty()) return true;
    const std::string note = proofs.size() == 1
                                 ? "Comparing " + proofs.front()->Target +
                                       " with the copy of it kept until the new result is in place."
                                 : "Comparing " + std::to_string(proofs.size()) +
                                       " files with the copies of them kept until the new result is in place.";
    TCopyFailure failed;
    TPendingFile* failedFile = nullptr;
    const bool done = wait.Run(note, false, [&] {
        for (TPendingFile* f : proofs) {
            if (wait.Stopped()) return;
            const int folder = BeginCopyWork(*f, failed);
            if (folder < 0) {
                failedFile = f;
                return;
            }
            TFileIdentity before, after;
            int error = 0;
            const bool looked = IdentityAt(folder, f->Name.c_str(), before);
            const bool same = looked && SameAsCopy(folder, f->Name, f->Kept, wait, error);
            const bool unchanged = IdentityAt(folder, f->Name.c_str(), after) && after == before;
            EndCopyWork(*f);
            if (error) {
                failed = {error, ""};
                if (error != ECANCELED) failedFile = f;
                return;
            }
            std::lock_guard<std::mutex> lock(Pending().Mutex);
            if (same && unchanged) {
                f->CopyProven = true;
                f->ProvenAs = after;
            } else {
                f->CopiedFrom = {};  // copied again
            }
        }
    });
    if (!done || failed.Error == ECANCELED) {
        stopped = true;
        return false;
    }
    if (!failedFile) return true;
    failure = {failedFile->Target, Reason(failed.Error)};
    return false;
}

// Makes the copies beside the job's events: false, with the failure, when
// one cannot be made; `stopped` when a Stop ended the wait.
bool MakeCopies(const std::vector<TPendingFile*>& copies, const std::vector<TPendingFile*>& set,
                TStampsByDisk& disks, TCommitWait& wait, TCommitFailure& failure, bool& stopped) {
    stopped = false;
    if (copies.empty()) return true;
    const std::string note = copies.size() == 1
                                 ? "Copying the earlier version of " + copies.front()->Target +
                                       " aside until the new result is in place."
                                 : "Copying the earlier versions of " + std::to_string(copies.size()) +
                                       " files aside until the new result is in place.";
    TCopyFailure failed;
    TPendingFile* failedFile = nullptr;
    const bool done = wait.Run(note, false, [&] {
        for (TPendingFile* f : copies) {
            if (wait.Stopped()) return;
            failed = MakeCopy(*f, disks, wait);
            if (failed.Error || !failed.Reason.empty()) {
                failedFile = f;
                return;
            }
        }
    });
    if (!done || failed.Error == ECANCELED) {
        stopped = true;
        return false;
    }
    if (!failedFile) return true;
    failure.Target = failedFile->Target;
    failure.Reason = failed.Reason.empty() ? Reason(failed.Error) : failed.Reason;
    if (failed.Error == ENOSPC || failed.Error == EDQUOT) {
        // Out of room midway (taken by another program meanwhile, or on a
        // file system that tells no free room): said with the room all the
        // copies on that file system need.
        TPendingFiles& p = Pending();
        std::lock_guard<std::mutex> lock(p.Mutex);
        const auto rooms = RoomOfCopies(p, copies, set);
        if (const auto room = rooms.find(failedFile->Folder->Device); room != rooms.end()) {
            failure.NoRoom = room->second;
            failure.NoRoom->Target = failedFile->Target;
            failure.NoRoomError = failed.Error;
        }
    }
    return false;
}

// The commit's waits and renames can take this many rounds when files
// change while their earlier versions are copied.
constexpr int MostRounds = 4;

// Runs work, which takes the table's lock for what it does, on a worker
// beside the job's events: the renames and removals of thousands of files
// take a second. A Stop the events throw meanwhile is not the commit's (it
// is past its waits): the job reads its Stop afterwards.
void BesideEventsUnstopped(const std::function<void()>& work) {
    try {
        RunBesideEvents(nullptr, work);
    } catch (const StmxStopped&) {
    }
}

void NoteUnfinishedLeft(TSetRemoval& r, const TPendingFile& f, int error) {
    ++r.Left;
    if (r.Folder.empty()) {
        r.Folder = f.Folder->Path;
        r.Error = error;
    }
}

// `copyUnfinished`: the hidden file is a copy of the earlier file not made
// whole, under an unfinished file's name.
void NoteNotTakenBack(TSetRemoval& r, TFileNotTakenBack::TWhat what, const TPendingFile& f,
                      const std::string& hidden, int error, bool copyUnfinished = false) {
    TFileNotTakenBack n;
    n.What = what;
    n.Target = f.Target;
    if (!hidden.empty()) n.Hidden = InFolder(*f.Folder, hidden);
    n.UnderTemporaryName = copyUnfinished || (what == TFileNotTakenBack::TWhat::NewOverEarlier &&
                                              f.State == TPendingState::Exchanged);
    n.Error = error;
    // Listed in the order of the set: the files are taken back last first.
    r.NotTakenBack.insert(r.NotTakenBack.begin(), std::move(n));
}

// Takes back one file of a set (in place when `placed`), its replaced file
// put back, and forgets it; what could not be undone is noted in r.
void TakeBackFile(TPendingFiles& p, TPendingFile& f, bool placed, TSetRemoval& r) {
    using TWhat = TFileNotTakenBack::TWhat;
    const int folder = FolderFd(p, *f.Folder);
    const int folderError = folder < 0 ? errno : 0;
    TOutputTakenBack output{f.Target, false};
    switch (placed ? f.State : TPendingState::Complete) {
        case TPendingState::Placed:
            if (const int error = folderError ? folderError : RemoveAt(p, f, f.Name))
                NoteNotTakenBack(r, TWhat::NewWithoutEarlier, f, "", error);
            else
                ++r.Removed;
            break;
        case TPendingState::Exchanged:  // the replaced file back over the new one
        case TPendingState::KeptAside: {
            const std::string& replaced = ReplacedName(f);
            if (const int error =
                    folderError ? folderError : RenameAt(TCommitStep::PutBack, f, folder, replaced, f.Name, 0)) {
                ++r.NotRestored;
                NoteNotTakenBack(r, TWhat::NewOverEarlier, f, replaced, error);
            } else {
                ++r.Removed;
                output.EarlierStays = true;
            }
            break;
        }
        default: {
            if (const int error = folderError ? folderError : RemoveAt(p, f, f.Temp))
                NoteUnfinishedLeft(r, f, error);
            else
                ++r.Removed;
            // Never replaced: a file of its name stays as it was.
            TFileIdentity earlier;
            output.EarlierStays = !folderError && IdentityAt(folder, f.Name.c_str(), earlier);
            // A second name or a copy of the earlier file, made for a
            // placing that failed.
            if (!f.Kept.empty())
                if (const int error = folderError ? folderError : RemoveAt(p, f, f.Kept))
                    NoteNotTakenBack(r, TWhat::EarlierWithCopy, f, f.Kept, error);
            break;
        }
    }
    r.Outputs.push_back(std::move(output));  // last first: turned round once all are taken back
    // A copy of the earlier file not made whole (under an unfinished
    // file's name) that could not be removed when it was dropped.
    if (!f.Copy.empty())
        if (const int error = folderError ? folderError : RemoveAt(p, f, f.Copy))
            NoteNotTakenBack(r, TWhat::EarlierWithCopy, f, f.Copy, error, true);
    f.State = TPendingState::Complete;  // forgotten as a complete file
    ForgetFile(p, &f);
}

// A file in place whose earlier file is kept by a copy held open: taken
// back, the earlier file is looked at first (LookAgain).
bool KeptByHeldCopy(const TPendingFile& f) {
    return f.State == TPendingState::KeptAside && f.KeptIsCopy && f.HeldEarlier >= 0;
}

bool AnyKeptByHeldCopy(const std::vector<TPendingFile*>& files, size_t placed) {
    for (size_t i = 0; i < placed && i < files.size(); ++i)
        if (KeptByHeldCopy(*files[i])) return true;
    return false;
}

// Takes back the files of a commit, the first `placed` of them in place,
// with the table's lock held: at once, or, when copies of earlier files are
// to be brought to what those files hold now, once that is done (false
// then; whatever ends the program meanwhile puts the earlier files back).
bool TakeBackAtOnce(TPendingFiles& p, std::vector<TPendingFile*>& files, size_t placed, TSetRemoval& removal) {
    if (!AnyKeptByHeldCopy(files, placed)) {
        removal = RemoveSetFiles(p, files, placed);
        return true;
    }
    for (TPendingFile* f : files) f->TakingBack = true;
    return false;
}

// Takes back the files of a commit (the first `placed` of them in place),
// last first, on a worker beside the job's events: each earlier file kept
// by a copy held open is looked at (LookAgain: compared with its copy and,
// where they differ, copied again; a Stop ends that) just before its
// put-back; then, under the table's lock, it is looked at once more by its
// status alone (no byte of a file is read with the table held), and put
// back, or, changed since, looked at again. Every look counts, whatever it
// found: past TakeBackLooks of them, or once a Stop ended the looks, or
// when it cannot be read or copied, it comes back as it was copied last,
// and the note says so, when, and why. Where its stamps cannot tell a
// change, only a look that finds its bytes the same as the copy's leaves it
// as copied.
void TakeBack(std::vector<TPendingFile*>& files, size_t placed, TSetRemoval& removal) {
    using TWhy = TFileNotTakenBack::TAsCopiedWhy;
    TPendingFiles& p = Pending();
    bool done = false;
    BesideEventsUnstopped([&] {
        std::lock_guard<std::mutex> lock(p.Mutex);
        done = TakeBackAtOnce(p, files, placed, removal);
    });
    if (done) return;
    size_t held = 0;
    for (size_t i = 0; i < placed; ++i)
        if (KeptByHeldCopy(*files[i])) ++held;
    std::map<const TPendingFile*, TTakeBackLooks> looks;
    std::set<const TPendingFile*> asCopied;  // put back as copied last, not looked at again
    std::vector<std::pair<size_t, TFileNotTakenBack>> asCopiedNotes;  // with their places in the set
    const auto noteAsCopied = [&](const TPendingFile& f, TWhy why, int error) {
        asCopied.insert(&f);
        const TTakeBackLooks& l = looks[&f];
        TFileNotTakenBack n;
        n.What = TFileNotTakenBack::TWhat::EarlierAsCopied;
        n.Target = f.Target;
        n.Error = error;
        n.Why = why;
        n.CopiedAt = f.CopiedAt;
        n.Looks = l.Looks;
        n.EachLook = l.Each;
        n.Differed = l.Differs;
        n.MayBeMixed = !f.CopyKnownWhole;
        asCopiedNotes.emplace_back(files.size() - 1, std::move(n));
    };
    TSetRemoval taken;
    // A Stop confirmed from now on ends the looks: what is left of them comes
    // back as copied last.
    TCommitWait wait(false);
    // The files left, last first; `looking` false once a Stop ended the
    // looks. Never asks for the events with the table held.
    const auto takeBackLeft = [&](bool looking) {
        while (!files.empty()) {
            TPendingFile& f = *files.back();
            const bool inPlace = files.size() - 1 < placed;
            const bool lookAt = inPlace && KeptByHeldCopy(f) && !asCopied.count(&f);
            TTakeBackLooks& l = looks[&f];
            bool stopped = !looking || wait.Stopped();
            const size_t lookEnded = l.Each.size();  // what a look now found is noted past these
            if (lookAt && !stopped && l.Looks < TakeBackLooks) {
                bool unreadable = false;
                const int error = LookAgain(f, wait, l, unreadable);
                if (error && error != ECANCELED) {
                    std::lock_guard<std::mutex> lock(p.Mutex);
                    noteAsCopied(f, unreadable ? TWhy::Unreadable : TWhy::Failed, error);
                }
                stopped = !looking || wait.Stopped();
            }
            std::lock_guard<std::mutex> lock(p.Mutex);
            if (lookAt && !asCopied.count(&f)) {
                struct stat now {};
                const bool looked = CopyCalls().Fstat(f.HeldEarlier, &now) == 0;
                const int error = looked ? 0 : errno;
                const TFileIdentity nowIs = IdentityOf(now);
                const bool moved = !(nowIs == f.CopiedFrom);
                const bool changed = !looked || l.Differs || moved || (!StampsTellChanges(now) && !l.FoundSame);
                if (looked && l.Each.size() > lookEnded) {
                    // What changed after the look: its status alone where its
                    // size and modification time are as they were and its
                    // stamps tell changes.
                    const TFileIdentity& was = f.CopiedFrom;
                    const bool statusAlone = nowIs.Inode == was.Inode && nowIs.Size == was.Size &&
                                             nowIs.Modified.tv_sec == was.Modified.tv_sec &&
                                             nowIs.Modified.tv_nsec == was.Modified.tv_nsec && StampsTellChanges(now);
                    using TAfter = TFileNotTakenBack::TChangedAfter;
                    l.Each.back().After = !moved ? TAfter::Nothing : statusAlone ? TAfter::Status : TAfter::File;
                }
                if (changed) {
                    if (!stopped && l.Looks < TakeBackLooks) continue;  // looked at again, without the lock
                    noteAsCopied(f, !looked ? TWhy::Unreadable : stopped ? TWhy::Stopped : TWhy::KeptChanging, error);
                }
            }
            TakeBackFile(p, f, inPlace, taken);
            files.pop_back();
        }
    };
    const std::string note = held == 1 ? "Putting the earlier version of a file back as it is now."
                                       : "Putting the earlier versions of " + std::to_string(held) +
                                             " files back as they are now.";
    wait.Run(note, false, [&] { takeBackLeft(true); });
    // A Stop confirmed before the wait began ends it before its work: the
    // files are put back all the same, as copied last.
    if (!files.empty()) BesideEventsUnstopped([&] { takeBackLeft(false); });
    std::sort(asCopiedNotes.begin(), asCopiedNotes.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::reverse(taken.Outputs.begin(), taken.Outputs.end());
    removal = std::move(taken);
    for (auto& [at, n] : asCopiedNotes) removal.NotTakenBack.push_back(std::move(n));
}

// What a round of the commit under the table's lock came to.
enum class TRound { Placed, Needs, Failed };
}  // namespace

void CommitFiles(std::vector<TPendingFile*>& files, bool stopEndsWaits, TSetRemoval& removal,
                 const std::function<void()>& onPlaced) {
    if (files.empty()) return;
    TPendingFiles& p = Pending();
    size_t placed = 0;
    // Every way out but the commit takes the files back (removed, the
    // earlier ones put back).
    const auto fail = [&](const TCommitFailure& failure) {
        if (!files.empty()) TakeBack(files, placed, removal);
        std::string reason = failure.Reason;
        if (const auto& room = failure.NoRoom) {
            // What is free now that the commit's files (its copies among
            // them) are gone, where the file system tells it and room is
            // what it ran out of.
            int64_t free = -1;
            const int folder = ::open(room->Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct statvfs disk {};
            if (failure.NoRoomError == ENOSPC && folder >= 0 && CopyCalls().Fstatvfs(folder, &disk) == 0)
                free = FreeBytes(disk);
            if (folder >= 0) ::close(folder);
            reason = NoRoomReason(*room, free, failure.NoRoomError);
        }
        throw StmxError(CantWriteMessage(failure.Target, reason));
    };
    const auto stop = [&] {
        TakeBack(files, placed, removal);
        throw StmxStopped();
    };
    TCommitWait wait(stopEndsWaits);
    TStampsByDisk disks;
    std::unique_ptr<TFolderLocks> folderLocks;
    try {
        // Every file is on the disk before it takes a name; written out
        // before the folders are locked, so that another program's commit
        // waits for no more than this one's renames.
        std::string target;
        if (const int error = WriteOutFiles(files, wait, target)) {
            if (error == ECANCELED) stop();
            fail({target, Reason(error)});
        }
        try {
            folderLocks = std::make_unique<TFolderLocks>(files, wait);
        } catch (const StmxStopped&) {
            stop();
        }
        for (int round = 0;; ++round) {
            TNeeds needs;
            TCommitFailure failure;
            TRound outcome = TRound::Needs;
            // Under the table's lock, on a worker: whatever ends the program
            // meets every file before or after a rename, never in between.
            BesideEventsUnstopped([&] {
                std::unique_lock<std::mutex> lock(p.Mutex);
                // An ending signal has come: its cleanup takes the files back
                // (the files they would replace stay).
                if (EndingSignalReceived()) {
                    lock.unlock();
                    AwaitProgramEnd();
                }
                if (!FindNeeds(p, files, needs, failure)) {
                    outcome = TRound::Failed;
                } else if (needs.WriteOut.empty() && needs.Copies.empty() && needs.Proofs.empty()) {
                    for (placed = 0; placed < files.size(); ++placed) {
                        TPendingFile& f = *files[placed];
                        const std::string refusal = Place(p, f);
                        if (!refusal.empty()) {
                            // A file whose placing could not be undone is taken
                            // back with those before it.
                            if (f.State != TPendingState::Complete) ++placed;
                            failure = {f.Target, refusal};
                            outcome = TRound::Failed;
                            break;
                        }
                    }
                    // The result is in place, whatever ends the program from
                    // here: its folders are written out and the files it
                    // replaced dropped below.
                    if (outcome != TRound::Failed) {
                        outcome = TRound::Placed;
                        if (onPlaced) onPlaced();
                    }
                } else if (round == MostRounds) {
                    const std::vector<TPendingFile*>& left =
                        !needs.Copies.empty() ? needs.Copies : !needs.Proofs.empty() ? needs.Proofs : needs.WriteOut;
                    failure = {left.front()->Target, "it changed while its earlier version was being copied"};
                    outcome = TRound::Failed;
                }
                if (outcome == TRound::Failed && !files.empty() && TakeBackAtOnce(p, files, placed, removal))
                    files.clear();
            });
            if (outcome == TRound::Failed) fail(failure);
            if (outcome == TRound::Placed) break;
            if (const int error = WriteOutFiles(needs.WriteOut, wait, target)) {
                if (error == ECANCELED) stop();
                fail({target, Reason(error)});
            }
            bool stopped = false;
            if (!ProveCopies(needs.Proofs, wait, failure, stopped) ||
                !MakeCopies(needs.Copies, files, disks, wait, failure, stopped)) {
                if (stopped) stop();
                fail(failure);
            }
        }
        // The folders' new entries on the disk before the job says the
        // result is written; no Stop takes back a result in place.
        TCommitWait entries(false, false);
        if (const int error = WriteOutFolders(files, entries, target)) fail({target, Reason(error)});
    } catch (...) {
        if (!files.empty()) TakeBack(files, placed, removal);
        throw;
    }
    // The files it replaced are dropped, one at a time (an ending signal
    // between them drops the others).
    std::vector<TPendingFile*> replaced;
    BesideEventsUnstopped([&] {
        {
            std::lock_guard<std::mutex> lock(p.Mutex);
            for (TPendingFile* f : files) {
                if (f->State == TPendingState::Placed)
                    ForgetFile(p, f);
                else
                    replaced.push_back(f);
            }
            files.clear();
        }
        for (TPendingFile* f : replaced) {
            std::lock_guard<std::mutex> lock(p.Mutex);
            const std::string& hidden = ReplacedName(*f);
            if (const int error = RemoveAt(p, *f, hidden))
                earlierFilesLeft.push_back({f->Target, InFolder(*f->Folder, hidden), error});
            ForgetFile(p, f);
        }
    });
}

TSetRemoval RemoveSetFiles(TPendingFiles& p, std::vector<TPendingFile*>& files, size_t placed) {
    TSetRemoval r;
    for (size_t i = files.size(); i-- > 0;) TakeBackFile(p, *files[i], i < placed, r);
    std::reverse(r.Outputs.begin(), r.Outputs.end());
    files.clear();
    return r;
}

std::vector<TEarlierFileLeft> TakeEarlierFilesLeft() {
    std::lock_guard<std::mutex> lock(Pending().Mutex);
    return std::exchange(earlierFilesLeft, {});
}

void UseExchangingRenames(bool use) { exchangingRenames.store(use, std::memory_order_relaxed); }

void SetCommitStepHook(std::function<int(TCommitStep, const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(Pending().Mutex);
    delete stepHook;
    stepHook = hook ? new std::function<int(TCommitStep, const std::string&)>(std::move(hook)) : nullptr;
}
