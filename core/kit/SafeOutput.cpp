#include "SafeOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "BesideEvents.h"
#include "CommitWaits.h"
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

namespace {
// The bytes an output gathers before it writes them.
constexpr size_t OutputBufferBytes = size_t(64) << 10;
// A text output's own.
constexpr size_t TextBufferBytes = TextWriterBufferBytes - OutputBufferBytes;
}  // namespace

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
    TOutputSet* set = TOutputSet::Current();
    pending_ = CreatePending(folderFd, folder, target_, name, O_WRONLY, 0666, set, fd_);
    if (!pending_) throw StmxError(CantWriteMessageFor(target_, errno));
    if (set) {
        std::lock_guard<std::mutex> lock(Pending().Mutex);
        TOutputSetAccess::NoteBegun(*set);
    }
    buffer_.reserve(OutputBufferBytes);
}

TSafeOutputFile::~TSafeOutputFile() { RemoveTemporary(); }

void TSafeOutputFile::RemoveTemporary() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    buffer_.clear();
    if (pending_) {
        DropPending(pending_);
        pending_ = nullptr;
    }
}

namespace {
// What taking back an output committed alone came to once its unfinished
// file was removed: that file, and whether a file of its name stays.
TSetRemoval UnplacedOutputRemoval(const std::string& target) {
    TSetRemoval removal;
    removal.Removed = 1;
    removal.Outputs.push_back(OutputRemovedUnplaced(target));
    return removal;
}
}  // namespace

void TSafeOutputFile::Fail(int error) {
    const bool alone = RemoveFailedTemporary();
    ThrowFailed(CantWriteMessageFor(target_, error) + WorkFileRoomNote(target_, error), alone);
}

void TSafeOutputFile::Fail(const std::string& reason) {
    const bool alone = RemoveFailedTemporary();
    ThrowFailed(CantWriteMessage(target_, reason), alone);
}

void TSafeOutputFile::ThrowFailed(const std::string& message, bool alone) const {
    // An output committed alone over an earlier file leaves that file as it
    // was: the failure says so as a Stop there does (of the output in work
    // alone by a job that keeps outputs written before it).
    if (alone) {
        TSetRemoval removal = UnplacedOutputRemoval(target_);
        if (AnyEarlierFileStays(removal)) throw TResultFailed<StmxError>(message, std::move(removal), "job");
    }
    throw StmxError(message);
}

bool TSafeOutputFile::RemoveFailedTemporary() noexcept {
    // An output of a result set: its unfinished file is among the files the
    // set says it removed, as those the set held.
    bool alone = false;
    if (pending_) {
        std::lock_guard<std::mutex> lock(Pending().Mutex);
        if (pending_->Set)
            TOutputSetAccess::NoteFailedOutput(*pending_->Set, target_);
        else
            alone = true;
    }
    RemoveTemporary();
    return alone;
}

int TSafeOutputFile::WriteAll(const char* data, size_t bytes) {
    while (bytes > 0) {
        const ssize_t n = ::write(fd_, data, bytes);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;  // a write that takes nothing will take nothing again
        data += n;
        bytes -= static_cast<size_t>(n);
    }
    return 0;
}

int TSafeOutputFile::Flush() {
    const int error = WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
    return error;
}

void TSafeOutputFile::Write(const void* data, size_t bytes) {
    if (fd_ < 0) Fail(0);
    const char* bytesAt = static_cast<const char*>(data);
    if (buffer_.size() + bytes > OutputBufferBytes)
        if (const int error = Flush()) Fail(error);
    if (bytes >= OutputBufferBytes) {
        if (const int error = WriteAll(bytesAt, bytes)) Fail(error);
    } else {
        buffer_.insert(buffer_.end(), bytesAt, bytesAt + bytes);
    }
    written_ += static_cast<int64_t>(bytes);
}

namespace {
// One thread at a time writes out a set's held outputs (helper threads of a
// job may complete outputs of one set together); another finds its own
// output written out alone meanwhile.
std::mutex heldWriteOutMutex;
std::atomic<int64_t> setFilesLookedAt{0};  // tests only
}  // namespace

int64_t SetFilesLookedAtForHeldOutputs() { return setFilesLookedAt.load(); }

bool TSafeOutputFile::WriteOutHeldOutputsOf(TOutputSet& set, bool stopEndsWaits) {
    std::unique_lock<std::mutex> turn(heldWriteOutMutex, std::try_to_lock);
    if (!turn.owns_lock()) return false;
    TPendingFiles& p = Pending();
    std::vector<TPendingFile*> held;
    {
        std::lock_guard<std::mutex> lock(p.Mutex);
        // A set that holds none (the table may hold none at all) is not
        // looked at: each output would look at every one before it.
        if (WriteFdsOfSet(p, &set) == 0) return false;
        setFilesLookedAt += static_cast<int64_t>(TOutputSetAccess::Files(set).size());
        for (TPendingFile* f : TOutputSetAccess::Files(set))
            if (f->WriteFd >= 0 && !f->WrittenOut) held.push_back(f);
    }
    if (held.empty()) return false;
    // The set cannot be committed meanwhile: this output is still being
    // written.
    TCommitWait wait(stopEndsWaits);
    std::string failedTarget;
    const int error = WriteOutFiles(held, wait, failedTarget);
    if (error == ECANCELED) {
        RemoveTemporary();
        throw StmxStopped();  // the set says what became of its files
    }
    if (error) {
        RemoveTemporary();
        throw StmxError(CantWriteMessageFor(failedTarget, error));
    }
    std::lock_guard<std::mutex> lock(p.Mutex);
    return MayHoldFile(p);
}

void TSafeOutputFile::Commit() { CommitAs(true); }

void TSafeOutputFile::CommitDespiteStop() { CommitAs(false); }

void TSafeOutputFile::CommitAs(bool stopEndsWaits) {
    if (committed_) return;
    if (fd_ < 0 || !pending_) Fail(0);
    if (const int error = Flush()) Fail(error);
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
    if (f.Set && !TOutputSetAccess::IsOpen(*f.Set)) {
        lock.unlock();
        RemoveTemporary();
        throw std::logic_error("TSafeOutputFile::Commit: its result set has already ended");
    }
    // Its descriptor is the commit's to write the data out with. Past what
    // the table may hold, the complete outputs its result set holds are
    // written out together first, their descriptors closed, and this one is
    // held in their room; where none can be held, its data is written out
    // now, as it is complete.
    bool held = MayHoldFile(p);
    const bool inSet = f.Set != nullptr;
    lock.unlock();
    if (!held && inSet) held = WriteOutHeldOutputsOf(*f.Set, stopEndsWaits);
    if (!held) {
        TCommitWait wait(stopEndsWaits);
        const int error = WriteOutDescriptor(fd_, target_, wait);
        if (error == ECANCELED) {
            RemoveTemporary();
            if (inSet) throw StmxStopped();  // the set says what became of its files
            throw StoppedResult(UnplacedOutputRemoval(target_), "job");
        }
        if (error) Fail(error);
        const int closed = ::close(std::exchange(fd_, -1));
        if (closed != 0 && errno != EINTR) Fail(errno);
    }
    lock.lock();
    --f.Folder->Writers;
    f.State = TPendingState::Complete;
    if (held) HoldWriteFd(p, f, std::exchange(fd_, -1));
    f.WrittenOut = !held;
    CloseIdleFolders(p, nullptr);
    pending_ = nullptr;  // the set's or the commit's from here: either removes it when it fails
    if (f.Set) {
        TOutputSetAccess::Files(*f.Set).push_back(&f);
        committed_ = true;
        return;
    }
    lock.unlock();
    // Committed as a result of one file (SetCommit.h): its data written out,
    // the folder locked and an earlier file kept (or copied) until the new
    // one is in place, its entry written out, those waits beside the job's
    // events; a Stop confirmed in them removes the output (but for one
    // committed despite a Stop) and leaves an earlier file as it was.
    std::vector<TPendingFile*> files{&f};
    TSetRemoval removal;
    bool afterStop = false;
    try {
        CommitFiles(files, stopEndsWaits, removal, [&] { afterStop = TPlacedOutputs::StoppedNow(); });
    } catch (const StmxStopped&) {
        // Its file removed, the earlier one left as it was: the job ends
        // saying so.
        throw StoppedResult(removal, "job");
    } catch (const StmxError& e) {
        // An earlier file not put back is named, and so is one left as it was
        // (of the output in work alone by a job that keeps outputs written
        // before it).
        if (removal.Left == 0 && removal.NotTakenBack.empty() && !AnyEarlierFileStays(removal)) throw;
        throw TResultFailed<StmxError>(e.what(), removal, "job");
    }
    committed_ = true;
    TPlacedOutputs::Tell({target_}, afterStop);
}

void TSafeOutputFile::Discard() { RemoveTemporary(); }


TTextWriter::TTextWriter(const std::string& target) : out_(target) { buf_.reserve(TextBufferBytes); }

// The buffer is written once a field more might not fit: it never grows
// past the room it was given.
constexpr size_t MostFieldBytes = 64;

void TTextWriter::FlushIfFull() {
    if (buf_.size() + MostFieldBytes > TextBufferBytes) {
        out_.Write(buf_.data(), buf_.size());
        buf_.clear();
    }
}

TTextWriter& TTextWriter::Put(std::string_view text) {
    if (buf_.size() + text.size() > TextBufferBytes) {
        out_.Write(buf_.data(), buf_.size());
        buf_.clear();
    }
    if (text.size() > TextBufferBytes) {
        out_.Write(text.data(), text.size());
    } else {
        buf_.append(text);
        FlushIfFull();
    }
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
