#include "SafeOutput.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "StmxErrors.h"
#include "TextNum.h"

namespace {

// The temporaries being written, for a signal handler to remove: a fixed
// table that the handler reads without locks. An entry is claimed (Filling)
// by its writer, published (Live) before its file is created, and freed
// after its file is renamed or removed; the handler takes a Live entry
// (Removing) before it touches the folder and names. Entries name the
// process that wrote them: a child between fork and exec (a started
// program) never removes its parent's files.
//
// An output of a result set (TOutputSet) keeps its entry, with the name it
// is to take (Final), until the whole set is renamed: the handler removes
// its temporary, or, once that is gone (renamed), the file under its final
// name, unless the set had been completed (setCompleted).
enum : int { SlotFree = 0, SlotFilling = 1, SlotLive = 2, SlotRemoving = 3 };
constexpr int PendingSlots = 16384;
constexpr size_t TempNameMax = 48;
struct TPendingNames {
    pid_t Owner = 0;
    int Folder = -1;
    char Temp[TempNameMax] = {};
    char Final[NAME_MAX + 1] = {};  // "" but for the outputs of a result set
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free entries");
std::atomic<int> slotStates[PendingSlots];
TPendingNames slotNames[PendingSlots];
std::atomic<int> nextSlotHint{0};
// True from the moment the open result set has renamed all its files.
std::atomic<bool> setCompleted{false};

int ClaimSlot() {
    const int start = nextSlotHint.load(std::memory_order_relaxed);
    for (int n = 0; n < PendingSlots; ++n) {
        const int i = (start + n) % PendingSlots;
        int expected = SlotFree;
        if (slotStates[i].compare_exchange_strong(expected, SlotFilling, std::memory_order_acquire)) {
            nextSlotHint.store((i + 1) % PendingSlots, std::memory_order_relaxed);
            return i;
        }
    }
    return -1;  // more outputs at once than entries: this one is not removed by a signal
}

// Publishes the names of a claimed (Filling) entry.
void PublishSlot(int slot, int folder, const std::string& temp, const std::string& final = "") {
    if (slot < 0) return;
    TPendingNames& s = slotNames[slot];
    s.Owner = ::getpid();
    s.Folder = folder;
    std::memcpy(s.Temp, temp.c_str(), temp.size() + 1);
    const size_t n = final.size() < NAME_MAX ? final.size() : NAME_MAX;
    std::memcpy(s.Final, final.c_str(), n);
    s.Final[n] = '\0';
    slotStates[slot].store(SlotLive, std::memory_order_release);
}

// A Live entry back to Filling, so that its names may change; false when a
// handler has taken it (the program is ending: leave it alone).
bool TakeSlot(int slot) {
    int expected = SlotLive;
    return slot >= 0 && slotStates[slot].compare_exchange_strong(expected, SlotFilling, std::memory_order_acq_rel);
}

// Back to Filling (to publish another name) or to Free; an entry that a
// handler has taken stays with it (the program is ending).
void WithdrawSlot(int slot, int to) {
    if (slot < 0) return;
    int expected = SlotLive;
    if (!slotStates[slot].compare_exchange_strong(expected, to, std::memory_order_acq_rel) &&
        expected == SlotFilling)
        slotStates[slot].store(to, std::memory_order_release);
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
    set_ = TOutputSet::Open();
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
    if (set_) {
        set_->Forget();
        set_ = nullptr;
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
    if (set_) {
        try {
            set_->Join({target_, name_, temp_, -1, slot_}, folder_);
        } catch (...) {
            RemoveTemporary();
            throw;
        }
        // The set holds the temporary, its entry and the folder now.
        temp_.clear();
        slot_ = -1;
        folder_ = -1;
        set_ = nullptr;
        committed_ = true;
        return;
    }
    if (::renameat(folder_, temp_.c_str(), folder_, name_.c_str()) != 0) Fail(errno);
    temp_.clear();
    committed_ = true;
    RemoveTemporary();  // frees the entry and the folder
}

void TSafeOutputFile::Discard() { RemoveTemporary(); }

// ---------------------------------------------------------------- scratch files

TScratchFile::TScratchFile(std::string besideTarget) : target_(std::move(besideTarget)) {
    std::string folder, name;
    SplitTarget(target_, folder, name);
    if (name.empty()) throw StmxError(CantWriteMessageFor(target_, EISDIR));
    folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) throw StmxError(CantWriteMessageFor(target_, errno));
    slot_ = ClaimSlot();
    int error = 0;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = TemporaryName(name);
        PublishSlot(slot_, folder_, temp_);
        fd_ = ::openat(folder_, temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error = errno;
            WithdrawSlot(slot_, SlotFilling);
            if (error != EEXIST) break;
        }
    }
    if (fd_ < 0) {
        temp_.clear();
        Remove();
        throw StmxError(CantWriteMessageFor(target_, error));
    }
}

TScratchFile::~TScratchFile() { Remove(); }

void TScratchFile::Remove() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlinkat(folder_, temp_.c_str(), 0);
    temp_.clear();
    if (slot_ >= 0) WithdrawSlot(slot_, SlotFree);
    slot_ = -1;
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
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

// ---------------------------------------------------------------- result sets

namespace {
// The open sets' bookkeeping; the innermost open set takes the outputs.
std::mutex setsMutex;
TOutputSet* innermostSet = nullptr;
}  // namespace

TOutputSet::TOutputSet() {
    std::lock_guard<std::mutex> lock(setsMutex);
    enclosing_ = innermostSet;
    innermostSet = this;
    if (!enclosing_) setCompleted.store(false, std::memory_order_release);
}

TOutputSet::~TOutputSet() { Discard(); }

TOutputSet* TOutputSet::Open() {
    std::lock_guard<std::mutex> lock(setsMutex);
    if (innermostSet) ++innermostSet->openOutputs_;
    return innermostSet;
}

void TOutputSet::Forget() {
    std::lock_guard<std::mutex> lock(setsMutex);
    --openOutputs_;
}

void TOutputSet::Join(TEntry entry, int folder) {
    struct stat st {};
    ::fstat(folder, &st);
    const TFolder own{folder, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    std::lock_guard<std::mutex> lock(setsMutex);
    entries_.reserve(entries_.size() + 1);
    folders_.reserve(folders_.size() + 1);
    // Nothing throws from here on: the set owns the file.
    auto same = std::find_if(folders_.begin(), folders_.end(),
                             [&](const TFolder& f) { return f.Device == own.Device && f.Inode == own.Inode; });
    if (same == folders_.end()) {
        folders_.push_back(own);
        entry.Folder = folder;
    } else {
        entry.Folder = same->Fd;
        ::close(folder);
    }
    if (TakeSlot(entry.Slot)) PublishSlot(entry.Slot, entry.Folder, entry.Temp, entry.Name);
    entries_.push_back(std::move(entry));
    --openOutputs_;
}

void TOutputSet::End() noexcept {
    if (ended_) return;
    ended_ = true;
    // Normally the innermost; otherwise taken out of the chain where it is.
    for (TOutputSet** s = &innermostSet; *s; s = &(*s)->enclosing_)
        if (*s == this) {
            *s = enclosing_;
            break;
        }
}

void TOutputSet::RemoveEntries(size_t renamed) noexcept {
    for (size_t i = 0; i < entries_.size(); ++i) {
        const TEntry& e = entries_[i];
        if (i < renamed) ::unlinkat(e.Folder, e.Name.c_str(), 0);
        // The entry forgets its final name first: a signal from here on
        // removes the temporary only, never a file the set did not write.
        if (TakeSlot(e.Slot)) {
            slotNames[e.Slot].Final[0] = '\0';
            slotStates[e.Slot].store(SlotLive, std::memory_order_release);
        } else if (e.Slot >= 0) {
            continue;  // a handler has it: the program is ending
        }
        ::unlinkat(e.Folder, e.Temp.c_str(), 0);
        WithdrawSlot(e.Slot, SlotFree);
    }
    entries_.clear();
    for (const TFolder& f : folders_) ::close(f.Fd);
    folders_.clear();
}

void TOutputSet::Commit() {
    std::unique_lock<std::mutex> lock(setsMutex);
    if (ended_ && entries_.empty()) return;
    if (openOutputs_ > 0) {
        lock.unlock();
        Discard();
        throw std::logic_error("TOutputSet::Commit: an output of the set is still being written");
    }
    End();
    if (enclosing_) {
        for (TEntry& e : entries_) enclosing_->entries_.push_back(std::move(e));
        for (const TFolder& f : folders_) enclosing_->folders_.push_back(f);
        entries_.clear();
        folders_.clear();
        return;
    }
    // Every target may still be replaced, before the first rename.
    std::string reason;
    for (const TEntry& e : entries_)
        if (RefusedAt(e.Folder, e.Name.c_str(), reason)) {
            const std::string target = e.Target;
            removedByCommit_ = static_cast<int>(entries_.size());
            RemoveEntries(0);
            throw StmxError(CantWriteMessage(target, reason));
        }
    for (size_t i = 0; i < entries_.size(); ++i) {
        const TEntry& e = entries_[i];
        if (::renameat(e.Folder, e.Temp.c_str(), e.Folder, e.Name.c_str()) != 0) {
            const int error = errno;
            const std::string target = e.Target;
            removedByCommit_ = static_cast<int>(entries_.size());
            RemoveEntries(i);
            throw StmxError(CantWriteMessageFor(target, error));
        }
    }
    // The point after which the set stays, whatever ends the program.
    setCompleted.store(true, std::memory_order_release);
    for (const TEntry& e : entries_) WithdrawSlot(e.Slot, SlotFree);
    entries_.clear();
    for (const TFolder& f : folders_) ::close(f.Fd);
    folders_.clear();
}

int TOutputSet::Discard() noexcept {
    std::lock_guard<std::mutex> lock(setsMutex);
    End();
    const int held = static_cast<int>(entries_.size()) + std::exchange(removedByCommit_, 0);
    RemoveEntries(0);
    return held;
}

std::vector<std::string> TOutputSet::Targets() const {
    std::lock_guard<std::mutex> lock(setsMutex);
    std::vector<std::string> targets;
    for (const TEntry& e : entries_) targets.push_back(e.Target);
    return targets;
}

std::string WithFilesRemovedNote(const std::string& Message, int removed, const std::string& job) {
    return removed > 0 ? Message + "\r\nThe files this " + job + " had written were removed." : Message;
}

void RemovePendingOutputs() noexcept {
    const pid_t self = ::getpid();
    const bool completed = setCompleted.load(std::memory_order_acquire);
    for (int i = 0; i < PendingSlots; ++i) {
        int expected = SlotLive;
        if (!slotStates[i].compare_exchange_strong(expected, SlotRemoving, std::memory_order_acq_rel)) continue;
        const TPendingNames& s = slotNames[i];
        if (s.Owner != self) {
            slotStates[i].store(SlotLive, std::memory_order_release);  // the parent's, in a forked child
            continue;
        }
        // A set's output whose temporary is gone has been renamed: the set
        // is left whole or not at all.
        if (::unlinkat(s.Folder, s.Temp, 0) != 0 && errno == ENOENT && s.Final[0] && !completed)
            ::unlinkat(s.Folder, s.Final, 0);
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
