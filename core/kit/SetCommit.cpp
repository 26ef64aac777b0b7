#include "SetCommit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "LateClose.h"

namespace {
std::atomic<bool> exchangingRenames{true};
std::function<int(TCommitStep, const std::string&)>* stepHook = nullptr;  // tests only

bool Unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// What the tests' hook says of a step: 0, or the error it fails with.
int HookSays(TCommitStep step, const TPendingFile& f) { return stepHook ? (*stepHook)(step, f.Target) : 0; }

// A rename within the file's folder (flags of renameat2); 0 or the reason.
int RenameAt(TCommitStep step, const TPendingFile& f, int folder, const std::string& from, const std::string& to,
             unsigned flags) {
    if (const int error = HookSays(step, f)) return error;
    return ::renameat2(folder, from.c_str(), folder, to.c_str(), flags) == 0 ? 0 : errno;
}

int RemoveAt(TPendingFiles& p, TPendingFile& f, const std::string& name) {
    if (const int error = HookSays(TCommitStep::Remove, f)) return error;
    return RemoveName(p, f, name);
}

std::string Reason(int error) { return std::strerror(error); }

// Copies the file or symbolic link `from` of the folder to `to`, a new name
// (the same mode, owner where allowed, and times); 0 or the reason, nothing
// of `to` being left then.
int CopyFile(int folder, const char* from, const char* to) {
    struct stat st {};
    if (::fstatat(folder, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISLNK(st.st_mode)) {
        std::vector<char> link(static_cast<size_t>(st.st_size) + 1);
        const ssize_t n = ::readlinkat(folder, from, link.data(), link.size());
        if (n < 0) return errno;
        link[static_cast<size_t>(std::min<ssize_t>(n, static_cast<ssize_t>(link.size()) - 1))] = '\0';
        return ::symlinkat(link.data(), folder, to) == 0 ? 0 : errno;
    }
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EPERM;
    const int in = ::openat(folder, from, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return errno;
    const int out = ::openat(folder, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    bool byRange = true;
    std::vector<char> buffer;
    for (;;) {
        ssize_t n = -1;
        if (byRange) {
            n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                byRange = false;
                buffer.resize(size_t(1) << 20);
                continue;
            }
        } else {
            n = ::read(in, buffer.data(), buffer.size());
            for (ssize_t done = 0, w = 0; n > 0 && done < n; done += w)
                if ((w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done))) <= 0) {
                    n = -1;
                    if (w == 0) errno = ENOSPC;
                    break;
                }
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
    }
    if (!error) {
        (void)!::fchown(out, st.st_uid, st.st_gid);  // as far as the user may
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
        if (::fchmod(out, st.st_mode & 07777) != 0 && errno != EPERM) error = errno;
    }
    // The copy is the only earlier file once the new one is renamed over it.
    if (!error && ::fdatasync(out) != 0) error = errno;
    if (::close(out) != 0 && !error) error = errno;
    ::close(in);
    if (error) ::unlinkat(folder, to, 0);
    return error;
}

// A hidden ".earlier-" name beside the file's target, made by `make` (a
// link or a copy of the earlier file); 0 or the reason.
template <class Make>
int MakeKept(TPendingFile& f, std::string& kept, Make&& make) {
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        kept = TemporaryName(f.Name, THiddenKind::Earlier);
        error = make(kept);
    }
    return error;
}

// Puts a complete file in place where the file system cannot exchange: the
// earlier file keeps its name until the new one is renamed over it, a second
// name of it (or, without links, a copy) being kept aside first.
std::string PlaceKeepingAside(int folder, TPendingFile& f) {
    const char* name = f.Name.c_str();
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return Reason(errno);
        if (const int error = RenameAt(TCommitStep::RenameIn, f, folder, f.Temp, f.Name, 0)) return Reason(error);
        f.State = TPendingState::Placed;
        return "";
    }
    std::string refusal;
    if (RefusedAt(folder, name, refusal)) return refusal;
    std::string kept;
    int error = MakeKept(f, kept, [&](const std::string& k) {
        if (const int e = HookSays(TCommitStep::Link, f)) return e;
        return ::linkat(folder, name, folder, k.c_str(), 0) == 0 ? 0 : errno;
    });
    bool copied = false;
    if (error == EPERM || error == EMLINK || Unsupported(error)) {  // a file system without hard links
        copied = true;
        error = MakeKept(f, kept, [&](const std::string& k) {
            if (const int e = HookSays(TCommitStep::Copy, f)) return e;
            return CopyFile(folder, name, k.c_str());
        });
    }
    if (error) return Reason(error);
    f.Kept = kept;
    // Renamed over, the earlier file loses its last name when it was copied.
    const int replaced = copied ? HoldLargeFile(folder, name) : -1;
    if ((error = RenameAt(TCommitStep::RenameIn, f, folder, f.Temp, f.Name, 0)) != 0) {
        if (replaced >= 0) ::close(replaced);
        // The earlier file is still in place; its copy goes (or stays, kept in
        // the entry, to be named when the set is taken back).
        if (RemoveAt(Pending(), f, f.Kept) == 0) f.Kept.clear();
        return Reason(error);
    }
    f.State = TPendingState::KeptAside;
    // Made write-protected since it was looked at: it goes back.
    if (RefusedAt(folder, f.Kept.c_str(), refusal)) {
        if (replaced >= 0) ::close(replaced);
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
}  // namespace

std::string Place(TPendingFiles& p, TPendingFile& f) {
    const int folder = FolderFd(p, *f.Folder);
    if (folder < 0) return Reason(errno);
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!exchangingRenames.load(std::memory_order_relaxed)) return PlaceKeepingAside(folder, f);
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

namespace {
void NoteUnfinishedLeft(TSetRemoval& r, const TPendingFile& f, int error) {
    ++r.Left;
    if (r.Folder.empty()) {
        r.Folder = f.Folder->Path;
        r.Error = error;
    }
}

void NoteNotTakenBack(TSetRemoval& r, TFileNotTakenBack::TWhat what, const TPendingFile& f,
                      const std::string& hidden, int error) {
    TFileNotTakenBack n;
    n.What = what;
    n.Target = f.Target;
    if (!hidden.empty()) n.Hidden = f.Folder->Path + (f.Folder->Path.back() == '/' ? "" : "/") + hidden;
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
                // A copy of the earlier file made for a placing that failed.
                if (!f.Kept.empty())
                    if (const int error = folderError ? folderError : RemoveAt(p, f, f.Kept))
                        NoteNotTakenBack(r, TWhat::EarlierWithCopy, f, f.Kept, error);
                break;
        }
        f.State = TPendingState::Complete;  // forgotten as a complete file
        ForgetFile(p, &f);
    }
    files.clear();
    return r;
}

// Another process's commit into the same folders waits for this one (and
// this one for it): an advisory lock on each folder, taken in one order.

void UseExchangingRenames(bool use) { exchangingRenames.store(use, std::memory_order_relaxed); }

void SetCommitStepHook(std::function<int(TCommitStep, const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(Pending().Mutex);
    delete stepHook;
    stepHook = hook ? new std::function<int(TCommitStep, const std::string&)>(std::move(hook)) : nullptr;
}
