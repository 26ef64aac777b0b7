/*
 * Creates a job's hidden work file beside an output through the pending-file table, so that an
 * ending signal's cleanup can remove it, and reads and writes it at offsets. Reserve takes disk
 * room ahead and builds a full-disk reason with sizes. WorkFileRoomNote looks up the table, under
 * its mutex, to say how much room a target's work files take.
 */
#include "ScratchFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "OutputMessages.h"
#include "PendingFiles.h"
#include "StmxErrors.h"

namespace {
// Whole megabytes (of 2^20 bytes), rounded up.
std::string Megabytes(int64_t bytes) { return std::to_string((bytes + (int64_t(1) << 20) - 1) >> 20) + " MB"; }

// A quota that is used up counts as a full disk, as lack of room does.
bool DiskFull(int error) { return error == ENOSPC || error == EDQUOT; }
}  // namespace

TScratchFile::TScratchFile(std::string besideTarget) : target_(std::move(besideTarget)) {
    std::string folder, name;
    const int folderFd = OpenFolderOf(target_, folder, name);
    if (folderFd < 0) throw StmxError(CantWriteMessageFor(target_, errno));
    // Opened for reading and writing, private to the user and in no result set; a null entry means
    // creation failed, with errno saying why.
    pending_ = CreatePending(folderFd, folder, target_, name, O_RDWR, 0600, nullptr, fd_, THiddenKind::Work);
    if (!pending_) throw StmxError(CantWriteMessageFor(target_, errno));
}

TScratchFile::~TScratchFile() {
    if (fd_ >= 0) ::close(fd_);
    if (pending_) DropPending(pending_);
}

void TScratchFile::Reserve(int64_t bytes) {
    // A zero or negative size reserves nothing; mode 0 also extends the file's size to `bytes`.
    if (bytes <= 0 || ::fallocate(fd_, 0, 0, bytes) == 0) return;
    const int error = errno;
    if (error == EOPNOTSUPP || error == ENOSYS) return;
    std::string reason = std::strerror(error);
    if (DiskFull(error)) {
        reason += ": its work file needs " + Megabytes(bytes) + " beside it";
        struct stat st {};
        struct statvfs disk {};
        if (error == ENOSPC && ::fstat(fd_, &st) == 0 && ::fstatvfs(fd_, &disk) == 0) {
            // Free room counts the blocks the file already holds, reported in 512-byte units. For
            // example, 3 MB free plus 1 MB held, against 10 MB needed, gives "6 MB more".
            const int64_t room = static_cast<int64_t>(disk.f_bavail) * static_cast<int64_t>(disk.f_frsize) +
                                 static_cast<int64_t>(st.st_blocks) * 512;
            if (room < bytes) reason += ", " + Megabytes(bytes - room) + " more than the disk has free";
        }
    }
    throw StmxError(CantWriteMessage(target_, reason));
}

void TScratchFile::WriteAt(const void* data, size_t bytes, int64_t offset) {
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::pwrite(fd_, p, bytes, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes no bytes is reported as a full disk, so the loop cannot spin.
            const int error = n < 0 ? errno : ENOSPC;
            throw StmxError(CantWriteMessageFor(target_, error) + WorkFileRoomNote(target_, error));
        }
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
        // A read that returns 0 means the file ended before the bytes asked for.
        if (n <= 0)
            throw StmxError("Can't read the work file of " + target_ + ": " +
                            (n < 0 ? std::strerror(errno) : "it ends before what was to be read back"));
        p += n;
        bytes -= static_cast<size_t>(n);
        offset += n;
    }
}

std::string WorkFileRoomNote(const std::string& target, int error) {
    if (!DiskFull(error)) return "";
    TPendingFiles& p = Pending();
    std::lock_guard<std::mutex> lock(p.Mutex);
    int64_t taken = 0;
    bool found = false;
    // Every work file of this exact target is counted, and each one's allocated blocks are added
    // up.
    for (TPendingFile& f : p.Files) {
        if (f.Kind != THiddenKind::Work || f.Target != target) continue;
        const int folder = FolderFd(p, *f.Folder);
        struct stat st {};
        if (folder >= 0 && ::fstatat(folder, f.Temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            taken += static_cast<int64_t>(st.st_blocks) * 512;
            found = true;
        }
    }
    return found ? ": its work file takes " + Megabytes(taken) + " beside it until it is complete" : "";
}
