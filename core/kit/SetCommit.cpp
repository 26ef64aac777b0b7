#include "SetCommit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

// Nanoseconds since the epoch of a time stamp.
int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// True when any change of a file made after its copy began changes its time
// stamp, so that an unchanged stamp says the copy is the file: it was
// stamped before the copy began (`copyStart`, by the file system's own
// clock) by more than one step of its stamps. FAT keeps steps of 2 s and
// exFAT through FUSE whole seconds: a stamp in whole hundredths of a second
// may be such a one.
bool StampTellsChanges(const timespec& modified, const timespec& copyStart) {
    const bool coarse = modified.tv_nsec % 10'000'000 == 0;
    return Nanoseconds(modified) + (coarse ? 2'000'000'000 : 0) < Nanoseconds(copyStart);
}

// Copies the earlier file of f's name beside it, on a worker without the
// table's lock (the folders are locked against our other commits): under an
// unfinished file's hidden name (f.Copy, which an ending signal's cleanup
// removes) until it is whole and on the disk, then under a ".earlier-" name
// (f.Kept). A file changed while it was copied is copied again.
TCopyFailure MakeCopy(TPendingFile& f, const TCommitWait& wait) {
    TPendingFiles& p = Pending();
    int folder = -1;
    {
        std::lock_guard<std::mutex> lock(p.Mutex);
        if (const int error = HookSays(TCommitStep::Copy, f)) return {error, ""};
        folder = FolderFd(p, *f.Folder);
        if (folder < 0) return {errno, ""};
        // A copy an earlier round could not remove: gone first, or named.
        if (!f.Copy.empty())
            if (const int error = RemoveName(p, f, f.Copy)) return {error, ""};
        f.Copy.clear();
        ++f.Folder->Writers;  // its handle stays open meanwhile
    }
    // A copy not kept goes (under the table's lock, as its name); one that
    // cannot be removed keeps its name in the entry, to be named when the
    // set is taken back.
    const auto dropCopy = [&] {
        std::lock_guard<std::mutex> lock(p.Mutex);
        if (!f.Copy.empty() && RemoveName(p, f, f.Copy) == 0) f.Copy.clear();
    };
    TCopyFailure failure;
    TFileIdentity copied;
    bool proven = false;
    for (int attempt = 0;; ++attempt) {
        if (attempt == 3) {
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
            copied = TFileIdentity{st.st_ino, st.st_size, st.st_mtim};
            proven = false;  // its text is compared before it is relied on
            failure = {};
            break;
        }
        if (!S_ISREG(st.st_mode)) {
            failure = {S_ISDIR(st.st_mode) ? EISDIR : EPERM, ""};
            break;
        }
        const int in = ::openat(folder, f.Name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0) {
            failure = {errno, ""};
            break;
        }
        struct stat before {};
        ::fstat(in, &before);
        int out = -1;
        if (const int error = CreateCopy(f, [&](const std::string& name) {
                out = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                return out >= 0 ? 0 : errno;
            })) {
            ::close(in);
            failure = {error, ""};
            break;
        }
        // The file system's clock as the copy begins: the new file's stamp.
        struct stat made {};
        ::fstat(out, &made);
        const TCopyOutcome outcome = CopyFileData(in, out, before.st_size, [&] { return wait.Stopped(); });
        int error = outcome.Error;
        if (!error && !outcome.EndedEarly) error = CopyFileAttributes(in, out, before);
        if (!error && !outcome.EndedEarly) error = WriteCopyOut(out);
        if (::close(out) != 0 && !error) error = errno;
        struct stat after {};
        const bool same = ::fstat(in, &after) == 0 && TFileIdentity{after.st_ino, after.st_size, after.st_mtim} ==
                                                          TFileIdentity{before.st_ino, before.st_size, before.st_mtim};
        ::close(in);
        if (error) {
            failure = {error, ""};
            break;
        }
        if (outcome.EndedEarly || !same) {
            // Changed while it was copied (or it said so by ending early):
            // copied again from its start.
            dropCopy();
            if (outcome.EndedEarly && same)
                failure.Reason = "its earlier version could not be copied whole (" +
                                 MegabytesText(static_cast<long double>(outcome.Copied)) + " of " +
                                 MegabytesText(static_cast<long double>(before.st_size)) + ")";
            continue;
        }
        copied = TFileIdentity{before.st_ino, before.st_size, before.st_mtim};
        proven = StampTellsChanges(before.st_mtim, made.st_mtim);
        failure = {};
        break;
    }
    if (failure.Error || !failure.Reason.empty()) {
        dropCopy();
        std::lock_guard<std::mutex> lock(p.Mutex);
        --f.Folder->Writers;
        CloseIdleFolders(p, nullptr);
        return failure;
    }
    // Whole and on the disk: it takes its ".earlier-" name.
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
    if (error) return {error, ""};
    f.Kept = std::move(kept);
    f.KeptIsCopy = true;
    f.CopiedFrom = copied;
    f.CopyProven = proven;
    return {};
}

// True when the file `name` and its copy `copy` in the folder hold the same
// bytes (the same text, for symbolic links): a copy whose time stamps cannot
// tell a later change is proven against the file before it is relied on.
// Called with the table's lock held.
bool SameAsCopy(int folder, const std::string& name, const std::string& copy) {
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
    bool same = fa >= 0 && fb >= 0;
    std::vector<char> x(size_t(1) << 20), y(x.size());
    for (off_t at = 0; same && at < a.st_size;) {
        const ssize_t n = ::pread(fa, x.data(), x.size(), at);
        if (n <= 0) {
            same = false;
            break;
        }
        for (ssize_t got = 0; same && got < n;) {
            const ssize_t m = ::pread(fb, y.data() + got, static_cast<size_t>(n - got), at + got);
            if (m <= 0) same = false;
            else got += m;
        }
        same = same && std::memcmp(x.data(), y.data(), static_cast<size_t>(n)) == 0;
        at += n;
    }
    if (fa >= 0) ::close(fa);
    if (fb >= 0) ::close(fb);
    return same;
}

// Removes a copy of an earlier file that is no longer what is needed.
void DropCopy(TPendingFiles& p, TPendingFile& f) {
    if (f.Kept.empty() || !f.KeptIsCopy) return;
    if (RemoveName(p, f, f.Kept) == 0) {
        f.Kept.clear();
        f.KeptIsCopy = false;
    }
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
    const bool copied = f.KeptIsCopy && !f.Kept.empty() && f.CopiedFrom == earlier;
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
    // Renamed over, the earlier file loses its last name when it was copied.
    const int replaced = copied ? HoldLargeFile(folder, name) : -1;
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
    std::vector<TPendingFile*> WriteOut;  // replacing an earlier file, not yet on the disk
    std::vector<TPendingFile*> Copies;    // their earlier file to be copied (again)
};

// The room the copies of a commit need on a file system, and what it has.
struct TCopiesRoom {
    std::string Target;  // the first target whose earlier file is copied there
    std::string Folder;  // its folder
    int Files = 0;
    int64_t Bytes = 0;
    int64_t Free = -1;  // -1: not known
};

// A commit that cannot go on: which file, and why. A copy that found no room
// is said with the room all the copies need beside it and what is free once
// the commit's files are removed.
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

// The room the copies of the earlier files of `copies` need, by file system:
// each file rounded up to the file system's blocks (the larger of the
// fragment and the block size it reports: FAT through FUSE gives a smaller
// fragment than its clusters), and its free room. Under the table's lock.
std::map<dev_t, TCopiesRoom> RoomOfCopies(TPendingFiles& p, const std::vector<TPendingFile*>& copies) {
    std::map<dev_t, TCopiesRoom> rooms;
    for (TPendingFile* f : copies) {
        const int folder = FolderFd(p, *f->Folder);
        struct stat st {};
        struct statvfs disk {};
        if (folder < 0 || ::fstatat(folder, f->Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            CopyCalls().Fstatvfs(folder, &disk) != 0)
            continue;  // the copy meets why
        const int64_t unit = std::max<int64_t>({1, static_cast<int64_t>(disk.f_frsize), static_cast<int64_t>(disk.f_bsize)});
        TCopiesRoom& room = rooms[f->Folder->Device];
        if (room.Files++ == 0) {
            room.Target = f->Target;
            room.Folder = f->Folder->Path;
            room.Free = FreeBytes(disk);
        }
        room.Bytes += (static_cast<int64_t>(st.st_size) + unit - 1) / unit * unit;
    }
    return rooms;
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
        TFileIdentity earlier;
        if (!IdentityAt(folder, f->Name.c_str(), earlier)) {
            DropCopy(p, *f);  // its earlier file has gone
            continue;
        }
        if (!f->WrittenOut) needs.WriteOut.push_back(f);
        if (f->Folder->Keeping == TEarlierKeeping::Unknown) f->Folder->Keeping = FindKeeping(folder, *f);
        if (f->Folder->Keeping != TEarlierKeeping::Copy) continue;
        // The copy is of the file as it is now: its identity unchanged and,
        // where its time stamp could hide a change, its bytes the same.
        if (f->KeptIsCopy && !f->Kept.empty() && f->CopiedFrom == earlier &&
            (f->CopyProven || SameAsCopy(folder, f->Name, f->Kept)))
            continue;
        DropCopy(p, *f);  // of an earlier file that has changed since
        needs.Copies.push_back(f);
    }
    // The room of the copies, by file system, before the first of them.
    for (const auto& [device, room] : RoomOfCopies(p, needs.Copies))
        if (room.Free >= 0 && room.Bytes > room.Free) {
            failure = {room.Target, NoRoomForEarlierCopiesReason(room.Target, room.Files, room.Bytes, room.Free)};
            return false;
        }
    return true;
}

// Makes the copies beside the job's events: false, with the failure, when
// one cannot be made; `stopped` when a Stop ended the wait.
bool MakeCopies(const std::vector<TPendingFile*>& copies, TCommitWait& wait, TCommitFailure& failure,
                bool& stopped) {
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
            failed = MakeCopy(*f, wait);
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
        const auto rooms = RoomOfCopies(p, copies);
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
constexpr int MostRounds = 3;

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

// What a round of the commit under the table's lock came to.
enum class TRound { Placed, Needs, Failed };
}  // namespace

void CommitFiles(std::vector<TPendingFile*>& files, bool stopEndsWaits, TSetRemoval& removal) {
    if (files.empty()) return;
    TPendingFiles& p = Pending();
    size_t placed = 0;
    // Every way out but the commit removes the files (the earlier ones put
    // back), with the table's lock held.
    const auto removeFiles = [&] {
        BesideEventsUnstopped([&] {
            std::lock_guard<std::mutex> lock(p.Mutex);
            removal = RemoveSetFiles(p, files, placed);
        });
    };
    const auto fail = [&](const TCommitFailure& failure) {
        if (!files.empty()) removeFiles();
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
            reason = NoRoomForEarlierCopiesReason(room->Target, room->Files, room->Bytes, free,
                                                  Reason(failure.NoRoomError));
        }
        throw StmxError(CantWriteMessage(failure.Target, reason));
    };
    const auto stop = [&] {
        removeFiles();
        throw StmxStopped();
    };
    TCommitWait wait(stopEndsWaits);
    std::unique_ptr<TFolderLocks> folderLocks;
    std::vector<TPendingFile*> replaced;  // once in place: the files that replaced others
    try {
        // The new files are on the disk before they replace earlier ones;
        // written out before the folders are locked, so that another
        // program's commit waits for no more than this one's renames.
        {
            std::vector<TPendingFile*> replacing;
            BesideEventsUnstopped([&] {
                std::lock_guard<std::mutex> lock(p.Mutex);
                for (TPendingFile* f : files) {
                    const int folder = FolderFd(p, *f->Folder);
                    struct stat st {};
                    if (folder >= 0 && ::fstatat(folder, f->Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                        replacing.push_back(f);
                }
            });
            std::string target;
            if (const int error = WriteOutFiles(replacing, wait, target)) {
                if (error == ECANCELED) stop();
                fail({target, Reason(error)});
            }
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
                } else if (needs.WriteOut.empty() && needs.Copies.empty()) {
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
                    if (outcome == TRound::Failed) {
                        removal = RemoveSetFiles(p, files, placed);
                        return;
                    }
                    // The result is in place, whatever ends the program from
                    // here: the files it replaced are dropped below, one at a
                    // time (an ending signal between them drops the others).
                    for (TPendingFile* f : files) {
                        if (f->State == TPendingState::Placed)
                            ForgetFile(p, f);
                        else
                            replaced.push_back(f);
                    }
                    files.clear();
                    outcome = TRound::Placed;
                } else if (round == MostRounds) {
                    failure = {needs.Copies.empty() ? needs.WriteOut.front()->Target : needs.Copies.front()->Target,
                               "it changed while its earlier version was being copied"};
                    outcome = TRound::Failed;
                }
                if (outcome == TRound::Failed && !files.empty()) removal = RemoveSetFiles(p, files, 0);
            });
            if (outcome == TRound::Failed) fail(failure);
            if (outcome == TRound::Placed) break;
            std::string target;
            if (const int error = WriteOutFiles(needs.WriteOut, wait, target)) {
                if (error == ECANCELED) stop();
                fail({target, Reason(error)});
            }
            bool stopped = false;
            if (!MakeCopies(needs.Copies, wait, failure, stopped)) {
                if (stopped) stop();
                fail(failure);
            }
        }
    } catch (...) {
        if (!files.empty()) removeFiles();
        throw;
    }
    BesideEventsUnstopped([&] {
        for (TPendingFile* f : replaced) {
            std::lock_guard<std::mutex> lock(p.Mutex);
            const std::string& hidden = ReplacedName(*f);
            if (const int error = RemoveAt(p, *f, hidden))
                earlierFilesLeft.push_back({f->Target, InFolder(*f->Folder, hidden), error});
            ForgetFile(p, f);
        }
    });
}

namespace {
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
}  // namespace

TSetRemoval RemoveSetFiles(TPendingFiles& p, std::vector<TPendingFile*>& files, size_t placed) {
    using TWhat = TFileNotTakenBack::TWhat;
    TSetRemoval r;
    for (size_t i = files.size(); i-- > 0;) {
        TPendingFile& f = *files[i];
        const int folder = FolderFd(p, *f.Folder);
        const int folderError = folder < 0 ? errno : 0;
        switch (i < placed ? f.State : TPendingState::Complete) {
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
                }
                break;
            }
            default:
                if (const int error = folderError ? folderError : RemoveAt(p, f, f.Temp))
                    NoteUnfinishedLeft(r, f, error);
                else
                    ++r.Removed;
                // A second name or a copy of the earlier file, made for a
                // placing that failed.
                if (!f.Kept.empty())
                    if (const int error = folderError ? folderError : RemoveAt(p, f, f.Kept))
                        NoteNotTakenBack(r, TWhat::EarlierWithCopy, f, f.Kept, error);
                break;
        }
        // A copy of the earlier file not made whole (under an unfinished
        // file's name) that could not be removed when it was dropped.
        if (!f.Copy.empty())
            if (const int error = folderError ? folderError : RemoveAt(p, f, f.Copy))
                NoteNotTakenBack(r, TWhat::EarlierWithCopy, f, f.Copy, error, true);
        f.State = TPendingState::Complete;  // forgotten as a complete file
        ForgetFile(p, &f);
    }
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
