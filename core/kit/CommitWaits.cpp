#include "CommitWaits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "BesideEvents.h"
#include "Progress.h"

namespace {
std::function<void(const TFileIdentity&)>* writeOutHook = nullptr;  // tests only

// Who runs a wait's work on the job's own thread (no worker could be
// started): its looks at the Stop let the events run.
thread_local TProgress* inlineProgress = nullptr;
}  // namespace

// A Stop confirmed before the commit began is not the commit's: the job had
// read it and chose to commit (a file finished after a Stop, a statistics run
// stopped in its randomisations writing its statistic), and a file that
// replaces another is then committed as one that does not. One confirmed
// since (the wait's window shows Stop) ends the wait.
TCommitWait::TCommitWait(bool stopEnds, bool stoppable)
    : stopEnds_(stopEnds && !ScopeStopped()),
      stoppable_(stoppable),
      stopsBefore_(ScopeProgress() ? ScopeProgress()->StopsConfirmed() : 0) {}

bool TCommitWait::StopEndsWait(const TProgress& progress) const {
    if (!stoppable_) return false;
    return (stopEnds_ && progress.Stopped()) || progress.StopsConfirmed() != stopsBefore_;
}

bool TCommitWait::Run(const std::string& note, bool noteAtOnce, const std::function<void()>& work) {
    stopped_ = false;
    eventsEnded_ = false;
    TProgress* const progress = ScopeProgress();
    if (!progress) {  // a run without a window: only an ending signal ends the wait
        work();
        return true;
    }
    if (StopEndsWait(*progress)) return false;
    // The window says what the job waits for from the moment it is shown
    // to the end of the wait, whichever way that comes.
    struct TShown {
        TProgress* progress;
        bool on = false;
        void Show(const std::string& note) {
            progress->BeginWait(note);
            on = true;
        }
        ~TShown() {
            if (on) progress->EndWait();
        }
    } shown{progress};
    if (noteAtOnce) shown.Show(note);
    const auto start = std::chrono::steady_clock::now();
    inlineEventsError_ = nullptr;
    TProgress* const outerInline = inlineProgress;
    RunBesideEvents(
        progress,
        [&] {
            // Here when no worker could be started: on the job's thread.
            const bool onJobThread = ScopeProgress() != nullptr;
            inlineProgress = onJobThread ? progress : nullptr;
            try {
                work();
            } catch (...) {
                inlineProgress = outerInline;
                throw;
            }
            inlineProgress = outerInline;
        },
        nullptr,
        [&](bool eventsThrew) {
            if (eventsThrew) eventsEnded_ = true;
            try {
                if (StopEndsWait(*progress)) stopped_ = true;
                std::string changed;
                {
                    std::lock_guard<std::mutex> lock(noteMutex_);
                    changed.swap(newNote_);
                }
                if (!changed.empty())
                    shown.Show(changed);
                else if (!shown.on && std::chrono::steady_clock::now() - start >= WaitNoteAfter)
                    shown.Show(note);
            } catch (...) {
                eventsEnded_ = true;
            }
        });
    if (inlineEventsError_) std::rethrow_exception(std::exchange(inlineEventsError_, nullptr));
    if (StopEndsWait(*progress)) stopped_ = true;
    return !stopped_;
}

bool TCommitWait::Stopped() const {
    if (stopped_ || eventsEnded_) return true;
    if (TProgress* progress = inlineProgress) {
        // On the job's thread: the events run between the work's steps
        // (what they throw comes out once the work has ended).
        try {
            LetScopeEventsRun();
        } catch (...) {
            inlineEventsError_ = std::current_exception();
            eventsEnded_ = true;
            return true;
        }
        if (StopEndsWait(*progress)) stopped_ = true;
        return stopped_;
    }
    return false;
}

void TCommitWait::SetNote(const std::string& note) {
    std::lock_guard<std::mutex> lock(noteMutex_);
    newNote_ = note;
}

namespace {
// A large file is written out a piece at a time, so that a Stop ends the
// wait between the pieces.
constexpr off_t WriteOutPieceBytes = off_t(64) << 20;
// Workers that write out files one by one. Each file is written out on its
// own (fdatasync), never by a sync of its whole file system: that would wait
// for every other program's data too (seconds beside one writing gigabytes),
// and it reports a write-out error only once in the whole system, to
// whichever program asks first.
constexpr size_t WriteOutWorkers = 8;

int SystemSyncFileRange(int fd, off_t at, off_t bytes, unsigned flags) {
    return ::sync_file_range(fd, at, bytes, flags);
}
int SystemFdatasync(int fd) { return ::fdatasync(fd); }
int SystemFsync(int fd) { return ::fsync(fd); }
TWriteOutCalls writeOutCalls{SystemSyncFileRange, SystemFdatasync, SystemFsync};

// A file system that has nothing to write out, or cannot be asked to write
// out a range.
bool NothingToWriteOut(int error) {
    return error == EINVAL || error == EROFS || error == ESPIPE || error == ENOSYS || error == EOPNOTSUPP;
}

// Starts writing out the data of `fd` without waiting for it: 0, or the
// system's reason (a write-out that already failed).
int StartWriteOut(int fd) {
    if (writeOutCalls.SyncFileRange(fd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0) return 0;
    return NothingToWriteOut(errno) ? 0 : errno;
}

// Writes out the data of `fd`; 0, ECANCELED, or the system's reason. The
// system reports a write-out error to each open file once, to whichever
// call asks first: the error of any call is the file's.
int WriteOutFile(int fd, const TCommitWait& wait) {
    struct stat st {};
    const off_t size = ::fstat(fd, &st) == 0 ? st.st_size : 0;
    for (off_t at = 0; at + WriteOutPieceBytes < size; at += WriteOutPieceBytes) {
        if (wait.Stopped()) return ECANCELED;
        if (writeOutCalls.SyncFileRange(fd, at, WriteOutPieceBytes,
                                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                            SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
            if (!NothingToWriteOut(errno)) return errno;
            break;  // not a range here: fdatasync writes it all
        }
    }
    if (wait.Stopped()) return ECANCELED;
    if (writeOutCalls.Fdatasync(fd) == 0) return 0;
    return NothingToWriteOut(errno) ? 0 : errno;
}

// The descriptor that wrote the temporary of `f` (-1 when it has none), with
// its target.
int WritingDescriptor(TPendingFile& f, std::string& target) {
    std::lock_guard<std::mutex> lock(Pending().Mutex);
    target = f.Target;
    return f.WriteFd;
}

// The tests' hook, told of a file written out.
void TellWrittenOut(int fd) {
    if (!writeOutHook) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0) (*writeOutHook)(IdentityOf(st));
}

// Joins the workers on every way out of a write-out: a thread left unjoined
// ends the program.
struct TJoinedWorkers {
    std::vector<std::thread> Threads;
    ~TJoinedWorkers() {
        for (std::thread& t : Threads)
            if (t.joinable()) t.join();
    }
};
}  // namespace

int WriteOutFiles(const std::vector<TPendingFile*>& given, TCommitWait& wait, std::string& failedTarget) {
    std::vector<TPendingFile*> files;  // those not yet on the disk
    {
        std::lock_guard<std::mutex> lock(Pending().Mutex);
        for (TPendingFile* f : given)
            if (!f->WrittenOut) files.push_back(f);
    }
    if (files.empty()) return 0;
    int error = 0;
    std::mutex failedMutex;
    // The first error of any file fails the write-out, naming the file.
    const auto failed = [&](int e, const std::string& target) {
        std::lock_guard<std::mutex> lock(failedMutex);
        if (!error) {
            error = e;
            failedTarget = target;
        }
    };
    const auto anyFailed = [&] {
        std::lock_guard<std::mutex> lock(failedMutex);
        return error != 0;
    };
    const std::string note = files.size() == 1
                                 ? "Writing " + files.front()->Target + " to the disk."
                                 : "Writing the " + std::to_string(files.size()) + " new files to the disk.";
    const bool done = wait.Run(note, false, [&] {
        // More files than workers: the writing of all of them starts at
        // once, so that each worker's wait finds its next files written.
        if (files.size() > WriteOutWorkers)
            for (TPendingFile* f : files) {
                if (wait.Stopped()) return failed(ECANCELED, "");
                std::string target;
                const int fd = WritingDescriptor(*f, target);
                if (fd < 0) return failed(EBADF, target);
                if (const int e = StartWriteOut(fd)) return failed(e, target);
            }
        std::atomic<size_t> next{0};
        const auto writeOut = [&] {
            for (size_t i; (i = next.fetch_add(1)) < files.size();) {
                if (anyFailed()) return;
                std::string target;
                const int fd = WritingDescriptor(*files[i], target);
                if (fd < 0) return failed(EBADF, target);
                if (const int e = WriteOutFile(fd, wait)) return failed(e, target);
                TellWrittenOut(fd);
                // Its data on the disk, the descriptor goes (a network file
                // system may say only now that the data did not reach it).
                TPendingFiles& p = Pending();
                std::lock_guard<std::mutex> lock(p.Mutex);
                if (const int e = CloseWriteFd(p, *files[i])) return failed(e, target);
                files[i]->WrittenOut = true;
            }
        };
        TJoinedWorkers workers;
        for (size_t w = 1; w < std::min(WriteOutWorkers, files.size()); ++w) try {
                workers.Threads.emplace_back(writeOut);
            } catch (const std::system_error&) {
                break;
            }
        writeOut();
    });
    if (!done || error == ECANCELED) {
        failedTarget.clear();
        return ECANCELED;
    }
    return error;
}

int WriteOutDescriptor(int fd, const std::string& target, TCommitWait& wait) {
    int error = 0;
    const bool done = wait.Run("Writing " + target + " to the disk.", false, [&] {
        error = WriteOutFile(fd, wait);
        if (!error) TellWrittenOut(fd);
    });
    return !done ? ECANCELED : error;
}

int WriteOutFolders(const std::vector<TPendingFile*>& files, TCommitWait& wait, std::string& failedTarget) {
    // The folders, each once, with the first target in it.
    std::vector<std::pair<TPendingFolder*, std::string>> folders;
    {
        std::lock_guard<std::mutex> lock(Pending().Mutex);
        for (TPendingFile* f : files)
            if (std::none_of(folders.begin(), folders.end(), [&](const auto& x) { return x.first == f->Folder; }))
                folders.emplace_back(f->Folder, f->Target);
    }
    int error = 0;
    const std::string note = folders.size() == 1 ? "Writing the folder of " + files.front()->Target + " to the disk."
                                                 : "Writing the " + std::to_string(folders.size()) +
                                                       " folders of the new files to the disk.";
    const bool done = wait.Run(note, false, [&] {
        for (const auto& [folder, target] : folders) {
            if (wait.Stopped()) return;
            int fd = -1;
            {
                TPendingFiles& p = Pending();
                std::lock_guard<std::mutex> lock(p.Mutex);
                const int at = FolderFd(p, *folder);
                fd = at < 0 ? -1 : ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            }
            // A folder the user may write but not read cannot be asked.
            int e = fd < 0 && errno != EACCES ? errno : 0;
            if (fd >= 0 && writeOutCalls.Fsync(fd) != 0 && !NothingToWriteOut(errno)) e = errno;
            if (fd >= 0) ::close(fd);
            if (e) {
                error = e;
                failedTarget = target;
                return;
            }
        }
    });
    if (!done) {
        failedTarget.clear();
        return ECANCELED;
    }
    return error;
}

TWriteOutCalls SystemWriteOutCalls() { return {SystemSyncFileRange, SystemFdatasync, SystemFsync}; }

void SetWriteOutCalls(const TWriteOutCalls& calls) { writeOutCalls = calls; }

void SetWriteOutHook(std::function<void(const TFileIdentity& written)> hook) {
    std::lock_guard<std::mutex> lock(Pending().Mutex);
    delete writeOutHook;
    writeOutHook = hook ? new std::function<void(const TFileIdentity&)>(std::move(hook)) : nullptr;
}
