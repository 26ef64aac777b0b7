#include "SafeOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "BesideEvents.h"
#include "EndingSignals.h"
#include "OutputSet.h"
#include "PendingFiles.h"
#include "ScratchFile.h"
#include "SetCommit.h"
#include "StmxErrors.h"
#include "TextNum.h"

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
    throw StmxError(CantWriteMessageFor(target_, error) + WorkFileRoomNote(target_, error));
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

void TSafeOutputFile::Commit() { CommitAs(true); }

void TSafeOutputFile::CommitDespiteStop() { CommitAs(false); }

void TSafeOutputFile::CommitAs(bool stopEndsWaits) {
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
    --f.Folder->Writers;
    f.State = TPendingState::Complete;
    CloseIdleFolders(p, nullptr);
    if (f.Set) {
        TOutputSet& set = *f.Set;
        if (!TOutputSetAccess::IsOpen(set)) {
            lock.unlock();
            RemoveTemporary();
            throw std::logic_error("TSafeOutputFile::Commit: its result set has already ended");
        }
        TOutputSetAccess::Files(set).push_back(&f);
        pending_ = nullptr;
        committed_ = true;
        return;
    }
    struct stat st {};
    if (::fstatat(folder, f.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // A new name: renamed onto it, nothing to keep.
        if (EndingSignalReceived()) {  // the cleanup removes the temporary
            lock.unlock();
            AwaitProgramEnd();
        }
        if (::renameat(folder, f.Temp.c_str(), folder, f.Name.c_str()) != 0) {
            error = errno;
            lock.unlock();
            Fail(error);
        }
        ForgetFile(p, &f);
        pending_ = nullptr;
        committed_ = true;
        return;
    }
    // Over an earlier file: committed as a result of one file (SetCommit.h).
    // Its data is written out to the disk, the folder locked and the earlier
    // file kept (or copied) until the new one is in place, those waits beside
    // the job's events; a Stop confirmed in them removes the output (but for
    // one committed despite a Stop) and leaves the earlier file as it was.
    lock.unlock();
    pending_ = nullptr;  // the commit's from here: it removes the file when it fails
    std::vector<TPendingFile*> files{&f};
    TSetRemoval removal;
    try {
        CommitFiles(files, stopEndsWaits, removal);
    } catch (const StmxStopped&) {
        // Its file removed, the earlier one left as it was: the job ends
        // saying so.
        throw StmxStopped(StoppedResultMessage(removal, "job"));
    } catch (const StmxError& e) {
        // An earlier file not put back is named.
        if (removal.Left == 0 && removal.NotTakenBack.empty()) throw;
        throw StmxError(WithFilesRemovedNote(e.what(), removal, "job"));
    }
    committed_ = true;
}

void TSafeOutputFile::Discard() { RemoveTemporary(); }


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

void TTextWriter::WriteLast() {
    if (!buf_.empty() && out_.BytesWritten() > 0) {
        // The last piece of a long text can meet a disk queue its earlier
        // pieces filled: written beside the job's events.
        RunBesideEvents(nullptr, [&] { out_.Write(buf_.data(), buf_.size()); });
    } else if (!buf_.empty()) {
        out_.Write(buf_.data(), buf_.size());
    }
    buf_.clear();
}

void TTextWriter::Commit() {
    WriteLast();
    out_.Commit();
}

void TTextWriter::CommitDespiteStop() {
    WriteLast();
    out_.CommitDespiteStop();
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
