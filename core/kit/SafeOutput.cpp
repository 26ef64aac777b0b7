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

#include "CommitWaits.h"
#include "EndingSignals.h"
#include "LateClose.h"
#include "OutputSet.h"
#include "PendingFiles.h"
#include "ScratchFile.h"
#include "StmxErrors.h"
#include "TextNum.h"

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

void TSafeOutputFile::Commit() {
    if (committed_) return;
    if (!file_ || !pending_) Fail(0);
    errno = 0;
    int error = std::fflush(file_) == 0 ? 0 : (errno ? errno : EIO);
    // A large file that replaces one is written out before the rename, with
    // the job's events running (a Stop read there discards it).
    if (!error) try {
            error = WriteOutBeforeReplacing(*pending_, ::fileno(file_), written_);
        } catch (...) {
            RemoveTemporary();
            throw;
        }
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
    if (EndingSignalReceived()) {  // the cleanup removes the temporary; the target stays as it was
        lock.unlock();
        AwaitProgramEnd();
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
    if (!buf_.empty() && out_.BytesWritten() > 0) {
        // The last piece of a long text can meet a disk queue its earlier
        // pieces filled: written with the job's events running.
        std::exception_ptr failed;
        RunLettingEventsRun([&] {
            try {
                out_.Write(buf_.data(), buf_.size());
            } catch (...) {
                failed = std::current_exception();
            }
        });
        if (failed) std::rethrow_exception(failed);
    } else if (!buf_.empty()) {
        out_.Write(buf_.data(), buf_.size());
    }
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
