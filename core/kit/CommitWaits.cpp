#include "CommitWaits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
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
// replaces another is then committed as one that does not.
TCommitWait::TCommitWait(bool stopEnds) : stopEnds_(stopEnds && !ScopeStopped()) {}

bool TCommitWait::Run(const std::string& note, bool noteAtOnce, const std::function<void()>& work) {
    stopped_ = false;
    eventsEnded_ = false;
    TProgress* const progress = ScopeProgress();
    if (!progress) {  // a run without a window: only an ending signal ends the wait
        work();
        return true;
    }
    if (stopEnds_ && progress->Stopped()) return false;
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
                if (stopEnds_ && progress->Stopped()) stopped_ = true;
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
    if (stopEnds_ && progress->Stopped()) stopped_ = true;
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
        if (stopEnds_ && progress->Stopped()) stopped_ = true;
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
// From this many files on one file system, one syncfs writes them all out:
// the system writes and waits for them at once (for 5,000 small files 0.1 s,
// against 0.7 s for fdatasync on 8 workers and 4.4 s on one).
constexpr size_t SyncfsFromFiles = 8;
// Workers that write out files one by one.
constexpr size_t WriteOutWorkers = 4;

// Writes out the data of `fd`; 0, ECANCELED, or the system's reason (none
// where the file system has nothing to write out).
int WriteOutFile(int fd, const TCommitWait& wait) {
    struct stat st {};
    const off_t size = ::fstat(fd, &st) == 0 ? st.st_size : 0;
    for (off_t at = 0; at + WriteOutPieceBytes < size; at += WriteOutPieceBytes) {
        if (wait.Stopped()) return ECANCELED;
        if (::sync_file_range(fd, at, WriteOutPieceBytes,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
            break;  // not here: fdatasync writes it all
    }
    if (wait.Stopped()) return ECANCELED;
    if (::fdatasync(fd) == 0) return 0;
    const int error = errno;
    return error == EINVAL || error == EROFS ? 0 : error;
}

// The temporary of `f`, opened to be written out (-1 when it cannot be: the
// commit meets why), with its identity.
int OpenTemporary(TPendingFile& f, TFileIdentity& identity, std::string& target) {
    TPendingFiles& p = Pending();
    std::lock_guard<std::mutex> lock(p.Mutex);
    target = f.Target;
    const int folder = FolderFd(p, *f.Folder);
    if (folder < 0) return -1;
    const int fd = ::openat(folder, f.Temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && writeOutHook) IdentityAt(folder, f.Temp.c_str(), identity);
    return fd;
}

void SayWrittenOut(const TFileIdentity& identity) {
    if (writeOutHook) (*writeOutHook)(identity);
}

// syncfs of the file system of `fd` (taken over), on a thread of its own: a
// Stop ends the wait for it (the system goes on writing). 0, ECANCELED or
// the system's reason.
int SyncFileSystem(int fd, const TCommitWait& wait) {
    struct TState {
        std::mutex Mutex;
        std::condition_variable Ended;
        bool Done = false;
        int Error = 0;
    };
    const auto state = std::make_shared<TState>();
    const auto sync = [state, fd] {
        const int error = ::syncfs(fd) == 0 ? 0 : errno;
        ::close(fd);
        std::lock_guard<std::mutex> lock(state->Mutex);
        state->Error = error;
        state->Done = true;
        state->Ended.notify_all();
    };
    try {
        std::thread(sync).detach();
    } catch (const std::system_error&) {
        sync();
    }
    std::unique_lock<std::mutex> lock(state->Mutex);
    while (!state->Ended.wait_for(lock, std::chrono::milliseconds(20), [&] { return state->Done; }))
        if (wait.Stopped()) return ECANCELED;
    return state->Error;
}
}  // namespace

int WriteOutFiles(const std::vector<TPendingFile*>& files, TCommitWait& wait, std::string& failedTarget) {
    if (files.empty()) return 0;
    // The files by file system.
    std::map<dev_t, std::vector<TPendingFile*>> byDevice;
    {
        std::lock_guard<std::mutex> lock(Pending().Mutex);
        for (TPendingFile* f : files) byDevice[f->Folder->Device].push_back(f);
    }
    int error = 0;
    const std::string note = files.size() == 1
                                 ? "Writing " + files.front()->Target + " to the disk before it replaces its earlier version."
                                 : "Writing the " + std::to_string(files.size()) +
                                       " new files to the disk before they replace their earlier versions.";
    const bool done = wait.Run(note, false, [&] {
        std::vector<TPendingFile*> oneByOne;
        for (auto& [device, group] : byDevice) {
            if (group.size() < SyncfsFromFiles) {
                oneByOne.insert(oneByOne.end(), group.begin(), group.end());
                continue;
            }
            TFileIdentity identity;
            std::string target;
            const int fd = OpenTemporary(*group.front(), identity, target);
            const int e = fd < 0 ? -1 : SyncFileSystem(fd, wait);
            if (e == ECANCELED) {
                error = e;
                return;
            }
            if (e != 0) {  // each file on its own says which one cannot be written out
                oneByOne.insert(oneByOne.end(), group.begin(), group.end());
                continue;
            }
            if (writeOutHook) {
                TPendingFiles& p = Pending();
                for (TPendingFile* f : group) {
                    TFileIdentity written;
                    {
                        std::lock_guard<std::mutex> lock(p.Mutex);
                        const int folder = FolderFd(p, *f->Folder);
                        if (folder < 0 || !IdentityAt(folder, f->Temp.c_str(), written)) continue;
                    }
                    SayWrittenOut(written);
                }
            }
        }
        // The others on a few workers, a file at a time.
        std::atomic<size_t> next{0};
        std::mutex failedMutex;
        const auto writeOut = [&] {
            for (size_t i; (i = next.fetch_add(1)) < oneByOne.size();) {
                {
                    std::lock_guard<std::mutex> lock(failedMutex);
                    if (error) return;
                }
                TFileIdentity identity;
                std::string target;
                const int fd = OpenTemporary(*oneByOne[i], identity, target);
                if (fd < 0) continue;  // the commit meets what keeps it from being opened
                const int e = WriteOutFile(fd, wait);
                ::close(fd);
                if (e) {
                    std::lock_guard<std::mutex> lock(failedMutex);
                    if (!error) {
                        error = e;
                        failedTarget = target;
                    }
                    return;
                }
                SayWrittenOut(identity);
            }
        };
        std::vector<std::thread> workers;
        for (size_t w = 1; w < std::min(WriteOutWorkers, oneByOne.size()); ++w) try {
                workers.emplace_back(writeOut);
            } catch (const std::system_error&) {
                break;
            }
        writeOut();
        for (std::thread& t : workers) t.join();
    });
    if (!done) return ECANCELED;
    if (error == ECANCELED) failedTarget.clear();
    if (error) return error;
    std::lock_guard<std::mutex> lock(Pending().Mutex);
    for (TPendingFile* f : files) f->WrittenOut = true;
    return 0;
}

void SetWriteOutHook(std::function<void(const TFileIdentity& written)> hook) {
    std::lock_guard<std::mutex> lock(Pending().Mutex);
    delete writeOutHook;
    writeOutHook = hook ? new std::function<void(const TFileIdentity&)>(std::move(hook)) : nullptr;
}
