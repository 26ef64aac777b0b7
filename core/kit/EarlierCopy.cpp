#include "EarlierCopy.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {
ssize_t SystemRead(int fd, void* buffer, size_t bytes) { return ::read(fd, buffer, bytes); }
ssize_t SystemPread(int fd, void* buffer, size_t bytes, off_t at) { return ::pread(fd, buffer, bytes, at); }
ssize_t SystemWrite(int fd, const void* buffer, size_t bytes) { return ::write(fd, buffer, bytes); }
ssize_t SystemCopyRange(int in, off_t* inAt, int out, off_t* outAt, size_t bytes, unsigned flags) {
    return ::copy_file_range(in, inAt, out, outAt, bytes, flags);
}
int SystemFchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int SystemFchown(int fd, uid_t user, gid_t group) { return ::fchown(fd, user, group); }
int SystemFutimens(int fd, const timespec times[2]) { return ::futimens(fd, times); }
ssize_t SystemFlistxattr(int fd, char* names, size_t size) { return ::flistxattr(fd, names, size); }
ssize_t SystemFgetxattr(int fd, const char* name, void* value, size_t size) {
    return ::fgetxattr(fd, name, value, size);
}
int SystemFsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    return ::fsetxattr(fd, name, value, size, flags);
}
int SystemFdatasync(int fd) { return ::fdatasync(fd); }
int SystemFstatvfs(int fd, struct statvfs* disk) { return ::fstatvfs(fd, disk); }
int SystemFstat(int fd, struct stat* st) { return ::fstat(fd, st); }

TCopyCalls calls = SystemCopyCalls();

// The pieces between two looks at `stopped`: a few tenths of a second of a
// slow disk.
constexpr size_t PieceBytes = size_t(8) << 20;

// A refusal of the file system or of the user's rights, which an attribute
// of the copy is left out for.
bool Refused(int error) {
    return error == EPERM || error == EACCES || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

// The extended attributes of `in` on `out`; 0 or the reason.
int CopyExtendedAttributes(int in, int out) {
    std::vector<char> names;
    for (int attempt = 0;; ++attempt) {
        const ssize_t n = calls.Flistxattr(in, nullptr, 0);
        if (n < 0) return Refused(errno) ? 0 : errno;
        if (n == 0) return 0;
        names.resize(static_cast<size_t>(n));
        const ssize_t m = calls.Flistxattr(in, names.data(), names.size());
        if (m >= 0) {
            names.resize(static_cast<size_t>(m));
            break;
        }
        if (errno != ERANGE || attempt == 3) return Refused(errno) ? 0 : errno;  // ERANGE: one was added meanwhile
    }
    std::vector<char> value;
    for (size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        const size_t length = std::find(names.begin() + static_cast<std::ptrdiff_t>(at), names.end(), '\0') -
                              (names.begin() + static_cast<std::ptrdiff_t>(at));
        at += length + 1;
        if (length == 0) continue;
        ssize_t n = -1;
        for (int attempt = 0; attempt < 4; ++attempt) {
            n = calls.Fgetxattr(in, name, nullptr, 0);
            if (n < 0) break;
            value.resize(static_cast<size_t>(n));
            n = calls.Fgetxattr(in, name, value.data(), value.size());
            if (n >= 0 || errno != ERANGE) break;  // ERANGE: it grew meanwhile
        }
        if (n < 0) {
            if (Refused(errno) || errno == ENODATA || errno == ERANGE) continue;  // unreadable to us, or gone
            return errno;
        }
        if (calls.Fsetxattr(out, name, value.data(), static_cast<size_t>(n), 0) != 0 && !Refused(errno) &&
            errno != EINVAL)  // a name of a kind this file system does not take
            return errno;
    }
    return 0;
}
}  // namespace

TCopyCalls SystemCopyCalls() {
    return TCopyCalls{SystemRead,       SystemPread,     SystemWrite,     SystemCopyRange, SystemFchmod,
                      SystemFchown,     SystemFutimens,  SystemFlistxattr, SystemFgetxattr,
                      SystemFsetxattr,  SystemFdatasync, SystemFstatvfs,  SystemFstat};
}

const TCopyCalls& CopyCalls() { return calls; }

void SetCopyCalls(const TCopyCalls& c) { calls = c; }

TCopyOutcome CopyFileData(int in, int out, off_t size, const std::function<bool()>& stopped) {
    TCopyOutcome r;
    bool byRange = true;
    std::vector<char> buffer;
    while (r.Copied < size) {
        if (stopped && stopped()) {
            r.Error = ECANCELED;
            return r;
        }
        const size_t piece = static_cast<size_t>(std::min<off_t>(size - r.Copied, static_cast<off_t>(PieceBytes)));
        if (byRange) {
            const ssize_t n = calls.CopyRange(in, nullptr, out, nullptr, piece, 0);
            if (n < 0) {
                const int error = errno;
                if (error == EINTR) continue;
                if (error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP ||
                    error == EBADF) {
                    // Copied by hand, from where the copy is: the offsets of
                    // both files moved together so far.
                    byRange = false;
                    continue;
                }
                r.Error = error;
                return r;
            }
            if (n == 0) {
                r.EndedEarly = true;
                return r;
            }
            r.Copied += n;
            continue;
        }
        if (buffer.empty()) buffer.resize(PieceBytes);
        const ssize_t n = calls.Read(in, buffer.data(), piece);
        if (n < 0) {
            if (errno == EINTR) continue;
            r.Error = errno;
            return r;
        }
        if (n == 0) {
            r.EndedEarly = true;
            return r;
        }
        // Every byte read is written, however many writes it takes.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = calls.Write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                r.Error = errno;
                return r;
            }
            if (w == 0) {  // a write that takes nothing will take nothing again
                r.Error = ENOSPC;
                return r;
            }
            done += w;
        }
        r.Copied += n;
    }
    return r;
}

int CopyFileAttributes(int in, int out, const struct stat& st) {
    if (const int error = CopyExtendedAttributes(in, out)) return error;
    // The owner before the mode: a change of owner clears the set-user and
    // set-group bits.
    if (calls.Fchown(out, st.st_uid, st.st_gid) != 0 && !Refused(errno) && errno != EINVAL) return errno;
    if (calls.Fchmod(out, st.st_mode & 07777) != 0 && !Refused(errno)) return errno;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (calls.Futimens(out, times) != 0 && !Refused(errno)) return errno;
    return 0;
}

int WriteCopyOut(int out) {
    if (calls.Fdatasync(out) == 0) return 0;
    return errno == EINVAL || errno == EROFS ? 0 : errno;  // nothing to write out there
}
