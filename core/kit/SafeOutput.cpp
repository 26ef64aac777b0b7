#include "SafeOutput.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "StmxErrors.h"
#include "TextNum.h"

namespace {

// The temporaries being written, for a signal handler to remove: a fixed
// table that the handler reads without locks. An entry is claimed (Filling)
// by its writer, published (Live) before its file is created, and freed
// after its file is renamed or removed; the handler takes a Live entry
// (Removing) before it touches the folder and name. Entries name the process
// that wrote them: a child between fork and exec (a started program) never
// removes its parent's files.
enum : int { SlotFree = 0, SlotFilling = 1, SlotLive = 2, SlotRemoving = 3 };
constexpr int PendingSlots = 512;
constexpr size_t TempNameMax = 48;
struct TPendingSlot {
    std::atomic<int> State{SlotFree};
    pid_t Owner = 0;
    int Folder = -1;
    char Name[TempNameMax] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free entries");
TPendingSlot pendingOutputs[PendingSlots];

int ClaimSlot() {
    for (int i = 0; i < PendingSlots; ++i) {
        int expected = SlotFree;
        if (pendingOutputs[i].State.compare_exchange_strong(expected, SlotFilling, std::memory_order_acquire))
            return i;
    }
    return -1;  // more outputs at once than entries: this one is not removed by a signal
}

void PublishSlot(int slot, int folder, const std::string& name) {
    if (slot < 0) return;
    TPendingSlot& s = pendingOutputs[slot];
    s.Owner = ::getpid();
    s.Folder = folder;
    std::memcpy(s.Name, name.c_str(), name.size() + 1);
    s.State.store(SlotLive, std::memory_order_release);
}

// Back to Filling (to publish another name) or to Free; an entry that a
// handler has taken stays with it (the program is ending).
void WithdrawSlot(int slot, int to) {
    if (slot < 0) return;
    int expected = SlotLive;
    if (!pendingOutputs[slot].State.compare_exchange_strong(expected, to, std::memory_order_acq_rel) &&
        expected == SlotFilling)
        pendingOutputs[slot].State.store(to, std::memory_order_release);
}

// A short temporary name beside the target: hidden, with the start of the
// target's name (cut at a character boundary) and a random tail.
std::string TemporaryName(const std::string& name) {
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> counter{0};
    size_t keep = name.size() < 24 ? name.size() : 24;
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    unsigned char random[6];
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        unsigned long long x = static_cast<unsigned long long>(::getpid()) * 1000003ULL ^
                               static_cast<unsigned long long>(std::time(nullptr)) ^ (counter.fetch_add(1) * 7919ULL);
        for (unsigned char& r : random) {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            r = static_cast<unsigned char>(x >> 56);
        }
    }
    std::string t = "." + name.substr(0, keep) + ".part-";
    for (unsigned char r : random) t += Letters[r % (sizeof Letters - 1)];
    return t;
}

// True, with the reason, when `name` in `folder` exists and may not be
// replaced. A file without any write bit is refused even to root, whom the
// system would let write it.
bool RefusedAt(int folder, const char* name, std::string& reason) {
    struct stat st;
    if (::fstatat(folder, name, &st, 0) != 0) {
        if (errno == ENOENT) return false;
        reason = std::strerror(errno);
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        reason = std::strerror(EISDIR);
        return true;
    }
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        reason = WriteProtectedReason;
        return true;
    }
    if (::faccessat(folder, name, W_OK, AT_EACCESS) != 0) {
        reason = std::strerror(errno);
        return true;
    }
    return false;
}

void SplitTarget(const std::string& target, std::string& folder, std::string& name) {
    const size_t slash = target.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = target;
    } else {
        folder = slash == 0 ? "/" : target.substr(0, slash);
        name = target.substr(slash + 1);
    }
}
}  // namespace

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
    std::string reason;
    if (file.empty() || !RefusedAt(AT_FDCWD, file.c_str(), reason)) return "";
    return reason;
}

TSafeOutputFile::TSafeOutputFile(std::string target) : target_(std::move(target)) {
    if (target_.empty()) throw StmxError(CantWriteMessage(target_, ""));
    std::string folder;
    SplitTarget(target_, folder, name_);
    if (name_.empty()) Fail(EISDIR);
    folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) Fail(errno);
    std::string reason;
    if (RefusedAt(folder_, name_.c_str(), reason)) Fail(reason);

    slot_ = ClaimSlot();
    int fd = -1, error = 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp_ = TemporaryName(name_);
        // Published before the file exists: a signal between the two finds
        // nothing to remove, never a file left behind.
        PublishSlot(slot_, folder_, temp_);
        fd = ::openat(folder_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            error = errno;
            WithdrawSlot(slot_, SlotFilling);
            if (error != EEXIST) break;
        }
    }
    if (fd < 0) {
        temp_.clear();
        Fail(error);
    }
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        error = errno;
        ::close(fd);
        Fail(error);
    }
}

TSafeOutputFile::~TSafeOutputFile() { RemoveTemporary(); }

void TSafeOutputFile::RemoveTemporary() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        ::unlinkat(folder_, temp_.c_str(), 0);
        temp_.clear();
    }
    if (slot_ >= 0) {
        WithdrawSlot(slot_, SlotFree);
        slot_ = -1;
    }
    if (folder_ >= 0) {
        ::close(folder_);
        folder_ = -1;
    }
}

void TSafeOutputFile::Fail(int error) {
    RemoveTemporary();
    throw StmxError(CantWriteMessageFor(target_, error));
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
    if (!file_) Fail(0);
    errno = 0;
    int error = std::fflush(file_) == 0 ? 0 : (errno ? errno : EIO);
    errno = 0;
    if (std::fclose(file_) != 0 && !error) error = errno ? errno : EIO;
    file_ = nullptr;
    if (error) Fail(error);
    // The target may have been protected while the output was written.
    std::string reason;
    if (RefusedAt(folder_, name_.c_str(), reason)) Fail(reason);
    if (::renameat(folder_, temp_.c_str(), folder_, name_.c_str()) != 0) Fail(errno);
    temp_.clear();
    committed_ = true;
    RemoveTemporary();  // frees the entry and the folder
}

void TSafeOutputFile::Discard() { RemoveTemporary(); }

void RemovePendingOutputs() noexcept {
    const pid_t self = ::getpid();
    for (TPendingSlot& s : pendingOutputs) {
        int expected = SlotLive;
        if (!s.State.compare_exchange_strong(expected, SlotRemoving, std::memory_order_acq_rel)) continue;
        if (s.Owner == self)
            ::unlinkat(s.Folder, s.Name, 0);
        else
            s.State.store(SlotLive, std::memory_order_release);  // the parent's, in a forked child
    }
}

namespace {
extern "C" void RemovePendingOutputsAndEnd(int signal) {
    const int savedErrno = errno;
    RemovePendingOutputs();
    // The signal's own action ends the program when the handler returns
    // (the signal is blocked until then).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signal, &dfl, nullptr);
    ::raise(signal);
    errno = savedErrno;
}
}  // namespace

void RemovePendingOutputsOnSignals() {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;  // as nohup asked
        struct sigaction act {};
        act.sa_handler = RemovePendingOutputsAndEnd;
        sigemptyset(&act.sa_mask);
        for (int other : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&act.sa_mask, other);
        act.sa_flags = SA_RESTART;
        ::sigaction(signal, &act, nullptr);
    }
}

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
    if (!buf_.empty()) out_.Write(buf_.data(), buf_.size());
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
