#include "ScratchFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "PendingFiles.h"
#include "SafeOutput.h"
#include "StmxErrors.h"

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

