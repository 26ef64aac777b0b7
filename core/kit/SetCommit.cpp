#include "SetCommit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "LateClose.h"

namespace {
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
}  // namespace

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
void NoteLeft(TSetRemoval& r, const TPendingFile& f, int error) {
    if (r.Folder.empty()) {
        r.Folder = f.Folder->Path;
        r.Error = error;
    }
}
}  // namespace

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
                    const std::string& replaced = ReplacedName(f);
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

void UseExchangingRenames(bool use) { exchangingRenames.store(use, std::memory_order_relaxed); }
